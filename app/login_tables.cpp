/*
 * Translates the outcome of a refused login into the status and text the user sees, and a currency
 * into its smallest stake. The login status first selects one of three tables, then the error
 * selects the row in it, so the same error can read differently under another status. Each table
 * is built at its first use and only read afterwards, which lets several threads look things up
 * without a lock. The functions keep no other state and can be called in any order.
 */
#include "app/login_tables.h"

#include <map>
#include <string_view>

namespace {

using Rows = std::map<std::string_view, OVLoginRefusal>;

// These two values go out in loginStatus. The link form is used for the weak password, for
// INTERNAL_ERROR and for errors without a row; the other rows use the plain form.
constexpr const char* kIssue = "betfair-issue";
constexpr const char* kIssueLink = "betfair-issue-link";
// Shared by the three tables, so the same refusal reads alike whichever status carries it.
constexpr const char* kWeakPassword =
    "Betfair deem that your password is too weak.  You must visit the Betfair website and "
    "login and change your password before you can use Orvello.";
// Ends in a space because the exchange's error is appended directly, as the reason is to
// kCannotLogIn.
constexpr const char* kReported = "Betfair API servers have reported the following problem: ";
// The exchange client's status for a login that never reached an answer.
constexpr std::string_view kRefusedHere = "ORVELLO_INTERNAL_ERROR";
constexpr const char* kCannotLogIn = "Cannot log in: ";

// The keys are views that own no text. They stay valid because they point at string literals; a
// key made from a temporary string would dangle.
const Rows& limitedAccess()
{
    // The map is left on the heap for good, so the reference also works while the process shuts
    // down. A key can have just one row in a map, so list an error once per group.
    static const Rows& rows = *new Rows{
        {"PENDING_AUTH",
         {kIssue,
          "Your account is not yet authorized to use Orvello NG.  Please contact Betfair."}},
        {"SECURITY_QUESTION_WRONG_3X",
         {kIssue,
          "Your Betfair security question has been answered incorrectly three times.  Please "
          "contact Betfair."}},
        {"KYC_SUSPEND", {kIssue, "KYC (know-your-customer) suspended.  Please contact Betfair."}},
        {"SUSPENDED", {kIssue, "Your Betfair account is suspended.  Please contact Betfair."}},
        {"WEAK_PASSWORD_ACKNOWLEDGE", {kIssueLink, kWeakPassword}},
    };
    return rows;
}

// DENMARK_MIGRATION_REQUIRED is listed here and under "FAIL" with slightly different wording, so a
// change of the message has to be made in both places.
const Rows& loginRestricted()
{
    static const Rows& rows = *new Rows{
        {"STRONG_AUTH_CODE_REQUIRED",
         {kIssue, "May have two-step authentication on your Betfair account. Please click on the "
                  "two-step option below."}},
        {"DENMARK_MIGRATION_REQUIRED",
         {kIssue,
          "Denmark migration required before you can login to Orvello. Please contact Betfair."}},
        {"DANISH_AUTHORIZATION_REQUIRED",
         {kIssue, "Danish authorization required before you can login to Orvello. Please contact "
                  "Betfair."}},
        {"SPAIN_MIGRATION_REQUIRED",
         {kIssue,
          "Spain migration required before you can login to Orvello. Please contact Betfair."}},
        {"SPANISH_TERMS_ACCEPTANCE_REQUIRED",
         {kIssue, "The latest spanish terms and conditions version must be accepted before you can "
                  "login to Orvello."}},
        {"ITALY_MIGRATION_REQUIRED",
         {kIssue,
          "Italy migration required before you can login to Orvello.  Please contact Betfair."}},
        {"ITALIAN_CONTRACT_ACCEPTANCE_REQUIRED",
         {kIssue, "The latest Italian contract version must be accepted before you can login to "
                  "Orvello."}},
        {"CHANGE_PASSWORD_REQUIRED",
         {kIssue, "Betfair require you to change your password before you can login to Orvello."}},
        {"PERSONAL_MESSAGE_REQUIRED",
         {kIssue,
          "Betfair indicate that you must read your personal message(s) before you can login "
          "to Orvello."}},
        {"INTERNATIONAL_TERMS_ACCEPTANCE_REQUIRED",
         {kIssue, "Betfair require you to login to your account via their web site to accept new "
                  "terms and conditions before you can use Orvello."}},
        {"WEAK_PASSWORD_ACKNOWLEDGE", {kIssueLink, kWeakPassword}},
    };
    return rows;
}

// INTERNAL_ERROR in this table is an error under the status "FAIL". It is separate from
// kRefusedHere, which is compared with the status and is dealt with before any table is consulted.
const Rows& failed()
{
    static const Rows& rows = *new Rows{
        {"TRADING_MASTER",
         {kIssue, "You cannot login to Orvello with your Trading Master Account."}},
        {"TRADING_MASTER_SUSPENDED", {kIssue, "Your Trading Master Account is suspended."}},
        {"AGENT_CLIENT_MASTER",
         {kIssue, "You cannot login to Orvello with your Agent Client Master account."}},
        {"AGENT_CLIENT_MASTER_SUSPENDED", {kIssue, "Your Agent Client Master is suspended."}},
        {"DENMARK_MIGRATION_REQUIRED",
         {kIssue, "Denmark migration is required before you can login to Orvello.  Please contact "
                  "Betfair."}},
        {"INVALID_PIN", {kIssue, "Invalid PIN code."}},
        {"INVALID_USERNAME_OR_PASSWORD",
         {kIssue, "Either your username or password are incorrect."}},
        {"PIN_DELETED_ON_FAILED_COUNT_EXCEEDED",
         {kIssue, "Betfair have deleted your PIN code due to too many failed attempts.  Please "
                  "contact Betfair."}},
        {"UNRECOGNIZED_DEVICE",
         {kIssue, "Betfair advise that this is an Unrecognized Device.  Please contact Betfair."}},
        {"DUPLICATE_CARDS",
         {kIssue, "Betfair advise that there are duplicate cards on your account. Please contact "
                  "Betfair."}},
        {"ACCOUNT_NOW_LOCKED",
         {kIssue, "Your account has just been locked by Betfair.  Please contact Betfair."}},
        {"ACCOUNT_ALREADY_LOCKED",
         {kIssue, "Your account is already locked by Betfair.  Please contact Betfair."}},
        {"SECURITY_RESTRICTED_LOCATION",
         {kIssue, "Your account is restricted by Betfair due to security concerns.  Please contact "
                  "Betfair."}},
        {"BETTING_RESTRICTED_LOCATION",
         {kIssue, "Your cannot use Orvello from a location where betting is restricted.  Please "
                  "contact Betfair."}},
        {"INVALID_CONNECTIVITY_TO_REGULATOR",
         {kIssue, "The regulator cannot be accessed due to technical problems.  Please contact "
                  "Betfair."}},
        {"INVALID_CONNECTIVITY_TO_REGULATOR_IT",
         {kIssue, "The Italian regulator cannot be accessed due to technical problems.  Please "
                  "contact Betfair."}},
        {"INVALID_CONNECTIVITY_TO_REGULATOR_DK",
         {kIssue,
          "The Danish regulator cannot be accessed due to technical problems.  Please contact "
          "Betfair."}},
        {"NOT_AUTHORIZED_BY_REGULATOR",
         {kIssue,
          "Betfair indicate that due to the regulators' policies you have not been authorized "
          "to use Orvello in the regulator's jurisdictions."}},
        {"NOT_AUTHORIZED_BY_REGULATOR_DK",
         {kIssue, "Betfair indicate that due to the Danish regulators' policies you have not been "
                  "authorized to use Orvello in the regulator's jurisdictions."}},
        {"NOT_AUTHORIZED_BY_REGULATOR_IT",
         {kIssue, "Betfair indicate that due to the Italian regulators' policies you have not been "
                  "authorized to use Orvello in the regulator's jurisdictions."}},
        {"TELBET_TERMS_CONDITIONS_NA",
         {kIssue, "Telbet terms and conditions rejected. Please contact Betfair."}},
        {"CLOSED", {kIssue, "Your account is closed."}},
        {"SELF_EXCLUDED", {kIssue, "Your account is self-excluded."}},
        {"NOT_AUTHORIZED_FOR_DOMAIN_ES", {kIssue, "Not authorized for domain ES."}},
        {"NOT_AUTHORIZED_FOR_DOMAIN_IT", {kIssue, "Not authorized for domain IT."}},
        {"NOT_AUTHORIZED_FOR_DOMAIN_COM", {kIssue, "Not authorized for domain COM."}},
        {"AUTHORIZED_ONLY_FOR_DOMAIN_ES", {kIssue, "Only authorized for domain ES."}},
        {"WEAK_PASSWORD_ACKNOWLEDGE", {kIssueLink, kWeakPassword}},
        {"INTERNAL_ERROR",
         {kIssueLink,
          "Betfair API servers are reporting an INTERNAL ERROR. Try again in a few minutes."}},
    };
    return rows;
}

// Compares exact, case-sensitive text. nullptr tells loginRefusal that the status has no table,
// which is different from a table without a row for the error: the first gives empty texts, the
// second a generic message.
const Rows* groupOf(const std::string& status)
{
    if (status == "LIMITED_ACCESS")
        return &limitedAccess();
    if (status == "LOGIN_RESTRICTED")
        return &loginRestricted();
    if (status == "FAIL")
        return &failed();
    return nullptr;
}

}  // namespace

