// pelkXMLNode: value encoding, decoding and typed access.
//
// Node values: the XML encoder of the text setters, the decoders (XML
// entities, JSON escapes, and a wider HTML-entity decoder on plain texts),
// and the typed getters and setters with their value-type rules.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "foundation/money.h"
#include "foundation/soap_enum.h"
#include "foundation/timetext.h"

namespace {

// One named entity and what it decodes to. `length` counts the bytes of `text` without its NUL, so
// it has to be kept in step by hand when a row is added. In both tables below the replacement is
// shorter than the entity, and the decoders rely on this: decodeXMLText writes over its own input,
// and decodeXML sizes its output by the input.
struct Entity {
    const char* text;
    int length;
    const char* replacement;
};

// Entities of stored node values, tried in this order.
const Entity valueEntities[] = {
    {"&amp;", 5, "&"}, {"&lt;", 4, "<"}, {"&gt;", 4, ">"}, {"&quot;", 6, "\""}, {"&apos;", 6, "'"},
};

// Entities of decodeXML, tried in this order and matched ignoring case.
const Entity looseEntities[] = {
    {"&amp;", 5, "&"},         {"&lt;", 4, "<"},     {"&gt;", 4, ">"},    {"&quot;", 6, "\""},
    {"&apos;", 6, "'"},        {"&nbsp;", 6, " "},   {"&rsquo;", 7, "'"}, {"&lsquo;", 7, "'"},
    {"&ldquo;", 7, "\""},      {"&rdquo;", 7, "\""}, {"&ndash;", 7, "-"}, {"&prime;", 7, "'"},
    {"&pound", 6, "\xC2\xA3"},
};

constexpr char cdataOpen[] = "<![CDATA[";
// The bytes of cdataOpen without its NUL, for the length-based compares and memmem.
constexpr int cdataOpenLength = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the decimal digits at `p` (at most `end`), wrapping like an
// unsigned 32-bit number: the low 8 bits stay exact.
uint32_t readDecimal(const char* p, const char* end)
{
    uint32_t value = 0;
    for (; p < end && isDigit(*p); ++p)
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    return value;
}

// Just after the next ";" from `p`, or `end` when there is none.
const char* pastSemicolon(const char* p, const char* end)
{
    // `p` must not lie past `end`, or the unsigned length wraps to a huge count.
    const void* semicolon = std::memchr(p, ';', static_cast<size_t>(end - p));
    return semicolon ? static_cast<const char*>(semicolon) + 1 : end;
}

bool startsWith(const char* p, const char* end, const char* literal, int length)
{
    // The length is compared first, so memcmp reads no byte at or past `end`; the text needs no
    // NUL.
    return end - p >= length && std::memcmp(p, literal, static_cast<size_t>(length)) == 0;
}

// Only the text's ASCII capitals are folded, so `lower` must be given in lower case: "&NBSP;"
// matches "&nbsp;".
bool startsWithNoCase(const char* p, const char* end, const char* lower, int length)
{
    if (end - p < length)
        return false;
    for (int i = 0; i < length; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// A CDATA section at `p`: copies its content to `out` and returns the
// place after "]]>", or null when it is not closed or another section
// opens first.
const char* copyCDATA(const char* p, const char* end, char*& out)
{
    const char* content = p + cdataOpenLength;
    const char* close =
        static_cast<const char*>(memmem(content, static_cast<size_t>(end - content), "]]>", 3));
    // Both failures return before anything is written, so `out` still ends with the text that came
    // before the section.
    if (!close)
        return nullptr;
    if (memmem(content, static_cast<size_t>(close - content), cdataOpen, cdataOpenLength))
        return nullptr;
    // memmove, since decodeXMLText may have `out` point into the same buffer a few bytes earlier.
    // The content goes through verbatim: "<![CDATA[a&lt;b]]>" gives "a&lt;b", with the entity left
    // as it is.
    std::memmove(out, content, static_cast<size_t>(close - content));
    out += close - content;
    return close + 3;
}

// Writes one code point and moves `out` past it. The caller provides the room: a decimal reference
// takes more bytes than its UTF-8 form, for example the six of "&#233;" against two. A lone high
// surrogate writes nothing, because UTF16toUTF8 holds it back for a partner.
void appendUTF8(uint32_t codePoint, char*& out)
{
    const std::string bytes = UTF16toUTF8(std::wstring(1, static_cast<wchar_t>(codePoint)));
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
}

// Decodes [p, end) by the XML rules into `out`, which may be `p` itself
// (the result is never longer). `codePoints`: a numeric reference is a
// decimal code point written in UTF-8; else a byte, decimal or "x" and
// two hexadecimal digits. Returns the end of the output, or null at the
// first reference it does not understand (what precedes is written).
char* decodeXMLText(const char* p, const char* end, char* out, bool codePoints, char*& failedAt)
{
    // One pass with `p` reading and `out` writing. Each step consumes at least as many bytes as it
    // writes, so `out` cannot overtake `p` in a shared buffer. Decoded output is not scanned
    // again: "&amp;lt;" becomes "&lt;" and not "<".
    while (p < end) {
        if (*p == '<' && startsWith(p, end, cdataOpen, cdataOpenLength)) {
            p = copyCDATA(p, end, out);
            if (!p)
                break;
            continue;
        }
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        // Carries the match out of the inner loop, whose own break cannot go on to the next round
        // of the outer one.
        bool named = false;
        for (const Entity& e : valueEntities) {
            if (!startsWith(p, end, e.text, e.length))
                continue;
            *out++ = *e.replacement;
            p += e.length;
            named = true;
            break;
        }
        if (named)
            continue;
        // Three bytes are "&#" and one more, so number[0] can be read below. Any other "&" is a
        // reference this decoder does not know and ends the decoding.
        if (end - p < 3 || p[1] != '#')
            break;
        const char* number = p + 2;
        if (codePoints) {
            if (!isDigit(*number))
                break;
            appendUTF8(readDecimal(number, end), out);
        } else if (*number == 'x' || *number == 'X') {
            // The "x" and two digits must be there before number[1] and number[2] are read.
            if (end - number < 3)
                break;
            // "&#x41;" gives 16 * 4 + 1 = 65, an "A". The byte A0, a no-break space in Latin-1,
            // comes out as a plain space.
            const char byte =
                static_cast<char>(16 * pelkAsNibble(number[1]) + pelkAsNibble(number[2]));
            *out++ = byte == '\xA0' ? ' ' : byte;
        } else if (isDigit(*number)) {
            *out++ = static_cast<char>(readDecimal(number, end) & 0xFF);
        } else {
            break;
        }
        p = pastSemicolon(number, end);
    }
    // Set on success too; the caller uses it only when the result is null, to end the text after
    // the part that was decoded.
    failedAt = out;
    // The loop runs out at `end` only when everything was understood; a break leaves `p`
    // elsewhere.
    return p < end ? nullptr : out;
}

// Reads exactly four hexadecimal digits, first one highest. Call it only after isUnitEscape has
// accepted them: "20AC" gives 0x20AC.
uint32_t readUnit(const char* p)
{
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i)
        unit = unit * 16 + HexToNibble(p[i]);
    return unit;
}

bool isUnitEscape(const char* p, const char* end)
{
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
        return false;
    for (int i = 2; i < 6; ++i)
        if (HexToNibble(p[i]) == 255)
            return false;
    return true;
}

// Decodes JSON escapes of [p, end) into `out` (may be `p`). Escapes it
// does not know, a short "\u" and a final backslash are copied unchanged.
char* decodeJSONText(const char* p, const char* end, char* out)
{
    while (p < end) {
        if (*p != '\\' || p + 1 >= end) {
            *out++ = *p++;
            continue;
        }
        // strchr also finds the literal's closing NUL when p[1] is a NUL byte, hence the test of
        // *letter before the match is used.
        const char* letter = std::strchr("\"\\/bfnrt", p[1]);
        if (letter && *letter) {
            static const char replacement[] = "\"\\/\b\f\n\r\t";
            *out++ = replacement[letter - "\"\\/bfnrt"];
            p += 2;
            continue;
        }
        // Only the backslash is copied here; the byte after it is handled in the next round as
        // ordinary text.
        if (!isUnitEscape(p, end)) {
            *out++ = *p++;
            continue;
        }
        std::wstring units(1, static_cast<wchar_t>(readUnit(p + 2)));
        p += 6;
        // A character beyond 0xFFFF is written as two escapes, which have to reach UTF16toUTF8
        // together. If the second is no low surrogate it is left unread for the next round, and
        // the lone high one produces no output.
        if (units[0] >= 0xD800 && units[0] <= 0xDBFF && isUnitEscape(p, end)) {
            const uint32_t low = readUnit(p + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                units += static_cast<wchar_t>(low);
                p += 6;
            }
        }
        const std::string bytes = UTF16toUTF8(units);
        // Fits in place: one escape of six bytes gives at most three bytes, a pair of twelve gives
        // four.
        std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    }
    return out;
}

// Every reference starts with "&" and a CDATA section with "<". A stray "<" merely costs a
// decoding that changes nothing.
bool needsXMLDecoding(const pelkQuickString& text) { return text.strchr('&') || text.strchr('<'); }

// The numeric getters read at most this many bytes of a text.
constexpr size_t numberTextLimit = 127;

// A stored number that starts with a digit other than a "0x" prefix: what
// from_chars reads of its first bytes is what atof/atol read of the same
// bytes copied out, so it is read in place.
bool plainDigits(const pelkQuickString& text)
{
    // A leading minus or space is not plain either; such texts take the slower way through
    // numberText.
    if (text.length <= 0 || !isDigit(text.data[0]))
        return false;
    return !(text.length > 1 && text.data[0] == '0'
             && (text.data[1] == 'x' || text.data[1] == 'X'));
}

// For texts plainDigits has accepted: their length is positive, while a negative one would turn
// into a huge unsigned number here.
const char* numberEnd(const pelkQuickString& text)
{
    return text.data + std::min(static_cast<size_t>(text.length), numberTextLimit);
}

}  // namespace

// Joins surrogate pairs and writes each code point as one to four UTF-8 bytes. A high surrogate is
// held in `pending` until the next unit: a low one completes it, while anything else replaces it,
// so an unpaired high surrogate disappears. A low one without a high before it is written as an
// ordinary three-byte value. A unit above 0xFFFF, possible where wchar_t has 32 bits, is taken as
// a whole code point.
std::string UTF16toUTF8(const std::wstring& units)
{
    std::string out;
    uint32_t pending = 0;
    bool afterHigh = false;
    for (wchar_t wide : units) {
        const auto unit = static_cast<uint32_t>(wide);
        bool complete = true;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The high half supplies the upper ten bits. For D83D DE00: 0x3D * 1024 + 0x10000 =
            // 0x1F400, and the low half adds 0x200, which makes 0x1F600.
            pending = ((unit - 0xD800) * 1024) + 0x10000;
            complete = false;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && afterHigh) {
            pending += unit - 0xDC00;
        } else {
            pending = unit;
        }
        // Cleared by any unit that is not a high surrogate, so only the unit directly after one
        // can complete it.
        afterHigh = !complete;
        if (!complete)
            continue;
        if (pending < 0x80) {
            out += static_cast<char>(pending);
        } else if (pending < 0x800) {
            // 0xE9 is written as C3 A9: the upper bits 3 go into the lead byte, the lower six
            // (0x29) into the second.
            out += static_cast<char>(0xC0 | ((pending >> 6) & 0x1F));
            out += static_cast<char>(0x80 | (pending & 0x3F));
        } else if (pending <= 0xFFFF) {
            out += static_cast<char>(0xE0 | ((pending >> 12) & 0x0F));
            out += static_cast<char>(0x80 | ((pending >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (pending & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((pending >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((pending >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((pending >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (pending & 0x3F));
        }
    }
    return out;
}

// Encodes byte by byte up to the first NUL; null gives an empty text. Bytes outside 32 to 127
// become decimal references of single bytes, not of characters: a newline is "&#10;", and the
// UTF-8 pair C3 A9 is "&#195;&#169;". decodeXMLRules without `codePoints` turns these back into
// the same bytes.
std::string pelkXMLNode::XMLEncode(const char* text)
{
    std::string out;
    if (!text)
        return out;
    // Read as unsigned, so that a byte from 128 up is written as 128 to 255 and not as a negative
    // number.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (; *p; ++p) {
        const unsigned char c = *p;
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (c >= 32 && c <= 127) {
                out += static_cast<char>(c);
            } else {
                out += "&#";
                out += std::to_string(c);
                out += ';';
            }
        }
    }
    return out;
}

// Decodes a free-standing text by the wider entity table, touching no node state. It gives an
// empty string at the first reference it does not know, so callers cannot tell a failure from an
// empty input. Numeric references are decimal only and give one byte each.
std::string pelkXMLNode::decodeXML(const std::string& text)
{
    // Sized for the longest possible result, as no step writes more than it reads; cut to what was
    // written at the end.
    std::string out(text.size(), '\0');
    const char* p = text.data();
    const char* end = p + text.size();
    char* w = out.data();
    while (p < end) {
        if (*p == '<' && startsWith(p, end, cdataOpen, cdataOpenLength)) {
            p = copyCDATA(p, end, w);
            if (!p)
                return {};
            continue;
        }
        if (*p != '&') {
            *w++ = *p++;
            continue;
        }
        const Entity* match = nullptr;
        for (const Entity& e : looseEntities)
            if (startsWithNoCase(p, end, e.text, e.length)) {
                match = &e;
                break;
            }
        if (match) {
            // Measured because the pound sign's replacement is two bytes of UTF-8, the others one.
            const size_t n = std::strlen(match->replacement);
            std::memcpy(w, match->replacement, n);
            w += n;
            p += match->length;
            continue;
        }
        if (end - p < 3 || p[1] != '#' || !isDigit(p[2]))
            return {};
        *w++ = static_cast<char>(readDecimal(p + 2, end) & 0xFF);
        p = pastSemicolon(p + 2, end);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

// Appends to `out` and keeps what it already holds.
void pelkXMLNode::encodeValue(pelkQuickString& out, const char* text)
{
    const std::string encoded = XMLEncode(text);
    out += encoded.c_str();
}

// Gives the node's one decode buffer, with room for `length` bytes and a NUL, or null when memory
// is short. All decoders of values and attributes share it, so each decode overwrites the text of
// the one before, including one handed out by c_str(). The caller fills it, ends it with a NUL and
// sets decodedValue.length.
char* pelkXMLNode::decodeBuffer(int32_t length)
{
    Extra* more = tryMore();
    if (!more)
        return nullptr;
    pelkQuickString& decodedValue = more->decodedValue;
    // A large enough owned block is used again. A new one has at least 32 bytes, so that short
    // texts seldom need another: length 10 takes 32, length 40 takes 41. If malloc fails, the old
    // block stays in place.
    if (!decodedValue.ownsMemory || more->decodedCapacity < length + 1) {
        const int32_t capacity = length + 1 < 32 ? 32 : length + 1;
        auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (!block)
            return nullptr;
        decodedValue.adopt(block);
        more->decodedCapacity = capacity;
    }
    // `data` is still the block's start: the slice is only handed out read-only.
    decodedValue.nulTerminated = true;
    return decodedValue.data;
}

const pelkQuickString& pelkXMLNode::decodedText() const
{
    return hasExtra ? extra()->decodedValue : noText();
}

// Decodes a copy of `stored` in the node's buffer and leaves `stored` itself unwritten: its bytes
// may be shared, as the JSON parser lets equal values of several nodes point to the same place. On
// a reference that is not understood it returns false, but decodedText() then holds the part
// before it, which numberText and c_str() make use of.
bool pelkXMLNode::decodeXMLRules(const pelkQuickString& stored, bool codePoints)
{
    const int32_t n = stored.data ? stored.length : 0;
    char* buffer = decodeBuffer(n);
    if (!buffer)
        return false;
    if (n)
        std::memmove(buffer, stored.data, static_cast<size_t>(n));
    char* failedAt = buffer;
    char* end = decodeXMLText(buffer, buffer + n, buffer, codePoints, failedAt);
    char* last = end ? end : failedAt;
    *last = 0;
    extra()->decodedValue.length = static_cast<int32_t>(last - buffer);
    return end != nullptr;
}

bool pelkXMLNode::decodeJSONRules(const pelkQuickString& stored)
{
    const int32_t n = stored.data ? stored.length : 0;
    char* buffer = decodeBuffer(n);
    if (!buffer)
        return false;
    if (n)
        std::memmove(buffer, stored.data, static_cast<size_t>(n));
    // Unlike the XML rules this cannot fail once there is a buffer, as unknown escapes are copied.
    char* end = decodeJSONText(buffer, buffer + n, buffer);
    *end = 0;
    extra()->decodedValue.length = static_cast<int32_t>(end - buffer);
    return true;
}

bool pelkXMLNode::decodeValue(const pelkQuickString& stored)
{
    if (notFound())
        return false;
    // The node's flag picks the rules, not the look of `stored`. Numeric XML references are read
    // as bytes here, which matches what XMLEncode writes.
    return jsonTypeSet ? decodeJSONRules(stored) : decodeXMLRules(stored, false);
}

// `out` is changed only on success; it gets its own copy, which later decodes do not touch.
bool pelkXMLNode::decodeValue(std::string& out, const pelkQuickString& stored)
{
    if (!decodeValue(stored))
        return false;
    out.assign(decodedText().data, static_cast<size_t>(decodedText().length));
    return true;
}

bool pelkXMLNode::decodeValue()
{
    if (notFound())
        return false;
    // Reads the node's own value with numeric references as code points: "&#233;" gives the two
    // bytes C3 A9, where the overloads taking a text give the single byte E9.
    return decodeXMLRules(cold()->xmlValue, true);
}

// Applies the JSON rules whatever the node's own jsonTypeSet says.
bool pelkXMLNode::decodeValueJSON(const pelkQuickString& stored)
{
    if (notFound())
        return false;
    return decodeJSONRules(stored);
}

bool pelkXMLNode::decodeValueJSON(std::string& out, const pelkQuickString& stored)
{
    if (!decodeValueJSON(stored))
        return false;
    out.assign(decodedText().data, static_cast<size_t>(decodedText().length));
    return true;
}

// The type check of the getters and setters. A node without a value type accepts every kind of
// access; a typed one accepts only the names listed.
bool pelkXMLNode::acceptsType(std::initializer_list<const char*> types) const
{
    const pelkQuickString& valueType = valueTypeText();
    if (valueType.length <= 0)
        return true;
    for (const char* type : types)
        if (valueType == type)
            return true;
    return false;
}

// Goes by the last four letters of the type's name; the length test keeps memcmp from starting
// before the text.
bool pelkXMLNode::typeIsEnum() const
{
    const pelkQuickString& valueType = valueTypeText();
    return valueType.length >= 4
           && std::memcmp(valueType.data + valueType.length - 4, "Enum", 4) == 0;
}

// The common end of the setters. `text` must already be in encoded form, and callers have checked
// notFound() and the type.
bool pelkXMLNode::storeValue(const std::string& text)
{
    textsMayOwn = true;
    cold()->xmlValue.strdup(text.c_str(), 0);  // encoded texts hold no NUL
    // Without this readDouble would go on returning the number cached for the previous text.
    forgetNumber();
    setModifiedFlag(true, true);
    valueIsEncoded = true;
    return true;
}

bool pelkXMLNode::setValue(const char* text, bool force)
{
    if (notFound())
        return false;
    if (!force && !acceptsType({"string"}))
        return false;
    // Text set here is XML-encoded, so the node now decodes by the XML
    // rules even when it came from JSON.
    jsonTypeSet = false;
    return storeValue(XMLEncode(text));
}

bool pelkXMLNode::setValue(const std::string& text, bool force)
{
    if (notFound())
        return false;
    if (!force && !acceptsType({"string"}))
        return false;
    jsonTypeSet = false;
    // Goes through c_str(), so a text with a NUL inside is stored only up to it.
    std::string encoded = XMLEncode(text.c_str());
    return storeValue(encoded);
}

bool pelkXMLNode::setValue(double value)
{
    if (notFound() || !acceptsType({"double"}))
        return false;
    // Room for the longest "%f" text: the largest double has 309 digits before the point, plus a
    // sign, the point, six decimals and the NUL. Values are rounded to six decimals, so 0.0000001
    // is stored as "0.000000".
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return storeValue(text);
}

bool pelkXMLNode::setValue(long value)
{
    if (notFound() || !acceptsType({"long", "int"}))
        return false;
    // The number and boolean setters leave jsonTypeSet alone: their texts hold neither "&" nor a
    // backslash and read the same by both sets of rules.
    return storeValue(std::to_string(value));
}

bool pelkXMLNode::setValue(int value)
{
    if (notFound())
        return false;
    // An untyped node passes this check and stores the number itself; the enum name is looked up
    // only when a type is set and is neither "int" nor "long".
    if (!acceptsType({"int", "long"}))
        return typeIsEnum() ? setEnumValue(value) : false;
    return storeValue(std::to_string(value));
}

bool pelkXMLNode::setValue(bool value)
{
    if (notFound() || !acceptsType({"boolean"}))
        return false;
    return storeValue(value ? "true" : "false");
}

// Where a node's value is: its text, or its "value" attribute when the text is empty, or null.
// Callers check notFound() first. They also compare the result with the address of xmlValue to
// learn which of the two they got, so it must stay a pointer to the original and not to a copy.
const pelkQuickString* pelkXMLNode::valueOrValueAttribute()
{
    if (cold()->xmlValue.length > 0)
        return &cold()->xmlValue;
    pelkKeyValuePair* pair = attributeList().find("value");
    return pair ? &pair->value : nullptr;
}

// Copies the text of a number into `buffer` with a closing NUL, for the As... functions that read
// a C string. At most size - 1 bytes are kept. An attribute's text is copied as stored, without
// decoding.
bool pelkXMLNode::numberText(char* buffer, size_t size)
{
    const pelkQuickString* source = valueOrValueAttribute();
    if (!source)
        return false;
    const pelkQuickString* text = source;
    // A node value that starts with a digit, or holds nothing to decode,
    // is read as stored; only an encoded one is decoded first.
    if (source == &cold()->xmlValue && !isDigit(*cold()->xmlValue)
        && needsXMLDecoding(cold()->xmlValue)) {
        // For "-12&foo;" the decode fails, but "-12" is left in decodedText() and is what gets
        // read.
        decodeValue();  // on failure the number in front of the failed place
        text = &decodedText();
    }
    // A failed decode can leave an empty or null text; n is then 0 and the buffer an empty string.
    const size_t n = text->length > 0 ? std::min(static_cast<size_t>(text->length), size - 1) : 0;
    if (n)
        std::memcpy(buffer, text->data, n);
    buffer[n] = 0;
    return true;
}

// Tries the cheapest way first: the cached number, then plain digits read in place, then a decoded
// copy. The type is checked before the cache, so a cached number does not get round the node's
// type.
pelkXMLNode::NumberRead pelkXMLNode::readDouble()
{
    if (notFound() || !acceptsType({"float", "double"}))
        return {0, false};
    if (numberCached)
        return {std::bit_cast<double>(word.slot.numberBits), true};
    if (plainDigits(cold()->xmlValue)) {
        double value = 0;
        if (ReadPlainDecimal(cold()->xmlValue.data, numberEnd(cold()->xmlValue), value)) {
            // Later reads end at the numberCached test until a setter calls forgetNumber().
            // Numbers read by way of numberText below are not cached.
            cacheNumber(value);
            return {value, true};
        }
    }
    char text[numberTextLimit + 1];
    if (!numberText(text, sizeof text))
        return {0, false};
    return {AsDouble(text), true};
}

bool pelkXMLNode::getValue(float& out)
{
    double value = 0;
    const bool ok = getValue(value);
    // `out` is written on failure too.
    out = static_cast<float>(value);
    return ok;
}

bool pelkXMLNode::getValue(long& out)
{
    out = 0;
    char text[128];
    if (notFound() || !acceptsType({"long", "int", "dateTime"}))
        return false;
    // Must come before the number paths: a date such as "2024-01-05" starts with a digit and would
    // be read as 2024.
    if (valueTypeText() == "dateTime") {
        // An exchange date, read as stored.
        const pelkQuickString* source = valueOrValueAttribute();
        if (!source)
            return false;
        out = static_cast<long>(AsTime_tFromUTCDate(source->AsString()));
        return true;
    }
    if (plainDigits(cold()->xmlValue)) {
        long value = 0;
        // from_chars stops at the first byte that does not fit, so "12.5" gives 12. A number too
        // large for a long gives an error and falls through to AsLong.
        if (std::from_chars(cold()->xmlValue.data, numberEnd(cold()->xmlValue), value).ec
            == std::errc()) {
            out = value;
            return true;
        }
    }
    if (!numberText(text, sizeof text))
        return false;
    out = AsLong(text);
    return true;
}

bool pelkXMLNode::getValue(int& out)
{
    out = 0;
    if (notFound())
        return false;
    // Reached with false only by a typed node; when that type is an enum, the stored name is
    // turned into its number.
    if (!acceptsType({"int"}))
        return typeIsEnum() ? getEnumValue(out) : false;
    if (plainDigits(cold()->xmlValue)) {
        long value = 0;
        if (std::from_chars(cold()->xmlValue.data, numberEnd(cold()->xmlValue), value).ec
            == std::errc()) {
            out = static_cast<int>(value);
            return true;
        }
    }
    char text[numberTextLimit + 1];
    if (!numberText(text, sizeof text))
        return false;
    out = AsInt(text);
    return true;
}

bool pelkXMLNode::getValue(bool& out)
{
    out = false;
    if (notFound() || !acceptsType({"boolean"}))
        return false;
    // The result says that the node can be read as a boolean, not that its text was one: with
    // "yes" or no value at all `out` is false and the call still returns true. The comparison is
    // exact, so "True" does not count.
    out = cold()->xmlValue == "true" || getAttribute("value", "") == "true";
    return true;
}

bool pelkXMLNode::getValue(std::string& out, bool force)
{
    out.clear();
    if (notFound())
        return false;
    if (!force && !acceptsType({"string"}))
        return false;
    const pelkQuickString* source = valueOrValueAttribute();
    if (!source)
        return false;
    // An attribute keeps its own form, JSON or XML, which decodeAttribute knows from the pair; the
    // node's flag does not apply to it.
    if (source != &cold()->xmlValue)
        return decodeAttribute(out, "value");
    if (!valueNeedsDecoding()) {
        out.assign(cold()->xmlValue.data, static_cast<size_t>(cold()->xmlValue.length));
        return true;
    }
    return decodeValue(out, *source);
}

std::string pelkXMLNode::getValue()
{
    if (notFound())
        return {};
    if (cold()->xmlValue.length <= 0)
        return getAttribute("value", "");
    if (!valueNeedsDecoding())
        return std::string(cold()->xmlValue.data, static_cast<size_t>(cold()->xmlValue.length));
    std::string out;
    // When the decode fails `out` stays empty, and so does the result.
    decodeValue(out, cold()->xmlValue);
    return out;
}

bool pelkXMLNode::valueNeedsDecoding() const
{
    // Decoding copies every byte but these through unchanged, so a value
    // without them is its own decoded text (most JSON strings, all numbers).
    if (jsonTypeSet)
        return cold()->xmlValue.strchr('\\') != nullptr;
    return needsXMLDecoding(cold()->xmlValue);
}

// Gives a text held in the node's decode buffer, valid until the next decode on this node, which a
// call to getAttribute or another getter can cause. Copy it to keep it. Does not return null.
const char* pelkXMLNode::c_str()
{
    if (notFound())
        return "";
    if (cold()->xmlValue.length <= 0) {
        const std::string text = getAttribute("value", "");
        char* buffer = decodeBuffer(static_cast<int32_t>(text.size()));
        if (!buffer)
            return "";
        // The copy includes the closing NUL, for which decodeBuffer reserved a byte.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        extra()->decodedValue.length = static_cast<int32_t>(text.size());
        return buffer;
    }
    decodeValue();
    // The result of the decode is not asked for: after a failure the text is the part decoded so
    // far.
    return decodedText().data ? decodedText().data : "";
}

bool pelkXMLNode::getEnumValue(int& out)
{
    if (notFound())
        return false;
    const pelkQuickString* source = valueOrValueAttribute();
    std::string name;
    if (!source || !decodeValue(name, *source))
        return false;
    // Stands in for the type name when the node has no Extra, and so no type of its own.
    pelkQuickString none;
    out = pelkSoapEnums::instance()->stringToEnum(
        getXMLDocName(), hasExtra ? extra()->valueType : none, name.c_str());
    // A negative number means the name is not known; `out` holds it even though the call returns
    // false.
    return out >= 0;
}

bool pelkXMLNode::setEnumValue(int value)
{
    if (notFound())
        return false;
    pelkQuickString none;
    const char* name = pelkSoapEnums::instance()->enumToString(
        getXMLDocName(), hasExtra ? extra()->valueType : none, value);
    if (!name || !*name)
        return false;
    // Forced, because the node's type is an enum's name and the check for "string" would refuse
    // it. An unknown number has returned above, leaving the old value in place.
    return setValue(name, true);
}

const char* pelkXMLNode::getXMLDocName() const
{
    return getXMLDoc() ? getXMLDoc()->getDocName() : "";
}

// Gives the stored text itself, still encoded, or null when the node or the attribute is missing.
// It belongs to the attribute, so the caller must not free it.
pelkQuickString* pelkXMLNode::getEncodedAttributeValue(const char* name)
{
    pelkKeyValuePair* pair = notFound() ? nullptr : attributeList().find(name);
    return pair ? &pair->value : nullptr;
}

pelkQuickString* pelkXMLNode::getEncodedAttributeValue(const pelkQuickString& name)
{
    pelkKeyValuePair* pair = notFound() ? nullptr : attributeList().find(name);
    return pair ? &pair->value : nullptr;
}

std::string pelkXMLNode::getAttribute(const char* name, const char* fallback)
{
    std::string out;
    // The fallback serves for a missing node, a missing attribute and one that cannot be decoded
    // alike; a null fallback gives an empty string.
    if (!notFound() && decodeAttribute(out, name))
        return out;
    return fallback ? fallback : "";
}

// Callers check notFound() first. The decode goes through the node's shared buffer and so replaces
// the text an earlier c_str() returned; `out` gets its own copy and stays unchanged on failure.
bool pelkXMLNode::decodeAttribute(std::string& out, const char* name)
{
    pelkKeyValuePair* pair = attributeList().find(name);
    if (!pair)
        return false;
    // A pair keeps the form it was stored in: JSON text from the JSON
    // parser, XML-encoded text otherwise.
    const bool ok =
        pair->valueIsJSON ? decodeJSONRules(pair->value) : decodeXMLRules(pair->value, false);
    if (ok)
        out.assign(decodedText().data, static_cast<size_t>(decodedText().length));
    return ok;
}
