// pelkXMLDoc: the JSON parser.
//
// The JSON parser: a small tokenizer and a recursive descent over the
// document's cursor. Every exchange reply passes through here, so it
// decodes nothing (names and values are slices, escapes kept) and never
// walks a long list: appends use the cached last cell, and "@" members the
// parse's attribute appenders. A text with a length is read in place and
// never written: each text a node keeps is copied to a store the document
// owns, a key met recently only once and a value equal to the last one
// after its key only once, so the document holds its texts and not the
// whole input (whose keys are mostly a few names repeated, as are many
// values: a list item's type, state or start time).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"

namespace {

// Refused deeper than this: no input may exhaust the stack here or in the
// recursive walks that follow. Real replies nest fewer than 20 levels.
constexpr int maxJSONDepth = 512;

inline bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number token may hold.
inline bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+';
}

inline bool isScalar(pelkXMLNode::JSONType kind)
{
    return kind >= pelkXMLNode::jsonString && kind <= pelkXMLNode::jsonReal;
}

// The tokens that leave the token slice as it was.
inline bool isStructural(pelkXMLNode::JSONType kind) { return kind >= pelkXMLNode::jsonObjectOpen; }

// The bytes that end a plain run inside a string: its closing quote, an
// escape, and a colon, which is noted (a key holding one is matched by its
// local part too) and passed.
struct StringStops {
    bool stop[256] = {};
    constexpr StringStops()
    {
        for (unsigned char c : {'"', '\\', ':'})
            stop[c] = true;
    }
};
constexpr StringStops stringStops;

// The first stop in [p, end), or end: a bounds check per four bytes.
inline char* nextStringStop(char* p, const char* end)
{
    const auto stops = [](char c) { return stringStops.stop[static_cast<unsigned char>(c)]; };
    for (; end - p >= 4; p += 4) {
        if (stops(p[0]))
            return p;
        if (stops(p[1]))
            return p + 1;
        if (stops(p[2]))
            return p + 2;
        if (stops(p[3]))
            return p + 3;
    }
    while (p < end && !stops(*p))
        ++p;
    return p;
}

// Stores of texts to parse from this size on are mapped from the system,
// their pages faulted in as the texts are written (see pelkDocPool).
constexpr size_t mapStoreFrom = 1024 * 1024;

// About the pool blocks a parse of [text, end) takes: a node per member
// and per array element but an array's first (a comma or an object's
// opening brace each), and a child array per object or array. Commas and
// brackets inside strings count too: an estimate, with a little to spare,
// so that the pool faults in the pages of a parse's blocks in few steps.
// A long text is estimated from its first part, which costs far less
// than reading it all.
struct BlockEstimate {
    int64_t nodes = 0;
    int64_t childArrays = 0;
};
BlockEstimate estimateBlocks(const char* text, const char* end)
{
    constexpr ptrdiff_t sampled = 64 * 1024;
    const ptrdiff_t length = end - text;
    const char* const stop = length > sampled ? text + sampled : end;
    // Counted in runs short enough for byte counters, which vectorise.
    int64_t commas = 0, objects = 0, arrays = 0;
    while (text < stop) {
        const auto run = std::min<ptrdiff_t>(stop - text, 240);
        uint8_t runCommas = 0, runObjects = 0, runArrays = 0;
        for (ptrdiff_t i = 0; i < run; ++i) {
            runCommas += text[i] == ',';
            runObjects += text[i] == '{';
            runArrays += text[i] == '[';
        }
        commas += runCommas;
        objects += runObjects;
        arrays += runArrays;
        text += run;
    }
    const auto scaled = [length](int64_t n) {
        if (length > sampled)
            n = static_cast<int64_t>(static_cast<double>(n) * static_cast<double>(length)
                                     / sampled);
        return n + n / 32 + 64;
    };
    return {scaled(commas + objects), scaled(objects + arrays)};
}

}  // namespace

// The store a parse of a text with a length copies its kept texts to: as
// long as the text (every kept text is a distinct part of it, or a key or
// value already kept), so a copy never runs out of room.
struct pelkXMLDoc::JSONTexts {
    char* at = nullptr;  // the write cursor
    char* end = nullptr;

