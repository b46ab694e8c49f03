// Funds and account details: the exact bodies, every key read, the failures
// that leave the stored records alone, and the currency symbols.
#include <gtest/gtest.h>

#include "tests/exchange/client_fixture.h"

namespace {

using ClientAccount = ClientTest;

}  // namespace

// The lookup matches the whole code exactly: "gbp" in lower case and "GBP " with a trailing space
// both give an empty symbol, as do an unlisted currency and an empty code. The pound and euro
// signs are spelled as UTF-8 bytes, so the result does not depend on the encoding of this source.
TEST(ClientAccountRecords, CurrencySymbols)
{
    struct Case {
        const char* code;
        const char* symbol;
    } cases[] = {
        {"GBP", "\xC2\xA3"},
        {"EUR", "\xE2\x82\xAC"},
        {"USD", "$"},
        {"HKD", "$"},
        {"AUD", "$"},
        {"CAD", "$"},
        {"SGD", "$"},
        {"DKK", "K"},
        {"NOK", "K"},
        {"SEK", "K"},
        {"gbp", ""},
        {"CHF", ""},
        {"", ""},
        {"GBP ", ""},
    };
    for (const Case& c : cases) {
        pelkBetfairAccountDetail detail;
        detail.currencyCode = c.code;
        // The quotes around the code in the failure message make the empty code and the trailing
        // space visible.
        EXPECT_EQ(detail.getCurrencySymbol(), c.symbol) << "'" << c.code << "'";
    }
}

TEST_F(ClientAccount, WalletReadsEveryKeyAndStoresTheSlot)
{
    exchange.account(
        R"({"funds":{"UK":{"availableToBetBalance":1234.56,"exposure":-12.5,)"
        R"("retainedCommission":0.75,"exposureLimit":-10000,"discountRate":2.5,"pointsBalance":42}}})");
    ASSERT_EQ(login(), 0);
    // The outputs start with values a successful call must overwrite: result and code have to come
    // back as 0 and the text as empty, so leftovers of an earlier call cannot pass for an error.
    int result = 9, code = 9;
    std::string text = "x";
    pelkBetfairAccountFunds funds = client->getWallet(1, result, code, text);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "");
    std::string body;
    // requests() is the number of requests so far, so it also names the latest one, here the
    // wallet call that followed the login.
    const std::vector<std::string> head = headLines(requests(), &body);
    EXPECT_EQ(head.front(), "POST /exchange/account/rest/v1.0/getAccountFunds/ HTTP/1.1");
    EXPECT_EQ(body, R"({"wallet":"UK"})");
    EXPECT_DOUBLE_EQ(funds.availableToBetBalance, 1234.56);
    EXPECT_DOUBLE_EQ(funds.exposure, -12.5);
    EXPECT_DOUBLE_EQ(funds.retainedCommission, 0.75);
    EXPECT_DOUBLE_EQ(funds.exposureLimit, -10000);
    EXPECT_DOUBLE_EQ(funds.discountRate, 2.5);
    EXPECT_EQ(funds.pointsBalance, 42);
    // getBalances reads what the client stored, not the returned record. Wallet 1 fills the first
    // balance; the second stays 0 because no call has stored anything for wallet 2.
    double uk = 0, au = 0;
    client->getBalances(uk, au);
    EXPECT_DOUBLE_EQ(uk, 1234.56);
    EXPECT_DOUBLE_EQ(au, 0);

    // A missing key reads as 0, the call still succeeds.
    exchange.account(R"({"funds":{"UK":{"retainedCommission":null,"availableToBetBalance":99}}})");
    funds = client->getWallet(1, result, code, text);
    EXPECT_EQ(result, 0);
    EXPECT_DOUBLE_EQ(funds.retainedCommission, 0);
    EXPECT_DOUBLE_EQ(funds.availableToBetBalance, 99);

    // Exchange 2 has no pooled requests: a zeroed record, -2, nothing sent.
    const int before = requests();
    funds = client->getWallet(2, result, code, text);
    EXPECT_EQ(result, -2);
    EXPECT_DOUBLE_EQ(funds.availableToBetBalance, 0);
    EXPECT_EQ(funds.pointsBalance, 0);
    EXPECT_EQ(requests(), before);
    // The refused call returned a zeroed record but stored nothing: the first balance is still the
    // 99 of the call before it.
    client->getBalances(uk, au);
    EXPECT_DOUBLE_EQ(uk, 99);
    EXPECT_DOUBLE_EQ(au, 0);
}

