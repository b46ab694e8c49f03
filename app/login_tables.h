#pragma once
// The login's two fixed tables, as pure functions: the user's message for an
// exchange refusal, and the exchange's smallest stake by account currency.
#include <string>

struct OVLoginRefusal {
    std::string loginStatus;  // "betfair-issue", "betfair-issue-link" or empty
    std::string userMessage;  // empty with an empty status
};

// The refusal shown for the client's login status and error: the rows of
// "LIMITED_ACCESS", "LOGIN_RESTRICTED" and "FAIL"; an unlisted error of those
// groups is reported with its own text; the client's own refusal (status
// "ORVELLO_INTERNAL_ERROR": configuration, certificate, network) gives
// "Cannot log in: " and its reason; any other status gives empty texts.
OVLoginRefusal loginRefusal(const std::string& status, const std::string& error);

// The smallest stake for a currency code (exact texts); 2 when unlisted.
double minimumStakeFor(const std::string& currencyCode);