    // Keys met recently, by a hash of their bytes: a key equal to one of
    // them takes its bytes in the store instead of a copy of its own.
    struct Key {
        const char* data = nullptr;
        int32_t length = -1;
    };
    static constexpr int keyBits = 8;
    Key keys[1 << keyBits];
    // The last value (not a number) kept after the key in the same slot:
    // an equal one (a member's type, state or start time, repeated in every
    // item of a list) takes those bytes too, at the cost of one compare. A
    // slot's value is reset whenever its key is written, so none is read
    // before a value of this parse is kept in it.
    Key values[1 << keyBits];
    // The value slot of the key kept last (null before the first): the
    // value that follows is most often the member's.
    Key* lastValue = nullptr;

    const char* copy(const char* text, int32_t n)
    {
        char* to = at;
        assert(n <= end - at);
        if (n <= 0)
            return to;
        // Most kept texts are short numbers and names: copied in two words
        // that may overlap, without a call (no byte outside the `n` is read
        // or written).
        if (n >= 8 && n <= 16) {
            store8(to, load8(text));
            store8(to + n - 8, load8(text + n - 8));
        } else if (n >= 4 && n < 8) {
            store4(to, load4(text));
            store4(to + n - 4, load4(text + n - 4));
        } else if (n < 4) {
            to[0] = text[0];
            to[n / 2] = text[n / 2];
            to[n - 1] = text[n - 1];
        } else {
            std::memcpy(to, text, static_cast<size_t>(n));
        }
        at += n;
        return to;
    }
    static void store8(char* p, uint64_t v) { std::memcpy(p, &v, 8); }
    static void store4(char* p, uint32_t v) { std::memcpy(p, &v, 4); }

    static uint32_t hash(const char* text, int32_t n)
    {
        uint32_t h = static_cast<uint32_t>(n);
        if (n >= 4) {
            uint32_t first = 0, last = 0;
            std::memcpy(&first, text, 4);
            std::memcpy(&last, text + n - 4, 4);
            h ^= first ^ ((last << 13) | (last >> 19));
        } else if (n > 0) {
            const auto byte = [text](int32_t i) { return static_cast<unsigned char>(text[i]); };
            h ^= byte(0) << 8 ^ byte(n / 2) << 16 ^ byte(n - 1) << 24;
        }
        return (h * 0x9E3779B1u) >> (32 - keyBits);
    }

