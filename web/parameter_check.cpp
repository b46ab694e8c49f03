/*
 * Runs a command from its parameter table: ovRunCommand tests the login state, has
 * ovCheckParameters fill an OVParamValues, and passes that to the command's call, whose text goes
 * out as XML. A step that refuses has already sent its reply, so nothing more may be sent after
 * it. Values are converted once, when added; later reads only look them up by name.
 */
#include "web/parameter_check.h"

#include <stdexcept>
#include <utility>

#include "app/app.h"
#include "foundation/conversions.h"
#include "foundation/id_text.h"
#include "web/handler.h"

void OVParamValues::add(std::string_view name, std::string text, OVParamKind kind, bool given)
{
    Value value;
    value.name = name;
    // Only the field of the declared kind is converted: number() on a text parameter gives 0 even
    // when the value is "12".
    if (kind == OVParamKind::number)
        value.number = AsInt(text.c_str());
    if (kind == OVParamKind::id)
        value.id = AsId(text);
    value.flag = kind == OVParamKind::flag && text == "true";
    // Moved last because the conversions above still read the text.
    value.text = std::move(text);
    value.given = given;
    mValues.push_back(std::move(value));
}

const OVParamValues::Value& OVParamValues::find(std::string_view name) const
{
    for (const Value& value : mValues)
        if (value.name == name)
            return value;
    throw std::out_of_range("no parameter " + std::string(name) + " in this command's table");
}

bool ovRefusedByLoginTest(OVHandler& handler, OVLoginTest test)
{
    bool refused = false;
    switch (test) {
    case OVLoginTest::none: break;
    case OVLoginTest::logoutOnly: refused = gApp.isLoggingOut(); break;
    case OVLoginTest::full: refused = gApp.isLoggingOut() || gApp.isLoggedOut(); break;
    }
    if (refused)
        ovRespondXML(handler, OVRnotLoggedIn);
    return refused;
}

bool ovCheckParameters(OVHandler& handler, std::span<const OVParam> params, OVParamValues& values)
{
    values.clear(params.size());
    for (const OVParam& param : params) {
        std::string text;
        long long id = 0;
        const bool given = handler.getParameter(param.name, text);
        if (!given) {
            if (param.missingText != nullptr) {
                handler.respondInvalidQuery(param.missingText, 400);
                return false;
            }
            // A fallback comes from the table, not the request, so it skips both the id test and
            // the check.
            text = param.fallback;
        } else if (param.kind == OVParamKind::id && !text.empty() && !ReadId(text, id)) {
            handler.respondInvalidQuery(std::string(param.name) + " is not a valid id.", 400);
            return false;
        } else if (param.check != nullptr) {
            if (const char* refusal = param.check(text)) {
                handler.respondInvalidQuery(refusal, 400);
                return false;
            }
        }
        values.add(param.name, std::move(text), param.kind, given);
    }
    return true;
}

void ovRespondXML(OVHandler& handler, const std::string& body)
{
    handler.respondHTTP(200, "Success", "text/xml", body);
}

bool ovRunCommand(OVHandler& handler, OVLoginTest test, std::span<const OVParam> params,
                  const std::function<std::string(const OVParamValues&)>& call)
{
    if (ovRefusedByLoginTest(handler, test))
        return true;
    OVParamValues values;
    if (!ovCheckParameters(handler, params, values))
        return false;
    // The call finishes before the reply is started, so if it throws, nothing has been sent from
    // here.
    ovRespondXML(handler, call(values));
    return true;
}
