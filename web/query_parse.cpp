// OVHandler: the request parser and the parameter lookup.
#include <string_view>

#include "app/entry.h"
#include "web/handler.h"

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

// `text` without the characters of `blanks` at both ends.
std::string_view trimmed(std::string_view text, std::string_view blanks)
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Cuts `text` at every `separator` into `pieces`, empty pieces kept, at
// least one piece. The strings already in `pieces` are reused: a
// connection's polls then parse without new allocations.
void splitInto(std::string_view text, std::string_view separator, std::vector<std::string>& pieces)
{
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (count < pieces.size())
            pieces[count].assign(piece);
        else
            pieces.emplace_back(piece);
        ++count;
        if (end == std::string_view::npos)
            break;
        start = end + separator.size();
    }
    pieces.resize(count);
}

// The request line's words: cut at every blank, words that are empty once
// white space is trimmed dropped. Counts up to four (more are as wrong).
size_t requestWords(std::string_view line, std::string_view (&words)[3])
{
    size_t count = 0;
    for (size_t start = 0; start <= line.size();) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view word = line.substr(start, end - start);
        if (!trimmed(word, " \t\r\n").empty()) {
            if (count == 3)
                return 4;
            words[count++] = word;
        }
        start = end + 1;
    }
    return count;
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
// with fewer than two characters after it is kept as it is. Appends to
// `value`.
void decodeValue(std::string_view raw, std::string& value)
{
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
}

}  // namespace

bool OVHandler::parseQueryHeader()
{
    // The two lists keep their strings for the next request (splitInto)
    // and are emptied only when this one is refused before filling them.
    auto reject = [this](const char* text) {
        parameters.clear();
        respondInvalidQuery(text, 400);
        return false;
    };
    if (requestBuffer.empty()) {
        respondInvalidQuery("Empty request rejected.", 400);
        return false;
    }
    queryString.clear();
    requestPath.clear();
    requestMethod.clear();
    requestBody.clear();

    const size_t blank = requestBuffer.find(kBlankLine);
    if (blank == std::string::npos) {
        headerLines.clear();
        return reject("No terminating delimiter found on message header.");
    }
    splitInto(std::string_view(requestBuffer).substr(0, blank), "\r\n", headerLines);

    // Before the request line is judged: a rejected request still sets it.
    if (browserCode.empty()) {
        for (const std::string& line : headerLines) {
            if (line.find("User-Agent:") != std::string::npos) {
                browserCode = browserCodeOf(line, gOSName);
                break;
            }
        }
    }

    std::string_view words[3];
    if (requestWords(headerLines.front(), words) != 3)
        return reject("Message query improperly formed.");
    requestMethod.assign(trimmed(words[0], " "));
    if (requestMethod != "GET" && requestMethod != "POST")
        return reject("Only GET or POST queries are valid.");
    const size_t bodyStart = blank + kBlankLine.size();
    if (requestMethod == "POST" && requestBuffer.size() > bodyStart)
        requestBody.assign(requestBuffer, bodyStart);

    const std::string_view target = words[1];
    const size_t question = target.find('?');
    if (question != std::string_view::npos
        && target.find('?', question + 1) != std::string_view::npos)
        return reject("Parameter string improperly formed.");
    requestPath.assign(trimmed(target.substr(0, question), " "));
    if (question != std::string_view::npos)
        queryString.assign(trimmed(target.substr(question + 1), " "));
    if (requestMethod == "POST" && !requestBody.empty()) {
        if (!queryString.empty())
            queryString += '&';
        queryString += requestBody;
    }
    splitInto(queryString, "&", parameters);
    return true;
}

bool OVHandler::getParameter(std::string_view name, std::string& value, int& index) const
{
    value.clear();
    index = -1;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string& piece = parameters[i];
        if (piece.size() <= name.size() || piece[name.size()] != '='
            || piece.compare(0, name.size(), name) != 0)
            continue;
        index = static_cast<int>(i);
        decodeValue(std::string_view(piece).substr(name.size() + 1), value);
        return true;
    }
    return false;
}

bool OVHandler::getParameter(std::string_view name, std::string& value) const
{
    int index = -1;
    return getParameter(name, value, index);
}
