/*
 * Grows a nested JSON menu depth first until the text reaches the wanted size. makeNavigationMenu
 * adds top-level items and appendMenu recurses below them, both sharing one string and one serial
 * counter.
 */
#include "bench/support/navigation_menu.h"

namespace {

void appendMenu(std::string& text, int depth, int& serial, size_t target)
{
    static const char* types[] = {"EVENT_TYPE", "GROUP", "EVENT", "RACE", "MARKET"};
    text += R"({"type":")" + std::string(types[depth]) + R"(","name":"Item \u00e9 number )"
            + std::to_string(serial) + R"(","id":")" + std::to_string(serial) + "\"";
    ++serial;
    if (depth == 4) {
        text +=
            R"(,"exchangeId":"1","marketType":"WIN","marketStartTime":"2026-12-14T15:30:00.000Z"})";
        return;
    }
    text += R"(,"children":[)";
    // Tested before each child: past the target no more are added, but open levels still close, so
    // the JSON stays well formed.
    for (int i = 0; i < 8 && text.size() < target; ++i) {
        if (i)
            text += ',';
        appendMenu(text, depth + 1, serial, target);
    }
    text += "]}";
}

}  // namespace

std::string makeNavigationMenu(size_t targetBytes)
{
    std::string text = R"({"type":"GROUP","name":"ROOT","id":0,"children":[)";
    int serial = 1;
    for (int i = 0; text.size() < targetBytes; ++i) {
        if (i)
            text += ',';
        appendMenu(text, 0, serial, targetBytes);
    }
    return text + "]}";
}
