/*
 * Turns outside text into XML element content. xmlCharLength classifies the bytes at one position,
 * and appendXMLText walks the text by its answers, copying, dropping or replacing, after handling
 * the three markup characters itself. The element writers put tags around that result or around
 * text taken as it is.
 */
#include "foundation/xml_text.h"

int xmlCharLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return isXMLDroppedControl(lead) ? 0 : 1;
    int length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return -1;
    }
    // Failure here or below gives up the lead byte alone, so the bytes after it are judged afresh:
    // E2 41 yields one replacement, then "A".
    if (text.size() - at < static_cast<std::size_t>(length))
        return -1;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((next & 0xC0U) != 0x80U)
            return -1;
        // E2 82 AC builds 0x2, 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3FU);
    }
    // Indexed by length. E0 80 80 decodes to 0, under 0x800, and is refused as overlong.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return -1;
    return code == 0xFFFE || code == 0xFFFF ? -3 : length;
}

void appendXMLText(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: {
            const int length = xmlCharLength(text, i);
            if (length > 0)
                out.append(text, i, static_cast<std::size_t>(length));
            else if (length < 0)
                out += kXMLReplacement;
            // A dropped byte has length 0 but must still advance by one, or the loop would never
            // end.
            i += length == 0 ? 1 : static_cast<std::size_t>(length < 0 ? -length : length);
            continue;
        }
        }
        ++i;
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

void appendXMLLiteralElement(std::string& out, std::string_view name, std::string_view text)
{
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}
