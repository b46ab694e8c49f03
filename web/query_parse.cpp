// OVHandler: the request parser and the parameter lookup.
#include <string_view>

#include "app/entry.h"
#include "foundation/text.h"
#include "web/handler.h"

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

// The request line's words: cut at every blank, words empty once white
// space is trimmed dropped.
std::vector<std::string> requestWords(const std::string& line)
{
    std::vector<std::string> words;
    for (std::string& word : SplitString(line, " ")) {
        if (!Trim(word, true).empty())
            words.push_back(std::move(word));
    }
    return words;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A parameter value %-decoded: "%" and two hexadecimal digits give their
// byte, "+" stays "+". A zero byte, raw or decoded, ends the value, and so does a
// "%" whose next two characters are not both hexadecimal digits; a "%"
// with fewer than two characters after it is kept as it is.
std::string decodeValue(std::string_view raw)
{
    std::string value;
    value.reserve(raw.size());
    for (size_t i = 0; i < raw.size() && raw[i] != '\0'; ++i) {
        if (raw[i] != '%' || raw.size() - i < 3) {
            value += raw[i];
            continue;
        }
        const int high = hexDigit(raw[i + 1]);
        const int low = hexDigit(raw[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            break;
        value += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return value;
}

}  // namespace

bool OVHandler::parseQueryHeader()
{
    if (requestBuffer.empty()) {
        respondInvalidQuery("Empty request rejected.", 400);
        return false;
    }
    headerLines.clear();
    queryString.clear();
    parameters.clear();
    requestPath.clear();
    requestMethod.clear();
    requestBody.clear();

    const size_t blank = requestBuffer.find(kBlankLine);
    if (blank == std::string::npos) {
        respondInvalidQuery("No terminating delimiter found on message header.", 400);
        return false;
    }
    headerLines = SplitString(std::string_view(requestBuffer).substr(0, blank), "\r\n");

    // Before the request line is judged: a rejected request still sets it.
    if (browserCode.empty()) {
        for (const std::string& line : headerLines) {
            if (line.find("User-Agent:") != std::string::npos) {
                browserCode = browserCodeOf(line, gOSName);
                break;
            }
        }
    }

    const std::vector<std::string> words = requestWords(headerLines.front());
    if (words.size() != 3) {
        respondInvalidQuery("Message query improperly formed.", 400);
        return false;
    }
    requestMethod = Trim(words[0], false);
    if (requestMethod != "GET" && requestMethod != "POST") {
        respondInvalidQuery("Only GET or POST queries are valid.", 400);
        return false;
    }
    const size_t bodyStart = blank + kBlankLine.size();
    if (requestMethod == "POST" && requestBuffer.size() > bodyStart)
        requestBody = requestBuffer.substr(bodyStart);

    const std::vector<std::string> target = SplitString(words[1], "?");
    if (target.size() > 2) {
        respondInvalidQuery("Parameter string improperly formed.", 400);
        return false;
    }
    requestPath = Trim(target[0], false);
    if (target.size() == 2)
        queryString = Trim(target[1], false);
    if (requestMethod == "POST" && !requestBody.empty())
        queryString = queryString.empty() ? requestBody : queryString + "&" + requestBody;
    parameters = SplitString(queryString, "&");
    return true;
}

bool OVHandler::getParameter(const std::string& name, std::string& value, int& index) const
{
    value.clear();
    index = -1;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string& piece = parameters[i];
        if (piece.size() <= name.size() || piece[name.size()] != '='
            || piece.compare(0, name.size(), name) != 0)
            continue;
        index = static_cast<int>(i);
        value = decodeValue(std::string_view(piece).substr(name.size() + 1));
        return true;
    }
    return false;
}

bool OVHandler::getParameter(const std::string& name, std::string& value) const
{
    int index = -1;
    return getParameter(name, value, index);
}
