#include "foundation/xml_text.h"

void appendXMLText(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (!isXMLDroppedControl(static_cast<unsigned char>(ch)))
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
