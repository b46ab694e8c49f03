#pragma once
// The one parameter pass and the one login test of the browser commands.
// A command is a table of its parameters (in the order they are tested),
// a login test and one call; commands differ only in those.
//
//   constexpr OVParam kGetBets[] = {ovRequired("Exchange", "Exchange not specified."),
//                                   ovRequired("Market", "Market not specified.")};
//   bool OVHandler::getBets()
//   {
//       return ovRunCommand(*this, OVLoginTest::full, kGetBets, [](const OVParamValues& v) {
//           return gApp.getBets(v.text("Market"), v.text("Exchange"), nullptr);
//       });
//   }
//
// Everything here runs on the thread that runs the command and keeps no
// state between requests.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ovr_reply.h"

class OVHandler;

// The body every login test answers with status 200.
inline constexpr const char* OVRnotLoggedIn = ovFixedReply<-1, "Not logged in.">;

// full: refused while logged out or while a logout is under way;
// logoutOnly: refused only while a logout is under way (the flag stays set
// from a logout's start to the next login's start); none: never refused.
enum class OVLoginTest { none, logoutOnly, full };

// text: the value as given; number: also read as AsInt does (leading
// digits, 0 when none); flag: also true exactly when the value is "true";
// id: an exchange id (market, event, exchange), read whole as 64 bits
// (ReadId): a given value that is not one is refused with status 400 and
// "<name> is not a valid id.", never cut to another id; an empty value
// reads as 0 (no id).
enum class OVParamKind { text, number, flag, id };

struct OVParam {
    std::string_view name;  // measured once, not at every request
    // The 400 text when the parameter is absent; nullptr: optional.
    const char* missingText = nullptr;
    OVParamKind kind = OVParamKind::text;
    // The value an absent optional parameter takes.
    const char* fallback = "";
    // A further test of a given value: nullptr when it passes, else the 400
    // text to answer. nullptr: no test.
    const char* (*check)(const std::string& value) = nullptr;
};

constexpr OVParam ovRequired(const char* name, const char* missingText,
                             OVParamKind kind = OVParamKind::text,
                             const char* (*check)(const std::string&) = nullptr)
{
    return OVParam{name, missingText, kind, "", check};
}

constexpr OVParam ovOptional(const char* name, OVParamKind kind = OVParamKind::text,
                             const char* fallback = "")
{
    return OVParam{name, nullptr, kind, fallback, nullptr};
}

// The values of one pass, looked up by the parameter's name. Asking for a
// name the table does not hold is a wiring fault: std::out_of_range.
class OVParamValues {
public:
    const std::string& text(std::string_view name) const { return find(name).text; }
    int number(std::string_view name) const { return find(name).number; }
    long long id(std::string_view name) const { return find(name).id; }
    // An id that must fit an int (an exchange): 0 when it is wider.
    int intId(std::string_view name) const
    {
        const long long id = find(name).id;
        return id <= 2147483647 ? static_cast<int>(id) : 0;
    }
    bool flag(std::string_view name) const { return find(name).flag; }
    // Whether the request carried it (also with an empty value).
    bool given(std::string_view name) const { return find(name).given; }

    // Empties the values and makes room for `count` without growing again.
    void clear(std::size_t count)
    {
        mValues.clear();
        mValues.reserve(count);
    }
    // `name` is kept as a view: it must outlive the values (the tables'
    // names are literals).
    void add(std::string_view name, std::string text, OVParamKind kind, bool given);

private:
    struct Value {
        std::string_view name;
        std::string text;
        int number = 0;
        long long id = 0;
        bool flag = false;
        bool given = false;
    };
    const Value& find(std::string_view name) const;

    std::vector<Value> mValues;
};

// Answers the not-logged-in reply and returns true when `test` refuses now.
bool ovRefusedByLoginTest(OVHandler& handler, OVLoginTest test);

// Reads `params` in order into `values`. The first required parameter that
// is absent, or a given one that fails its kind or its check, is answered with status
// 400 and its text (respondInvalidQuery); nothing after it is read, and
// the result is false.
bool ovCheckParameters(OVHandler& handler, std::span<const OVParam> params, OVParamValues& values);

// Status 200, reason "Success", "text/xml", `body` unchanged.
void ovRespondXML(OVHandler& handler, const std::string& body);

// The whole common command: the login test (its reply: true), the
// parameter pass (a refusal: false), then `call` and its text sent with
// status 200 (true).
bool ovRunCommand(OVHandler& handler, OVLoginTest test, std::span<const OVParam> params,
                  const std::function<std::string(const OVParamValues&)>& call);
