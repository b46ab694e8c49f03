#include "foundation/xml_text.h"

namespace {

bool isDroppedControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

}  // namespace

void appendXMLText(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (!isDroppedControl(static_cast<unsigned char>(ch)))
                out += ch;
        }
    }
}

std::string AsXMLText(std::string_view text)
{
    std::string out;
    appendXMLText(out, text);
    return out;
}

void appendXMLElement(std::string& out, std::string_view name, std::string_view text)
{
    out += '<';
    out += name;
    out += '>';
    appendXMLText(out, text);
    out += "</";
    out += name;
    out += '>';
}
