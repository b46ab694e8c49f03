#pragma once
// One item of the tools list: what an instruction's tool shows of itself
// (its descriptor's list hook, tool_descriptor.h). views/bet_tools_list.cpp
// writes it in the long form of the bets view or the one-line form of a
// ladder; the tool fills every text that does not depend on the form.
// Items are reused from one instruction to the next: their texts keep
// their room.
#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/money.h"

struct OVToolListItem {
    void clear()
    {
        side = "";
        amount = 0;
        amountWord = nullptr;
        price.clear();
        toolText.clear();
        line.clear();
        keySuffix = "";
    }

    const char* side = "";             // "back", "lay"; a string that outlives the write
    double amount = 0;                 // the long form writes it as money...
    const char* amountWord = nullptr;  // ...or this word instead ("Hedge")
    std::string price;                 // formatted
    std::string toolText;              // the long form's pl
    std::string line;                  // the one-line form's text
    const char* keySuffix = "";        // after the instruction's key ("b")
};

namespace ovToolList {

inline const char* sideText(int side) { return side == 0 ? "back" : "lay"; }

inline void appendTwoDecimals(std::string& out, double value)
{
    AppendDecimal(out, value, true, -1, false);
}
inline void appendTenthPrice(std::string& out, double price)
{
    AppendDecimal(out, price, true, 20, false);
}
inline void appendPlainPrice(std::string& out, double price)
{
    AppendDecimal(out, price, false, 20, false);
}

// Two decimals with a "-" in front for the lay side.
inline void appendSignedAmount(std::string& out, bool minus, double amount)
{
    if (minus)
        out += '-';
    appendTwoDecimals(out, amount);
}

// "2:05s-" for 125 seconds with an absolute time set, "+" while it is 0.
inline void appendTimer(std::string& out, int seconds, time_t absolute)
{
    const long long magnitude = std::llabs(static_cast<long long>(seconds));
    const long long rest = magnitude % 60;
    if (seconds < 0)
        out += '-';
    AppendInteger(out, magnitude / 60);
    out += rest < 10 ? ":0" : ":";
    AppendInteger(out, rest);
    out += absolute != 0 ? "s-" : "s+";
}

// Side and amount of an ordinary bet whose price is already written, and
// the one-line text's start ("10.00 @ 4.0"); the tool adds its letters.
inline void setBet(OVToolListItem& item, int side, double amount)
{
    item.side = sideText(side);
    item.amount = amount;
    appendTwoDecimals(item.line, amount);
    item.line += " @ ";
    item.line += item.price;
}

}  // namespace ovToolList
