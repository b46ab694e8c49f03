/*
 * Turns each trading tool's settings record into one XML element, and supplies the text
 * conversions that the record macros call. Every asXML builds a temporary ToolXML from an element
 * name and a child prefix, chains calls that append the children, and ends with finish, which
 * closes the element and hands over the text. The order of the chained calls is the order of the
 * children. No state outlives a call, so locking stays with the owner of the record.
 */
#include "market/tool_settings.h"

#include <string_view>

#include "foundation/conversions.h"
#include "foundation/xml_text.h"

namespace {

// Writes one record element: <element><prefixName>value</prefixName>...
// Texts are escaped (they come from browser parameters); flags and numbers
// are ours.
class ToolXML {
public:
    // The names are kept as views, so they must outlive the writer; the string literals passed
    // below do. The element name goes out unescaped and has to be a valid tag already.
    ToolXML(std::string_view element, std::string_view prefix)
        : mElement(element),
          mPrefix(prefix)
    {
        mOut += '<';
        mOut += mElement;
        mOut += '>';
    }

    // flag, number, runner and leg all end up here, so names and values are written in one way.
    // Returning the writer lets the calls chain.
    ToolXML& text(std::string_view name, std::string_view value)
    {
        appendXMLElement(mOut, childName(name), value);
        return *this;
    }

    ToolXML& flag(std::string_view name, bool value) { return text(name, ovToolTrueFalse(value)); }
    ToolXML& number(std::string_view name, int value) { return text(name, AsString(value)); }

    // The runner child: "all" for every runner, else the stored runner key.
    ToolXML& runner(std::string_view name, bool allRunners, const std::string& stored)
    {
        // Both arms are views, so the stored key is not copied; mixing a literal with a
        // std::string would build a temporary string.
        return text(name, allRunners ? std::string_view("all") : std::string_view(stored));
    }

    // One leg of the stop-entry and one-cancels-other tools.
    ToolXML& leg(char number, const std::string& op, const std::string& condition,
                 const std::string& amount, const std::string& price, const std::string& ltpPrice,
                 const std::string& showPrice)
    {
        // The leg number is a char, so it is appended as a digit: "Operator" and '1' give
        // "Operator1", which the prefix "oco" turns into ocoOperator1.
        const auto name = [number](const char* field) { return std::string(field) + number; };
        return text(name("Operator"), op)
            .text(name("PriceCondition"), condition)
            .text(name("Amount"), amount)
            .text(name("Price"), price)
            .text(name("LTPPrice"), ltpPrice)
            .text(name("ShowPrice"), showPrice);
    }

    // Moves the buffer out, so this must be the last call on a writer and can be made only once.
    std::string finish()
    {
        mOut += "</";
        mOut += mElement;
        mOut += '>';
        return std::move(mOut);
    }

private:
    std::string childName(std::string_view name) const
    {
        std::string full(mPrefix);
        full += name;
        return full;
    }

    std::string_view mElement;
    std::string_view mPrefix;
    std::string mOut;
};

}  // namespace

// Defined here rather than inline, so that the header does not need the conversions header.
int ovToolNumber(const std::string& text) { return AsInt(text); }

// A set flag must come out as exactly "true", or ovToolIsTrueText would read it back as unset.
std::string ovToolTrueFalse(bool value) { return AsTrueFalseString(value); }

// mBack has no child of its own: it shows only in the element name and the prefix. The same hour
// is backTimerHours in a backField and layTimerHours in a layField.
std::string OVBackField::asXML(bool allRunners) const
{
    return ToolXML(mBack ? "backField" : "layField", mBack ? "back" : "lay")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("Amount", mAmount)
        .text("Price", mPrice)
        .text("PlusOrMinus", mPlusOrMinus)
        .flag("FillOrKill", mFillOrKill)
        .flag("StopLoss", mStopLoss)
        .flag("TickOffset", mTickOffset)
        .number("TimerHours", mHour)
        .number("TimerMinutes", mMinute)
        .number("TimerSeconds", mSecond)
        .finish();
}

std::string OVAutoHedge::asXML(bool allRunners) const
{
    return ToolXML("autohedge", "ah")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("PlusOrMinus", mPlusOrMinus)
        .number("Hour", mHour)
        .number("Minute", mMinute)
        .number("Second", mSecond)
        .flag("Resubmit", mResubmit)
        .number("ResubmitSecond", mResubmitSecond)
        .finish();
}

// Ticks and Max go out as the texts that were set, while the seconds went through ovToolNumber, so
// a text without a number is written as 0.
std::string OVChaser::asXML(bool allRunners) const
{
    return ToolXML("chaser", "c")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("Ticks", mTicks)
        .text("Max", mMax)
        .number("Seconds", mSecond)
        .finish();
}

std::string OVDripFeed::asXML(bool allRunners) const
{
    return ToolXML("dripFeed", "df")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("Amount", mAmount)
        .text("Total", mTotal)
        .text("BackOrLay", mBackOrLay)
        .number("Seconds", mSecond)
        .finish();
}

// The argument is unnamed because there is no runner to replace; it stays so that all records
// share one signature.
std::string OVFillOrKill::asXML(bool) const
{
    return ToolXML("fillOrKill", "fok")
        .flag("Active", mActive)
        .number("Seconds", mSeconds)
        .finish();
}

// The runner starts empty here, not as "all", so a fresh record names no runner unless allRunners
// is set.
std::string OVOCO::asXML(bool allRunners) const
{
    return ToolXML("oco", "oco")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("BackOrLay", mBackOrLay)
        .leg('1', mOperator1, mPriceCondition1, mAmount1, mPrice1, mLTPPrice1, mShowPrice1)
        .leg('2', mOperator2, mPriceCondition2, mAmount2, mPrice2, mLTPPrice2, mShowPrice2)
        .finish();
}

std::string OVStopEntry::asXML(bool allRunners) const
{
    return ToolXML("stopEntry", "se")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("BackOrLay", mBackOrLay)
        .leg('1', mOperator1, mPriceCondition1, mAmount1, mPrice1, mLTPPrice1, mShowPrice1)
        .finish();
}

// The trailing child is slTrailing although its setter is setTrailingInd; match parameters by the
// child names.
std::string OVStopLoss::asXML(bool allRunners) const
{
    return ToolXML("stopLoss", "sl")
        .flag("Active", mActive)
        .runner("Runner", allRunners, mRunner)
        .text("Amount", mValue)
        .text("Type", mType)
        .flag("Trailing", mTrailing)
        .flag("Hedged", mHedged)
        .flag("Chaser", mChaser)
        .finish();
}

std::string OVTickOffset::asXML(bool) const
{
    return ToolXML("tickOffset", "to")
        .flag("Active", mActive)
        .text("Amount", mValue)
        .text("FillPercent", mFillValue)
        .text("Type", mType)
        .flag("Hedged", mHedged)
        .finish();
}
