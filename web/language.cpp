// OVHandler::loadLanguage: the front end's translated texts from
// "NLS.EN.txt" of the web root: one "token=value" a line; empty lines,
// lines starting with "#" and lines without exactly one "=" are skipped.
#include <algorithm>

#include "app/app_paths.h"
#include "foundation/text.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "web/handler.h"

bool OVHandler::loadLanguage()
{
    const std::string path = gWebBasePath + "NLS." + "EN" + ".txt";
    std::string text;
    if (!readWholeFile(path, text)) {
        respondWithError("", "Language translations not found! Defaulting to English.", 404);
        return false;
    }
    std::string entries;
    for (const std::string& piece : SplitString(text, "\n")) {
        const std::string line = Trim(piece, true);
        if (line.empty() || line.front() == '#' || std::count(line.begin(), line.end(), '=') != 1)
            continue;
        const size_t equals = line.find('=');
        entries += "<words>";
        appendXMLElement(entries, "token", std::string_view(line).substr(0, equals));
        appendXMLElement(entries, "value", std::string_view(line).substr(equals + 1));
        entries += "</words>";
    }
    respondHTTP(200, "Success", "text/xml", ovReply(0, {}, entries));
    return true;
}
