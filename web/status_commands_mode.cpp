// The operating mode, the training wallet and the front end's two-step
// preference, run on the connection's thread. The application object
// takes its own locks for the mode, the wallet and the settings store.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/ksdb.h"
#include "foundation/conversions.h"
#include "foundation/ovr_reply.h"
#include "web/handler.h"
#include "web/parameter_check.h"

namespace {

constexpr char kTwoStepKey[] = "isUsingTwoStep";

// Digits with at most one decimal point among them ("250", "42.5", ".5").
bool plainDecimal(std::string_view text)
{
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    return digit;
}

// Only a plain decimal is an amount: a number read from the front of other
// text ("1,000" as 1, "0x10" as 16, "abc" as 0) would be stored as one the
// user never wrote. The page maps a decimal comma it can read; the server
// does not guess. Empty is the default wallet. Below 0 the simulator could
// never credit the wallet.
const char* refuseWallet(const std::string& value)
{
    if (value.empty())
        return nullptr;
    if (value.front() == '-')
        return "trainingWallet must not be negative.";
    if (!plainDecimal(value))
        return "trainingWallet must be a plain decimal number, such as 250 or 42.50.";
    return std::isfinite(AsDouble(value)) ? nullptr : "trainingWallet must be a finite number.";
}

constexpr OVParam kWallet[] = {
    ovRequired("trainingWallet", "trainingWallet not specified.", OVParamKind::text, refuseWallet),
};

constexpr OVParam kTwoStep[] = {ovRequired(kTwoStepKey, "isUsingTwoStep not specified.")};

std::string twoStepReply(const std::string& value)
{
    return ovReply(0, {}, "<isUsingTwoStep>" + value + "</isUsingTwoStep>");
}

}  // namespace

bool OVHandler::setOperatingMode()
{
    std::string mode;
    if (!getParameter("operatingMode", mode) || (mode != "training" && mode != "trading")) {
        respondInvalidQuery("A valid operatingMode must be specified.", 400);
        return false;
    }
    const std::string refusal = gApp.setOperatingMode(mode);
    std::string reply = ovReplyHead(refusal.empty() ? 0 : 1, refusal);
    reply += "<operatingMode>" + gApp.getOperatingMode() + "</operatingMode></OVR>";
    ovRespondXML(*this, reply);
    return true;
}

bool OVHandler::setTrainingWallet()
{
    return ovRunCommand(*this, OVLoginTest::full, kWallet, [](const OVParamValues& values) {
        std::string text = values.text("trainingWallet");
        // The value was checked above: false is a save that failed.
        if (!gApp.setTrainingWallet(text))
            return KSDB::notSavedReply();
        return ovReply(0, {},
                       "<trainingWallet>" + gApp.getTrainingWalletStr() + "</trainingWallet>");
    });
}

bool OVHandler::isUsingTwoStep()
{
    KSDB settings;
    const std::optional<std::string> read = settings.readSetting(kTwoStepKey);
    if (!read) {  // the default shown, marked as not read; nothing stored
        ovRespondXML(*this, KSDB::notReadReplyHead() + "<isUsingTwoStep>no</isUsingTwoStep></OVR>");
        return true;
    }
    std::string value = *read;
    if (value.empty()) {
        value = "no";
        settings.saveSetting(kTwoStepKey, value);
    }
    ovRespondXML(*this, twoStepReply(value));
    return true;
}

bool OVHandler::setUsingTwoStep()
{
    return ovRunCommand(*this, OVLoginTest::none, kTwoStep, [](const OVParamValues& values) {
        const std::string& given = values.text(kTwoStepKey);
        const std::string value = given == "yes" ? "yes" : "no";
        if (!KSDB().saveSetting(kTwoStepKey, value))
            return KSDB::notSavedReply();
        return twoStepReply(value);
    });
}