// "FAIL" with "INVALID_PIN" gives "betfair-issue" and "Invalid PIN code."; "LOGIN_RESTRICTED" with
// "INVALID_PIN" has no row in its own group, so it gives "betfair-issue-link" and the
// reported-problem text ending in INVALID_PIN. For the client's own refusal an empty error gives
// an empty message, not a bare "Cannot log in: ".
OVLoginRefusal loginRefusal(const std::string& status, const std::string& error)
{
    // Refused before the exchange answered (the configuration, the
    // certificate, the network): the client's reason is what the user can
    // act on.
    if (status == kRefusedHere)
        return {"", error.empty() ? std::string() : kCannotLogIn + error};
    // Must be tested before the look-up below, which dereferences it. A status outside the groups
    // gives empty texts even when the error is not empty.
    const Rows* rows = groupOf(status);
    if (!rows)
        return {};
    const auto row = rows->find(error);
    if (row != rows->end())
        return row->second;
    // An empty error ends here too, as no row has an empty key; the message is then the prefix
    // alone.
    return {kIssueLink, kReported + error};
}

// The match is byte for byte: "AUD" gives 5, but "aud" is unlisted and gives 2. The currency signs
// must therefore arrive in the same encoding as the literals below.
double minimumStakeFor(const std::string& currencyCode)
{
    // Several spellings of one currency have rows of their own, such as "US$" and "USD" with 4
    // each, so a new amount must be entered for each spelling.
    static const std::map<std::string_view, double>& stakes =
        *new std::map<std::string_view, double>{
            {"£", 2},   {"GBP", 2},  {"STG", 2},  {"€", 2},    {"EUR", 2},
            {"US$", 4}, {"USD", 4},  {"AUD", 5},  {"HK$", 25}, {"HKD", 25},
            {"CAD", 6}, {"DKK", 30}, {"NOK", 30}, {"SEK", 30}, {"SGD", 6},
        };
    const auto row = stakes.find(currencyCode);
    return row == stakes.end() ? 2 : row->second;
}
