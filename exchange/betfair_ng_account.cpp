// The account: funds per wallet and the account's details, both read
// through the pooled-call frame. The funds lock and the account lock guard
// the stored copies; neither is held while a request is in flight.
#include "exchange/betfair_ng.h"

#include "foundation/doc/doc_document.h"

// Fetches wallet funds and account details through callExchange and keeps the last good answer of
// each. getWallet stores its funds in slot 0 for exchange 1 and in slot 1 for any other id;
// getBalances only reads those two slots and sends nothing. getAccountDetail fills the stored
// details and the locale, which the three short getters return as they stand, so they depend on an
// earlier successful read.
pelkBetfairAccountFunds pelkBetfairNg::getWallet(int exchangeId, int& result, int& errorCode,
                                                 std::string& errorText)
{
    pelkBetfairAccountFunds funds;
    Call call;
    call.operation = "getAccountFunds";
    call.exchangeId = exchangeId;
    call.betting = false;
    call.timeoutSeconds = kFundsTimeout;
    const std::string body = exchangeId == 1 ? R"({"wallet":"UK"})" : R"({"wallet":"AUSTRALIAN"})";
    result = callExchange(
        call, body,
        [&](pelkXMLDoc& reply) {
            funds = pelkBetfairAccountFunds::fromReply(reply);
            std::lock_guard guard(mFundsLock);
            mFunds[exchangeId == 1 ? 0 : 1] = funds;
            return kSuccess;
        },
        errorCode, errorText);
    // A failed call returns default funds, while the slot in mFunds keeps the last good figures.
    return result == kSuccess ? funds : pelkBetfairAccountFunds{};
}

void pelkBetfairNg::getBalances(double& exchange1, double& exchange2)
{
    std::lock_guard guard(mFundsLock);
    exchange1 = mFunds[0].availableToBetBalance;
    exchange2 = mFunds[1].availableToBetBalance;
}

pelkBetfairAccountDetail pelkBetfairNg::getAccountDetail(int& result, int& errorCode,
                                                         std::string& errorText)
{
    errorCode = 0;
    errorText.clear();
    {
        std::lock_guard guard(mAccountLock);
        // The currency code doubles as the "already read" mark: a reply without one is stored, but
        // the next call asks again.
        if (!mAccountDetail.currencyCode.empty()) {
            result = kSuccess;  // read once per client
            return mAccountDetail;
        }
    }
    Call call;
    call.operation = "getAccountDetails";
    call.exchangeId = 1;
    call.betting = false;
    call.timeoutSeconds = kDetailsTimeout;
    // No parameters: the body is empty.
    result = callExchange(
        call, "",
        [&](pelkXMLDoc& reply) {
            const pelkBetfairAccountDetail detail = pelkBetfairAccountDetail::fromReply(reply);
            std::lock_guard guard(mAccountLock);
            mAccountDetail = detail;
            // Keeps the first two characters, so "en_GB" becomes "en"; shorter codes stay whole.
            mLocale =
                detail.localeCode.size() > 2 ? detail.localeCode.substr(0, 2) : detail.localeCode;
            return kSuccess;
        },
        errorCode, errorText);
    std::lock_guard guard(mAccountLock);
    // After a failed call this is still the stored copy, so callers must look at result.
    return mAccountDetail;
}

std::string pelkBetfairNg::currencyCode()
{
    std::lock_guard guard(mAccountLock);
    return mAccountDetail.currencyCode;
}

std::string pelkBetfairNg::currencySymbol()
{
    std::lock_guard guard(mAccountLock);
    return mAccountDetail.getCurrencySymbol();
}

std::string pelkBetfairNg::locale()
{
    std::lock_guard guard(mAccountLock);
    return mLocale;
}
