/*
 * Wraps outside text in CDATA sections. The element and string forms build on the section form,
 * which puts the markers around what appendXMLCDataText copies. That function moves unchanged
 * bytes in runs and breaks a run only at a ">" or where xmlCharLength drops or replaces bytes.
 */
#include "foundation/xml_cdata.h"

namespace {

bool endsWithTwoBrackets(const std::string& out)
{
    const size_t n = out.size();
    return n >= 2 && out[n - 1] == ']' && out[n - 2] == ']';
}

}  // namespace

void appendXMLCDataText(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    size_t runStart = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c == '>' ? 0 : xmlCharLength(text, i);
        if (length > 0) {
            i += static_cast<size_t>(length);  // a whole character stays in the run
            continue;
        }
        // The run goes out before the bracket test below, which must see the bytes preceding this
        // ">". For "a]]>" out ends in "a]]" here, then gains "]]><![CDATA[" and ">".
        out.append(text.data() + runStart, i - runStart);
        i += length < 0 ? static_cast<size_t>(-length) : 1;
        runStart = i;
        if (length < 0) {
            out += kXMLReplacement;
        } else if (c == '>') {
            // Checked on the output, so a control byte dropped between
            // "]]" and ">" cannot let a terminator through.
            if (endsWithTwoBrackets(out))
                out += "]]><![CDATA[";
            out += '>';
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

void appendXMLCData(std::string& out, std::string_view text)
{
    out += "<![CDATA[";
    appendXMLCDataText(out, text);
    out += "]]>";
}

void appendXMLCDataElement(std::string& out, std::string_view name, std::string_view text)
{
    out += '<';
    out += name;
    out += '>';
    appendXMLCData(out, text);
    out += "</";
    out += name;
    out += '>';
}

std::string AsXMLCData(std::string_view text)
{
    std::string out;
    appendXMLCData(out, text);
    return out;
}
