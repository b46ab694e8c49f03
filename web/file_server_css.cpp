// OVHandler::cssToBrowser: a style-sheet line holding "?:" is marked for
// the browser codes written after each "?:", closed by ":?", and
// contributes the text after the first ":?" only to those browsers.
#include "foundation/text.h"
#include "web/handler.h"

void OVHandler::cssToBrowser(std::string& css) const
{
    const std::string markEnd = "?:" + browserCode + "?";
    const std::string markNext = "?:" + browserCode + ":";
    std::string out;
    out.reserve(css.size() + 1);
    for (const std::string& piece : SplitString(css, "\n")) {
        const std::string line = Trim(piece, true);
        if (line.find("?:") == std::string::npos) {
            out += line;
            out += '\n';
            continue;
        }
        if (line.find(markEnd) == std::string::npos && line.find(markNext) == std::string::npos)
            continue;
        const size_t text = line.find(":?");
        if (text == std::string::npos)
            continue;
        out.append(line, text + 2);
        out += '\n';
    }
    css = std::move(out);
}
