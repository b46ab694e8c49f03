#include "foundation/escaping.h"

#include <cstring>
#include <vector>

#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/text.h"

namespace {

bool needsEscape(unsigned char c)
{
    if (c < 0x20 || c >= 0x7F)
        return true;
    return std::strchr("\"#%&+/;<=>?", c) != nullptr;
}

// Decodes into `out`, which has room for `size` bytes (size >= 1), leaving
// it NUL-terminated; stops when fewer than three bytes of room are left.
size_t decode(const char* source, char* out, size_t size)
{
    size_t written = 0;
    while (*source != '\0' && written + 3 <= size) {
        if (source[0] == '%' && source[1] != '\0' && source[2] != '\0') {
            const char digits[] = {source[1], source[2]};
            const int value = stringToBaseInteger(std::string(digits, 2), 16);
            out[written++] = static_cast<char>(value & 0xFF);
            source += 3;
        } else {
            out[written++] = *source++;
        }
    }
    out[written] = '\0';
    return written;
}

// The first occurrence of `searched` (not empty) at or after `from`, or npos.
size_t findFrom(const std::string& text, std::string_view searched, size_t from)
{
    if (from >= text.size())
        return std::string::npos;
    const void* hit =
        memmem(text.data() + from, text.size() - from, searched.data(), searched.size());
    return hit == nullptr ? std::string::npos
                          : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace

void escapeChar(unsigned char c, char* out)
{
    out[0] = '%';
    out[1] = NibbleToHex(c >> 4);
    out[2] = NibbleToHex(c);
    out[3] = '\0';
}

void escapeValue(const char* source, char* output, int size)
{
    if (source == nullptr || output == nullptr || size <= 0)
        return;
    const auto room = static_cast<size_t>(size);
    std::memset(output, 0, room);
    size_t written = 0;
    for (; *source != '\0'; ++source) {
        const auto c = static_cast<unsigned char>(*source);
        const size_t width = needsEscape(c) ? 3 : 1;
        if (written + width + 1 > room)
            break;
        if (width == 3)
            escapeChar(c, output + written);
        else
            output[written] = static_cast<char>(c);
        written += width;
    }
}

int unescapeValue(const char* source, char* output, int size)
{
    if (source == nullptr || output == nullptr || size <= 0)
        return 0;
    std::memset(output, 0, static_cast<size_t>(size));
    return static_cast<int>(decode(source, output, static_cast<size_t>(size)));
}

std::string CGIEscape(const std::string& text)
{
    // Sized from the input: a long text (market rules) keeps its tail.
    std::string escaped;
    escaped.reserve(text.size() + 16);
    char code[4];
    for (const char* at = text.c_str(); *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (needsEscape(c)) {
            escapeChar(c, code);
            escaped.append(code, 3);
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string CGIUnescape(const std::string& text)
{
    std::string decoded(text.size() + 10, '\0');
    decode(text.c_str(), decoded.data(), decoded.size());
    decoded.resize(std::strlen(decoded.c_str()));
    return decoded;
}

std::string getParameter(const std::string& name, const std::string& query)
{
    const std::string key = Trim(name, false) + "=";
    const size_t at = query.find(key);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + key.size();
    const size_t end = query.find('&', begin);
    return query.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string getParameter(std::string& name, std::string& value, const std::string& query, int index)
{
    name.clear();
    value.clear();
    if (Trim(query, true).empty())
        return value;
    size_t at = 0;
    for (int i = 0; i < index; ++i) {
        at = query.find('&', at + 1);
        if (at == std::string::npos)
            return {};
    }
    const size_t start = index > 0 ? at + 1 : 0;
    if (start >= query.size())
        return {};
    const size_t equals = query.find('=', start);
    if (equals == std::string::npos)
        return {};
    name = Trim(query.substr(start, equals - start), false);
    const size_t end = query.find('&', equals);
    value =
        query.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
    return value;
}

int countParameters(const std::string& query)
{
    int count = 0;
    for (char c : query)
        count += c == '=';
    return count;
}

std::string setParameter(const std::string& name, const std::string& value,
                         const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const int count = countParameters(query);
    for (int i = 0; i < count; ++i) {
        std::string readName;
        std::string readValue;
        getParameter(readName, readValue, query, i);
        pairs.emplace_back(readName, readName == name ? value : readValue);
    }
    if (pairs.empty())
        pairs.emplace_back(name, value);
    std::string rebuilt;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            rebuilt += '&';
        rebuilt += pairs[i].first;
        rebuilt += '=';
        rebuilt += pairs[i].second;
    }
    return rebuilt;
}

size_t GetFieldPair(std::string& name, std::string& value, const std::string& text, size_t start)
{
    name.clear();
    value.clear();
    const size_t equals = text.find('=', start);
    if (equals == std::string::npos)
        return std::string::npos;
    name = Trim(text.substr(start, equals - start), false);
    if (equals + 1 == text.size())
        return std::string::npos;
    return GetField(value, text, equals + 1);
}

size_t GetField(std::string& value, const std::string& text, size_t start)
{
    value.clear();
    if (text.empty() || start >= text.size())
        return std::string::npos;
    size_t at = text.find_first_not_of(' ', start);
    if (at == std::string::npos)
        return text.size();
    const char c = text[at];
    if (c == ',' || c == '\n' || c == '>')
        return std::string::npos;
    if (c != '"' && c != '\'')
        return at;
    // The first matching quote closes the value; backslashes are not escapes.
    const size_t close = text.find(c, at + 1);
    if (close == std::string::npos)
        return std::string::npos;
    value = text.substr(at + 1, close - at - 1);
    return close + 1 == text.size() ? std::string::npos : close + 1;
}

std::string& replaceString(std::string_view searched, std::string_view replacement,
                           std::string& text)
{
    if (searched.empty())
        return text;
    // The restart is sure to end when every step moves the text one way:
    // shorter, or as long and always lexically up or always down (a
    // replacement of the same length other than the searched text). A longer
    // one whose ends overlap the searched text may recreate occurrences for
    // ever ("ab" by "bbaa" in "aab") or double the text per step, so it gets
    // one left-to-right pass, as does one equal to the searched text.
    if (replacement.size() > searched.size() || replacement == searched) {
        ReplaceStringInPlace(text, std::string(searched), std::string(replacement));
        return text;
    }
    // Same result as restarting from the beginning after every replacement:
    // the text before an occurrence held none, so a new one can only start
    // where it overlaps the replacement.
    size_t from = 0;
    for (size_t at; (at = findFrom(text, searched, from)) != std::string::npos;) {
        text.replace(at, searched.size(), replacement);
        from = at >= searched.size() - 1 ? at - (searched.size() - 1) : 0;
    }
    return text;
}

void ReplaceStringInPlace(std::string& text, const std::string& searched,
                          const std::string& replacement)
{
    if (searched.empty())
        return;
    size_t at = text.find(searched);
    if (at == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    for (; at != std::string::npos; at = text.find(searched, from)) {
        result.append(text, from, at - from);
        result += replacement;
        from = at + searched.size();
    }
    result.append(text, from, std::string::npos);
    text = std::move(result);
}
