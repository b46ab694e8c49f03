/*
 * Turns account replies into plain records and maps a currency code to its display symbol. Each
 * fromReply() runs one descendant search per field through two small helpers, one for numbers and
 * one for text, and returns the filled record by value. The searches are independent, so field
 * order does not matter.
 */
#include "exchange/account_records.h"

#include <array>
#include <string_view>

#include "foundation/doc/doc_document.h"

namespace {

// The value starts at zero, which is what remains when getValue() writes nothing. The result of
// find() is used without a null test, so this relies on getting a node even for an absent key.
template <typename Value>
Value member(pelkXMLDoc& reply, const char* key)
{
    Value value{};
    reply.find(std::string("//") + key)->getValue(value);
    return value;
}

std::string text(pelkXMLDoc& reply, const char* key)
{
    return reply.find(std::string("//") + key)->getValue();
}

}  // namespace

pelkBetfairAccountFunds pelkBetfairAccountFunds::fromReply(pelkXMLDoc& reply)
{
    pelkBetfairAccountFunds funds;
    funds.availableToBetBalance = member<double>(reply, "availableToBetBalance");
    funds.exposure = member<double>(reply, "exposure");
    funds.retainedCommission = member<double>(reply, "retainedCommission");
    funds.exposureLimit = member<double>(reply, "exposureLimit");
    funds.discountRate = member<double>(reply, "discountRate");
    funds.pointsBalance = member<int>(reply, "pointsBalance");
    return funds;
}

pelkBetfairAccountDetail pelkBetfairAccountDetail::fromReply(pelkXMLDoc& reply)
{
    pelkBetfairAccountDetail detail;
    detail.currencyCode = text(reply, "currencyCode");
    detail.firstName = text(reply, "firstName");
    detail.lastName = text(reply, "lastName");
    detail.localeCode = text(reply, "localeCode");
    detail.region = text(reply, "region");
    detail.timezone = text(reply, "timezone");
    detail.discountRate = member<double>(reply, "discountRate");
    detail.pointsBalance = member<int>(reply, "pointsBalance");
    return detail;
}

// Matches the whole code, case included: "SEK" gives "K", while "sek" falls through to the empty
// string.
std::string pelkBetfairAccountDetail::getCurrencySymbol() const
{
    struct Row {
        std::string_view code;
        const char* symbol;
    };
    static constexpr std::array<Row, 10> kSymbols{{
        {"GBP", "\xC2\xA3"},      // pound sign
        {"EUR", "\xE2\x82\xAC"},  // euro sign
        {"USD", "$"},
        {"HKD", "$"},
        {"AUD", "$"},
        {"CAD", "$"},
        {"SGD", "$"},
        {"DKK", "K"},
        {"NOK", "K"},
        {"SEK", "K"},
    }};
    for (const Row& row : kSymbols)
        if (row.code == currencyCode)
            return row.symbol;
    return "";
}
