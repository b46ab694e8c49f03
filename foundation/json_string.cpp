/*
 * Quotes text as JSON by copying runs of plain bytes whole and breaking a run only at a byte that
 * needs an escape. AsJSONString runs the appending form on a fresh string.
 */
#include "foundation/json_string.h"

#include "foundation/money.h"

namespace {

// The lower-case hexadecimal digit of the low four bits.
char lowerHexDigit(unsigned value)
{
    const char digit = NibbleToHex(value);
    return digit >= 'A' ? static_cast<char>(digit - 'A' + 'a') : digit;
}

// The escape of one byte, or null when it goes through as it is.
const char* shortEscape(unsigned char c)
{
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\f': return "\\f";
    default: return nullptr;
    }
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Start of the run not yet copied; what lies before it is already in `out`.
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and look like
        // control bytes.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        if (const char* escape = shortEscape(c)) {
            out += escape;
        } else {
            // Byte 0x1F ends in the digits 1 and f.
            out += "\\u00";
            out += lowerHexDigit(c >> 4);
            out += lowerHexDigit(c);
        }
    }
    out.append(text, plainFrom, text.size() - plainFrom);
    out += '"';
}

std::string AsJSONString(std::string_view text)
{
    std::string out;
    appendJSONString(out, text);
    return out;
}
