/*
 * Cuts a text in place by writing zero bytes over its delimiters, so most fields are pointers into
 * one buffer. setSource comes first: it frees an owned text, resets the reading state and puts
 * `cursor` at the start. Then parse cuts the whole buffer from `source`, or BFGetField takes one
 * field per call and moves `cursor` on. Either pass changes what it reads, so a second reading
 * needs a new setSource.
 */
#include "foundation/delimited.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isGroupOpener(char c) { return c == ':' || c == ';' || c == '|'; }

bool isFieldDelimiter(char c, bool withComma)
{
    return c == '~' || isGroupOpener(c) || (withComma && c == ',');
}

// At an escape: removes it by shifting the rest of the text left, then
// steps over the character that moved in and the one after it, untested.
// Every step is checked against the end of the text.
char* skipEscaped(char* at)
{
    // The last +1 moves the ending zero byte too. `\~ab` becomes `~ab` and the result points at
    // `b`; an escape that ends the text is replaced by the zero byte and no step is taken.
    std::memmove(at, at + 1, std::strlen(at + 1) + 1);
    for (int step = 0; step < 2 && *at != '\0'; ++step)
        ++at;
    return at;
}

}  // namespace

pelkDelString::~pelkDelString()
{
    if (ownsSource)
        std::free(source);
}

int pelkDelString::setSource(char* text, bool copy)
{
    if (ownsSource)
        std::free(source);
    source = nullptr;
    ownsSource = copy;
    fields.clear();
    level = 0;
    index = -1;
    const size_t textLength = text == nullptr ? 0 : std::strlen(text);
    length = static_cast<uint32_t>(textLength + 1);
    if (!copy) {
        source = text;
    } else {
        source = static_cast<char*>(std::malloc(textLength + 2));
        if (source == nullptr) {
            ownsSource = false;
            cursor = nullptr;
            return -1;
        }
        if (textLength > 0)
            std::memcpy(source, text, textLength);
        source[textLength] = '\0';
    }
    cursor = source;
    return 0;
}

int pelkDelString::assign(char* text, char delimiter, bool copy)
{
    if (setSource(text, copy) != 0)
        return -1;
    return static_cast<int>(parse(delimiter, '\\'));
}

int pelkDelString::assign(const std::string& text, const std::string& delimiter)
{
    // Copied at once, so the const text is never written.
    return assign(const_cast<char*>(text.c_str()), delimiter.empty() ? '\0' : delimiter[0], true);
}

long pelkDelString::parse(char delimiter, char escape)
{
    fields.clear();
    if (source == nullptr)
        return 0;
    char* at = source;
    while (*at != '\0') {
        char* start = at;
        // The first character is passed before any delimiter test, so `a,,b` cut at commas gives
        // `a` and `,b`.
        do {
            if (*at == escape)
                at = skipEscaped(at);
            else
                ++at;
        } while (*at != '\0' && *at != delimiter);
        // A zero delimiter also matches the end of the text; the second test keeps `at` from
        // stepping past it.
        if (*at == delimiter && *at != '\0')
            *at++ = '\0';
        fields.push_back(start);
    }
    return static_cast<long>(fields.size());
}

char* pelkDelString::BFUnEscape(char escape)
{
    if (cursor == nullptr)
        return nullptr;
    char* at = cursor;
    while (*at != '\0') {
        if (*at == escape) {
            at = skipEscaped(at);
        } else if (isFieldDelimiter(*at, true)) {
            *at = '\0';
            break;
        } else {
            ++at;
        }
    }
    return cursor;
}

char* pelkDelString::BFGetField(bool shortHeader)
{
    // A loop, not a call per group opener: a run of openers cannot deepen the stack.
    for (;;) {
        // Commas are plain text in the header. With a short header, fields 0 and 1 belong to it;
        // the third may already end at a comma, and below it becomes field 0 of level 1.
        const bool withComma = level != 0 || index >= (shortHeader ? 1 : 8);
        if (cursor == nullptr || *cursor == '\0') {
            level = 4;
            return nullptr;
        }
        char* start = cursor;
        char* at = cursor;
        while (*at != '\0' && !isFieldDelimiter(*at, withComma)) {
            if (*at == escapeCharacter)
                at = skipEscaped(at);
            else
                ++at;
        }
        if (*at == '\0') {
            cursor = at;
            return start;
        }
        const char delimiter = *at;
        // The opener must survive for the next call, so the text before it is copied out instead
        // of being cut. For `ab:cd~` this call returns `ab`; the next finds `:` at its start, sets
        // level 2 and returns `cd` as field 0.
        if (isGroupOpener(delimiter) && at != start) {
            field.assign(start, static_cast<size_t>(at - start));
            ++index;
            cursor = at;
            return field.data();
        }
        *at = '\0';
        cursor = at + 1;
        if (!isGroupOpener(delimiter)) {
            ++index;
            if (level == 0 && index == (shortHeader ? 2 : 9)) {
                index = 0;
                level = 1;
            }
            return start;
        }
        level = delimiter == ':' ? 2 : (delimiter == ';' ? 1 : 3);
        index = -1;
        shortHeader = true;
    }
}