    // Keys are short: compared in words, without a call (both sides hold
    // `n` bytes, and no more are read).
    static bool sameKey(const char* a, const char* b, int32_t n)
    {
        if (n >= 8) {
            for (int32_t i = 0; i + 8 < n; i += 8)
                if (load8(a + i) != load8(b + i))
                    return false;
            return load8(a + n - 8) == load8(b + n - 8);
        }
        if (n >= 4)
            return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
        for (int32_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    static uint64_t load8(const char* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static uint32_t load4(const char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    const char* copyKey(const char* text, int32_t n)
    {
        const uint32_t slot = hash(text, n);
        Key& key = keys[slot];
        lastValue = &values[slot];
        if (key.length == n && sameKey(key.data, text, n))
            return key.data;
        key.data = copy(text, n);
        key.length = n;
        lastValue->length = -1;
        return key.data;
    }

    // A value other than a number: the bytes of the last one kept after the same key
    // (or one sharing its slot) when equal, else a copy, which that slot
    // remembers. The bytes of a store are never written once kept, so
    // nodes may share them as they share keys.
    const char* copyValue(const char* text, int32_t n)
    {
        Key* value = lastValue;
        if (!value)
            return copy(text, n);
        if (value->length == n && sameKey(value->data, text, n))
            return value->data;
        value->data = copy(text, n);
        value->length = n;
        return value->data;
    }
};

bool pelkXMLDoc::loadJSONSource(const char* text, long length, JSONTexts& texts)
{
    if (length <= 0 || !text)
        return loadSource(text, length);
    const auto* nul = static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(length)));
    // The text ends at its first NUL, as a copy of it would.
    const size_t scanned = nul ? static_cast<size_t>(nul - text) : static_cast<size_t>(length);
    const size_t bytes = scanned + 1;
    const bool mapped = bytes >= mapStoreFrom;
    auto* store =
        static_cast<char*>(mapped ? pelkDocPool::mapText(bytes, false) : std::malloc(bytes));
    if (!store) {
        setErrorNoPosition(NO_MEMORY, "Malloc failed");
        return false;
    }
    source = store;
    ownsSource = true;
    sourceMapped = mapped;
    // Read in place, never written.
    scanBegin = cursor = const_cast<char*>(text);
    sourceEnd = scanBegin + scanned;
    texts.at = store;
    texts.end = store + scanned;
    jsonTexts = &texts;
    return scanned > 0;
}

void pelkXMLDoc::endJSONSource(JSONTexts& texts)
{
    if (jsonTexts != &texts)
        return;
    *texts.at = 0;  // the room's last byte at most
    if (sourceMapped) {
        pelkDocPool::trimText(source, static_cast<size_t>(texts.at - source) + 1);
        // A large parse's nodes end somewhere in a region of the pool:
        // the rest of its huge page holds nothing yet.
        pelkDocPool::giveBackUntakenSlabs();
    }
    cursor = sourceEnd = texts.at;
    scanBegin = nullptr;
    jsonTexts = nullptr;
    blocks.expect(0);
    pelkDocPool::expect(pelkDocPool::smallBlocks, 0);
    // No slice into the caller's text stays.
    tokenName.clear();
    tokenValue.clear();
}

// Rebases `text`, a slice of the scanned text, onto the document's copy
// of it (none when the scanned text is the source).
inline void pelkXMLDoc::keepText(pelkQuickString& text)
{
    if (jsonTexts)
        text.borrow(jsonTexts->copy(text.data, text.length), text.length);
}

inline void pelkXMLDoc::keepKey(pelkQuickString& key)
{
    if (jsonTexts)
        key.borrow(jsonTexts->copyKey(key.data, key.length), key.length);
}

inline void pelkXMLDoc::keepValue(pelkQuickString& value)
{
    if (jsonTexts)
        value.borrow(jsonTexts->copyValue(value.data, value.length), value.length);
}

bool pelkXMLDoc::parseJSONFromCString(const char* text, long length)
{
    clear();
    errorLine = errorColumn = errorOffset = 0;
    JSONTexts texts;
    struct End {
        pelkXMLDoc& doc;
        JSONTexts& texts;
        ~End() { doc.endJSONSource(texts); }
    } end{*this, texts};
    if (!loadJSONSource(text, length, texts))
        return false;
    const BlockEstimate estimate = estimateBlocks(cursor, sourceEnd);
    blocks.expect(estimate.nodes);
    pelkDocPool::expect(pelkDocPool::smallBlocks, estimate.childArrays);
    while (cursor < sourceEnd && isJSONSpace(*cursor))
        ++cursor;
    lastErrorCode = OK;
    if (cursor < sourceEnd && *cursor == '{') {
        ++cursor;
    } else if (cursor >= sourceEnd || *cursor != '[') {
        setErrorNoPosition(PARSE_JSON_MALFORMED, "JSON malformed");
        return false;
    }
    static const char rootName[] = "root";
    pelkXMLNode* root = createNode(pelkQuickString(rootName, false));
    if (!root) {
        setErrorNoPosition(NO_MEMORY, "Malloc failed");
        return false;
    }
    setRootNode(root);
    tokenizerState = stateBetweenTags;
    lastErrorCode = OK;
    errorDesc.clear();
    const bool parsed = parseJSON(root, 1) == OK;
    mergeWideAttributes();
    endJSONSource(texts);
    if (!parsed)
        std::printf("%s\n", getErrorDescVerbose().c_str());
    return parsed;
}

pelkXMLNode::JSONType pelkXMLDoc::getJSONToken()
{
    while (cursor < sourceEnd && isJSONSpace(*cursor))
        ++cursor;
    if (cursor >= sourceEnd)
        return jsonToken = pelkXMLNode::jsonEnd;
    switch (*cursor) {
    case '{': ++cursor; return jsonToken = pelkXMLNode::jsonObjectOpen;
    case '}': ++cursor; return jsonToken = pelkXMLNode::jsonObjectClose;
    case '[': ++cursor; return jsonToken = pelkXMLNode::jsonArrayOpen;
    case ']': ++cursor; return jsonToken = pelkXMLNode::jsonArrayClose;
    case ',': ++cursor; return jsonToken = pelkXMLNode::jsonComma;
    case '"': return jsonToken = readString();
    default: break;
    }
    const size_t left = static_cast<size_t>(sourceEnd - cursor);
    auto word = [&](const char* literal, size_t n, pelkXMLNode::JSONType kind) {
        if (left < n || std::memcmp(cursor, literal, n) != 0)
            return false;
        tokenName.borrow(cursor, static_cast<int32_t>(n));
        cursor += n;
        while (cursor < sourceEnd && isJSONSpace(*cursor))
            ++cursor;
        jsonToken = kind;
        return true;
    };
    // Numbers are most tokens here: try a word only where one can start.
    switch (*cursor) {
    case 'n':
        if (word("null", 4, pelkXMLNode::jsonNull))
            return jsonToken;
        break;
    case 't':
        if (word("true", 4, pelkXMLNode::jsonBoolean))
            return jsonToken;
        break;
    case 'f':
        if (word("false", 5, pelkXMLNode::jsonBoolean))
            return jsonToken;
        break;
    default: break;
    }

    // Most numbers are short plain decimals: read here, while their bytes
    // are at hand, and cached on their node by the parse, so a first read
    // costs what a later one does. Any other form is only scanned, and read
    // on demand.
    char* start = cursor;
    const bool negative = *start == '-';
    bool point = false;
    if (const char* stop = ReadShortDecimal(start + negative, sourceEnd, tokenNumber, point);
        stop && (stop >= sourceEnd || !isNumberByte(*stop))) {
        tokenNumberRead = true;
        if (negative)
            tokenNumber = -tokenNumber;
        cursor = const_cast<char*>(stop);
        tokenName.borrow(start, static_cast<int32_t>(cursor - start));
        return jsonToken = point ? pelkXMLNode::jsonReal : pelkXMLNode::jsonInteger;
    }
    tokenNumberRead = false;
    pelkXMLNode::JSONType kind = pelkXMLNode::jsonUnknown;
    for (; cursor < sourceEnd; ++cursor) {
        const char c = *cursor;
        if ((c >= '0' && c <= '9') || c == '-') {
            if (kind == pelkXMLNode::jsonUnknown)
                kind = pelkXMLNode::jsonInteger;
        } else if (c == '.' || c == 'e' || c == 'E') {
            kind = pelkXMLNode::jsonReal;
        } else if (c == '+' && cursor > start && (cursor[-1] == 'e' || cursor[-1] == 'E')) {
            // An exponent's sign ("1e+300", as the exchange echoes huge
            // stakes); a leading plus is no JSON number.
        } else {
            break;
        }
    }
    tokenName.borrow(start, static_cast<int32_t>(cursor - start));
    return jsonToken = kind;
}

// At an opening quote: the string up to its closing quote, escapes kept;
// a colon right after makes it a key. Notes in tokenNameHasColon whether
// the string holds a colon.
pelkXMLNode::JSONType pelkXMLDoc::readString()
{
    pelkXMLNode::JSONType kind = pelkXMLNode::jsonString;
    char* start = ++cursor;
    char* p = start;
    bool colon = false;
    for (;;) {
        // Jump to the next stop; all are rare in names and values, so most
        // strings take one pass.
        p = nextStringStop(p, sourceEnd);
        if (p >= sourceEnd) {
            // Unterminated: an empty slice at the end of the text.
            cursor = sourceEnd;
            tokenName.borrow(sourceEnd, 0);
            tokenNameHasColon = false;
            return kind;
        }
        if (*p == '"')
            break;
        if (*p == ':') {
            colon = true;
            ++p;
            continue;
        }
        kind = pelkXMLNode::jsonEscapedString;
        if (p + 1 < sourceEnd && p[1] == ':')
            colon = true;
        p += (p + 1 < sourceEnd) ? 2 : 1;  // a final backslash stays inside
    }
    tokenName.borrow(start, static_cast<int32_t>(p - start));
    tokenNameHasColon = colon;
    cursor = p + 1;
    if (cursor < sourceEnd && *cursor == ':') {
        ++cursor;
        return pelkXMLNode::jsonKey;
    }
    return kind;
}

// Inline: the parse makes one node per member.
inline pelkXMLNode* pelkXMLDoc::newJSONNode(const pelkQuickString& name, bool nameHasColon,
                                            pelkXMLNode* parent)
{
    pelkXMLNode* node = createScannedNode(name, nameHasColon);
    if (!node || (parent && !parent->appendParsedChild(node))) [[unlikely]] {
        setError(NO_MEMORY, "Malloc failed");
        return nullptr;
    }
    return node;
}

pelkXMLDoc::errorCode pelkXMLDoc::parseJSON(pelkXMLNode* parent, int depth)
{
    pelkXMLNode* current = nullptr;  // the node of the last key read here
    while (cursor < sourceEnd) {
        // A comma right after a value only separates it from the next
        // member: passed here, as its token would be (nothing reads
        // jsonToken before the next one is read).
        if (*cursor == ',' && ++cursor == sourceEnd)
            break;
        const pelkXMLNode::JSONType token = getJSONToken();
        if (isScalar(token)) {
            if (!current) {
                if (!parent->arrayElement || !parent->children().empty())
                    return setError(PARSE_JSON_MALFORMED, "Value not named");
                // The first element of an array: the array's own node
                // takes it; later elements get nodes of the same name.
                current = parent;
                parent = parent->cold()->parentNode;
            }
            // A node that already holds an element (also the node of an
            // inner array that is opened again) gets a sibling instead of
            // losing its value.
            if (current->arrayElement && current->modified) {
                current = newJSONNode(current->cold()->nodeName, current->nameHasColon, parent);
                if (!current)
                    return lastErrorCode;
                current->arrayElement = true;
            } else if (current->modified) {
                return setError(PARSE_JSON_MALFORMED, "Element already has a value");
            }
            // Strings, nulls and booleans often repeat after their key;
            // numbers seldom do (prices, sizes, ids), so they are not compared.
            if (token <= pelkXMLNode::jsonBoolean)
                keepValue(tokenName);
            else
                keepText(tokenName);
            current->cold()->xmlValue.borrow(tokenName.data, tokenName.length);
            current->jsonTypeSet = true;
            current->jsonType = token;
            if (token >= pelkXMLNode::jsonInteger && tokenNumberRead)
                current->cacheNumber(tokenNumber);
            current->markParsedModified(parent);
            continue;
        }
        switch (token) {
        case pelkXMLNode::jsonKey:
            if (*tokenName == '@') {
                keepKey(tokenName);
                tokenValue.borrow(tokenName.data + 1, tokenName.length - 1);
                // No value (a bracket or a comma): the key's slice stays,
                // kept already.
                if (!isStructural(getJSONToken()))
                    keepText(tokenName);
                if (!addParsedAttribute(parent, tokenValue, tokenName, true))
                    return setError(NO_MEMORY, "Malloc failed");
            } else if (tokenName.length == 5 && std::memcmp(tokenName.data, "#text", 5) == 0) {
                if (parent->cold()->xmlValue.data)
                    return setError(PARSE_JSON_MALFORMED, "Element already has a value");
                const pelkXMLNode::JSONType kind = getJSONToken();
                keepText(tokenName);  // also the key's own slice, when no value came
                parent->cold()->xmlValue.borrow(tokenName.data, tokenName.length);
                parent->forgetNumber();
                parent->jsonTypeSet = true;
                parent->jsonType = kind;
            } else {
                keepKey(tokenName);
                current = newJSONNode(tokenName, tokenNameHasColon, parent);
                if (!current)
                    return lastErrorCode;
            }
            break;
        case pelkXMLNode::jsonComma: break;
        case pelkXMLNode::jsonObjectClose:
        case pelkXMLNode::jsonArrayClose:
        case pelkXMLNode::jsonEnd: return OK;
        case pelkXMLNode::jsonObjectOpen: {
            pelkXMLNode* into = current ? current : parent;
            if (current) {
                current->jsonTypeSet = true;
                current->jsonType = pelkXMLNode::jsonObject;
            } else if (parent->arrayElement && !parent->children().empty()) {
                // A later object element of an array: a sibling of the
                // array's node, of the same name.
                into = newJSONNode(parent->cold()->nodeName, parent->nameHasColon,
                                   parent->cold()->parentNode);
                if (!into)
                    return lastErrorCode;
                into->arrayElement = true;
            }
            if (depth >= maxJSONDepth) {
                --cursor;
                return setError(PARSE_JSON_MALFORMED, "Nesting too deep");
            }
            if (const errorCode result = parseJSON(into, depth + 1); result != OK)
                return result;
            break;
        }
        case pelkXMLNode::jsonArrayOpen: {
            if (!current) {
                static const char anonName[] = "anon";
                current = newJSONNode(pelkQuickString(anonName, false), false, parent);
                if (!current)
                    return lastErrorCode;
            }
            current->arrayElement = true;
            if (depth >= maxJSONDepth) {
                --cursor;
                return setError(PARSE_JSON_MALFORMED, "Nesting too deep");
            }
            if (const errorCode result = parseJSON(current, depth + 1); result != OK)
                return result;
            break;
        }
        default: return setError(PARSE_JSON_MALFORMED, "JSON Malformed");
        }
    }
    return OK;
}