// A balance of 500 is stored first, so a failed call that wrote its zeroed record over the stored
// one would show up as 0.
TEST_F(ClientAccount, FailedWalletCallsLeaveTheFunds)
{
    exchange.account(R"({"funds":{"UK":{"availableToBetBalance":500}}})");
    ASSERT_EQ(login(), 0);
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    ASSERT_EQ(result, 0);

    // Two kinds of failure: -4 when a reply came but was an HTTP error or no valid JSON, -3 when
    // the transfer itself broke.
    struct Case {
        const char* fault;
        int result;
    } cases[] = {
        {R"({"op":"getAccountFunds","kind":"status","status":400,"body":"json"})", -4},
        {R"({"op":"getAccountFunds","kind":"status","status":503,"body":"html"})", -4},
        {R"({"op":"getAccountFunds","kind":"malformed_json"})", -4},
        {R"({"op":"getAccountFunds","kind":"truncated_gzip","when":"after"})",
         -3},  // a framing error
        {R"({"op":"getAccountFunds","kind":"reset"})", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        exchange.faults(c.fault);
        const pelkBetfairAccountFunds funds = client->getWallet(1, result, code, text);
        EXPECT_EQ(result, c.result);
        // Only a broken transfer fills code and text. The 503 row gives -4, so code must be 0 and
        // text empty; the reset row gives -3, so code must be non-zero and text present.
        EXPECT_EQ(code != 0, c.result == -3);
        EXPECT_EQ(text.empty(), c.result != -3);
        EXPECT_DOUBLE_EQ(funds.availableToBetBalance, 0);
        double uk = 0, au = 0;
        client->getBalances(uk, au);
        EXPECT_DOUBLE_EQ(uk, 500);
    }
}

TEST_F(ClientAccount, StalledWalletTimesOutAfterTwoSecondsAndIsSentOnce)
{
    ASSERT_EQ(login(), 0);
    exchange.faults(R"({"op":"getAccountFunds","kind":"stall"})");
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    EXPECT_EQ(result, -3);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(text.empty());
    // Counted before the next call, which sends a request of its own: one request here means the
    // timed-out call was not repeated.
    EXPECT_EQ(count("getAccountFunds"), 1);
    client->getWallet(1, result, code, text);  // the next request works
    EXPECT_EQ(result, 0) << text;
}

TEST_F(ClientAccount, DetailsAreReadOnceWithAnEmptyBody)
{
    exchange.account(
        R"({"details":{"currencyCode":"NOK","firstName":"Kari","lastName":"Nordmann",)"
        R"("localeCode":"nb_NO","region":"NOR","timezone":"CET","discountRate":1.5,"pointsBalance":7}})");
    // No details have been read yet, so the currency code is empty and so is its symbol.
    EXPECT_EQ(client->currencySymbol(), "");
    int result = 0, code = 0;
    std::string text;
    client->getAccountDetail(result, code, text);
    EXPECT_EQ(result, -1);  // logged out
    ASSERT_EQ(login(), 0);

    const pelkBetfairAccountDetail detail = client->getAccountDetail(result, code, text);
    ASSERT_EQ(result, 0) << text;
    std::string body;
    const std::vector<std::string> head = headLines(requests(), &body);
    EXPECT_EQ(head.front(), "POST /exchange/account/rest/v1.0/getAccountDetails/ HTTP/1.1");
    // The empty body still goes out with an explicit length of 0, and the exchange must not have
    // refused the request.
    EXPECT_EQ(header(requests(), "Content-Length"), "0");
    EXPECT_EQ(body, "");
    EXPECT_EQ(exchange.count("getAccountDetails", "refused"), 0);
    EXPECT_EQ(detail.currencyCode, "NOK");
    EXPECT_EQ(detail.firstName, "Kari");
    EXPECT_EQ(detail.lastName, "Nordmann");
    EXPECT_EQ(detail.localeCode, "nb_NO");
    EXPECT_EQ(detail.region, "NOR");
    EXPECT_EQ(detail.timezone, "CET");
    EXPECT_DOUBLE_EQ(detail.discountRate, 1.5);
    EXPECT_EQ(detail.pointsBalance, 7);
    EXPECT_EQ(client->locale(), "nb");
    EXPECT_EQ(client->currencyCode(), "NOK");
    EXPECT_EQ(client->currencySymbol(), "K");

    // Once details with a currency are stored, a further call is answered from them: same record,
    // result 0, no new request.
    const int before = requests();
    EXPECT_EQ(client->getAccountDetail(result, code, text).firstName, "Kari");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(requests(), before);
}

TEST_F(ClientAccount, LocaleIsTheLanguageOfTheLocaleCode)
{
    // Only the language part is kept: "nb_NO" becomes "nb". A code without a region, even one of a
    // single letter, stays whole, and an empty code gives an empty locale.
    struct Case {
        const char* code;
        const char* locale;
    } cases[] = {{"nb_NO", "nb"}, {"it", "it"}, {"", ""}, {"e", "e"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        renewClient();  // the details are read once per client
        exchange.account(std::string(R"({"details":{"localeCode":")") + c.code + "\"}}");
        ASSERT_EQ(login(), 0);
        int result = 0, code = 0;
        std::string text;
        client->getAccountDetail(result, code, text);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(client->locale(), c.locale);
    }
}

// Stored details count as read only once they hold a currency, so neither a failure nor a reply
// without one stops the next call from asking the exchange.
TEST_F(ClientAccount, FailedDetailsAreAskedForAgain)
{
    ASSERT_EQ(login(), 0);
    exchange.faults(R"({"op":"getAccountDetails","kind":"status","status":400,"body":"json"})");
    int result = 0, code = 0;
    std::string text;
    EXPECT_EQ(client->getAccountDetail(result, code, text).currencyCode, "");
    EXPECT_EQ(result, -4);
    EXPECT_EQ(client->currencyCode(), "");

    // A reply without a currency is stored but asked for again.
    exchange.account(R"({"details":{"currencyCode":null}})");
    client->getAccountDetail(result, code, text);
    EXPECT_EQ(result, 0);
    exchange.account(R"({"details":{"currencyCode":"EUR"}})");
    EXPECT_EQ(client->getAccountDetail(result, code, text).currencyCode, "EUR");
    // One request each for the 400, the null currency and the EUR reply; had either of the first
    // two been kept as final, the count would be lower and the symbol empty.
    EXPECT_EQ(count("getAccountDetails"), 3);
    EXPECT_EQ(client->currencySymbol(), "\xE2\x82\xAC");
}
