// pelkXMLDoc: the XML parser.
//
// The XML parser: a tokenizer that reports one sequence at a time (open
// tag, attribute, value, close tag, comment) and a builder that turns them
// into nodes. Like the JSON parser it copies nothing: names, attributes and
// values are slices of the source, entity references and CDATA sections
// stay undecoded. It reads the plain XML that the system writes: elements,
// quoted attributes, text values, comments, one leading declaration,
// DOCTYPE and CDATA; text after a child element is rejected.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/files.h"

namespace {

// Deeper elements are refused, so no input can exhaust the stack of the
// recursive walks that follow.
constexpr int maxXMLDepth = 512;

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool startsWith(const char* text, const char* literal)
{
    return std::strncmp(text, literal, std::strlen(literal)) == 0;
}

// What a byte is to the name scanner, in one look-up: most bytes of a
// name are plain, a colon too (but noted). A name ends at a blank, line
// feed, tab, "/" or ">" (not at a carriage return); "<", quotes, "&" and
// (unless allowed) "=" are invalid in it.
enum NameByte : unsigned char {
    namePlain,
    nameColon,
    nameEnd,
    nameDelimiter,
    nameEquals,
    nameInvalid
};

struct NameTable {
    NameByte of[256] = {};
    constexpr NameTable()
    {
        of[static_cast<unsigned char>(':')] = nameColon;
        of[0] = nameEnd;
        for (unsigned char c : {' ', '\n', '\t', '/', '>'})
            of[c] = nameDelimiter;
        of[static_cast<unsigned char>('=')] = nameEquals;
        for (unsigned char c : {'<', '"', '\'', '&'})
            of[c] = nameInvalid;
    }
};
constexpr NameTable nameBytes;

// A name scan: getNameFromCString's result, and whether the name holds a
// colon.
struct NameScan {
    int result;
    bool colon;
};

[[gnu::always_inline]] inline NameScan scanName(pelkQuickString& name, const char* text,
                                                bool allowEquals)
{
    bool colon = false;
    const char* p = text;
    for (;; ++p) {
        const NameByte kind = nameBytes.of[static_cast<unsigned char>(*p)];
        if (kind == namePlain)
            continue;
        if (kind == nameColon) {
            colon = true;
            continue;
        }
        if (kind == nameDelimiter || (allowEquals && kind == nameEquals))
            break;
        // The end of the text, an invalid byte, or "=" where it is.
        return {-static_cast<int>(p - text), colon};
    }
    const int length = static_cast<int>(p - text);
    if (length == 0)
        return {0, colon};
    name.borrow(text, length);
    return {length, colon};
}

// Scans a name at `text` (NUL-terminated): its length, or 0 or minus the
// characters scanned when it is empty, holds an invalid character or meets
// the end of the text.
[[gnu::always_inline]] inline int getNameFromCString(pelkQuickString& name, const char* text,
                                                     bool allowEquals)
{
    return scanName(name, text, allowEquals).result;
}

// The bytes that end a run of plain text in a value: the end of the text,
// "<", ">" and "&".
struct TextStops {
    bool at[256] = {};
    constexpr TextStops()
    {
        for (unsigned char c : {'\0', '<', '>', '&'})
            at[c] = true;
    }
};
constexpr TextStops textStops;

// The first byte at or after `p` that ends a run of plain text.
inline char* skipPlainText(char* p)
{
    while (!textStops.at[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// The bytes that end a run of plain text in a quoted attribute value:
// the end of the text, "<", "&" and either quote.
struct AttributeStops {
    bool at[256] = {};
    constexpr AttributeStops()
    {
        for (unsigned char c : {'\0', '<', '&', '"', '\''})
            at[c] = true;
    }
};
constexpr AttributeStops attributeStops;

inline const char* skipAttributeText(const char* p)
{
    while (!attributeStops.at[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// The `n` bytes at `a` and `b` are the same. Names are mostly a few
// bytes: words read inside both, the last one overlapping the one before,
// cost less than a call of memcmp.
inline bool sameBytes(const char* a, const char* b, int32_t n)
{
    auto differ = [a, b]<typename Word>(Word, int32_t at) {
        Word x;
        Word y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x != y;
    };
    if (n >= 8) {
        for (int32_t at = 0; at < n - 8; at += 8)
            if (differ(uint64_t{}, at))
                return false;
        return !differ(uint64_t{}, n - 8);
    }
    if (n >= 4)
        return !differ(uint32_t{}, 0) && !differ(uint32_t{}, n - 4);
    for (int32_t at = 0; at < n; ++at)
        if (a[at] != b[at])
            return false;
    return true;
}

// Two names, both read by the name scanner (so neither is empty), hold
// the same bytes.
inline bool sameName(const pelkQuickString& a, const pelkQuickString& b)
{
    return a.length == b.length && sameBytes(a.data, b.data, a.length);
}

// The end of an entity reference that starts at `amp` ("&"): the ";", or
// the place where the scan stopped (end of text, "&", "<" or a quote).
const char* referenceEnd(const char* amp)
{
    const char* q = amp + 1;
    while (*q && *q != ';' && *q != '&' && *q != '<' && *q != '\'' && *q != '"')
        ++q;
    return q;
}

// Steps `p` over the reference at it; false, with `p` at the place the
// scan stopped, when the reference has no ";".
bool skipReference(char*& p)
{
    char* end = const_cast<char*>(referenceEnd(p));
    const bool closed = *end == ';';
    p = closed ? end + 1 : end;
    return closed;
}

}  // namespace

pelkXMLDoc::pelkXMLDoc(const char* text)
    : pelkXMLDoc()
{
    *this = text;
}

bool pelkXMLDoc::operator=(const char* text)
{
    const long length = (copyOnAssignment && text) ? static_cast<long>(std::strlen(text)) : 0;
    return parseXMLFromCString(text, length);
}

bool pelkXMLDoc::operator=(const std::string& text)
{
    return parseXMLFromCString(text.c_str(), copyOnAssignment ? static_cast<long>(text.size()) : 0);
}

bool pelkXMLDoc::parseXMLFromCString(const void* text, long length)
{
    const auto* chars = static_cast<const char*>(text);
    if (chars && length >= 0 && (length > 0 || *chars) && *chars == '{')
        return parseJSONFromCString(chars, length);
    clear();
    if (!loadSource(chars, length))
        return false;
    return parseXMLSource(true);
}

bool pelkXMLDoc::parseXMLFromFile(const char* path)
{
    clear();
    char* text = pelkReadFile(path);
    if (!text) {
        setErrorNoPosition(NO_MEMORY, "Either file does not exist or malloc() failed");
        return false;
    }
    source = cursor = text;
    ownsSource = true;
    sourceEnd = text + std::strlen(text);
    if (sourceEnd == source)
        return false;
    return parseXMLSource(false);
}

bool pelkXMLDoc::parseXMLSource(bool skipLeadingComment)
{
    skipWhitespace();
    lastErrorCode = OK;
    if (cursor >= sourceEnd)
        return false;  // all blank: nothing to report
    if (skipLeadingComment && atText("<!--")) {
        char* close = findText(cursor + 4, "-->");
        if (!close) {
            setError(PARSE_COMMENT_ERROR, "Comment closing sequence is missing");
            return false;
        }
        cursor = close + 3;
        skipWhitespace();
    }
    if (cursor >= sourceEnd || *cursor != '<') {
        setError(PARSE_OPEN_TAG_EXPECTED, "Open Tag not found");
        return false;
    }
    if (cursor[1] == '?') {
        char* close = findText(cursor + 2, "?>");
        if (!close) {
            setError(PARSE_OPEN_TAG_EXPECTED, "Open Tag not found");
            return false;
        }
        cursor = close + 2;
    }
    const bool parsed = parseDoc() == OK;
    mergeWideAttributes();
    return parsed;
}

[[gnu::always_inline]] inline void pelkXMLDoc::skipWhitespace()
{
    while (cursor < sourceEnd && isSpace(*cursor))
        ++cursor;
}

bool pelkXMLDoc::atText(const char* literal) const
{
    const size_t n = std::strlen(literal);
    return static_cast<size_t>(sourceEnd - cursor) >= n && std::memcmp(cursor, literal, n) == 0;
}

char* pelkXMLDoc::findText(const char* from, const char* literal) const
{
    if (from >= sourceEnd)
        return nullptr;
    return static_cast<char*>(
        memmem(from, static_cast<size_t>(sourceEnd - from), literal, std::strlen(literal)));
}

[[gnu::always_inline]] inline bool pelkXMLDoc::getName(bool allowEquals)
{
    const NameScan scan = scanName(tokenName, cursor, allowEquals);
    cursor += scan.result < 0 ? -scan.result : scan.result;
    tokenNameHasColon = scan.colon;
    return scan.result > 0;
}

[[gnu::always_inline]] inline bool pelkXMLDoc::getValue()
{
    valueHasEscapes = false;
    char* p = cursor;
    for (;;) {
        p = skipPlainText(p);
        const char c = *p;
        if (c == '<') {
            if (p[1] != '!' || !startsWith(p, "<![CDATA["))
                break;
            const char* close = std::strstr(p + 9, "]]>");
            if (!close) {
                cursor = p;
                return false;
            }
            valueHasEscapes = true;
            p = const_cast<char*>(close) + 3;
        } else if (c == '&') {
            valueHasEscapes = true;
            if (!skipReference(p)) {
                cursor = p;
                return false;
            }
        } else {  // the end of the text, or ">"
            cursor = p;
            return false;
        }
    }
    tokenName.borrow(cursor, static_cast<int32_t>(p - cursor));
    cursor = p;
    return true;
}

int pelkXMLDoc::skipAttrChar(const char* text)
{
    if (*text != '&')
        return 1;
    const char* end = referenceEnd(text);
    if (*end != ';')
        return -static_cast<int>(end - text);
    return static_cast<int>(end - text) + 1;
}

int pelkXMLDoc::getAttributeFromCString(pelkQuickString& name, pelkQuickString& value,
                                        const char* text, bool strict)
{
    if (!text)
        return 0;
    const int scanned = getNameFromCString(name, text, true);
    if (scanned <= 0)
        return scanned;
    const char* p = text + scanned;
    while (isSpace(*p))
        ++p;
    if (*p != '=')
        return -static_cast<int>(p - text);
    ++p;
    char quote = 0;
    if (*p == '"' || *p == '\'')
        quote = *p++;
    const char* start = p;
    if ((quote && *p == quote) || (!quote && *p == 0)) {
        value.borrow(start, 0);
        return static_cast<int>(p - text) + (quote ? 1 : 0);
    }
    while (!quote) {  // runs to the end of the text or a "<": refused
        if (*p == 0 || *p == '<')
            return -static_cast<int>(p - text);
        const int step = skipAttrChar(p);
        if (step <= 0)
            return 0;
        p += step;
    }
    for (;;) {
        p = skipAttributeText(p);
        if (*p == quote)
            break;
        if (*p == 0 || *p == '<')
            return -static_cast<int>(p - text);
        const int step = skipAttrChar(p);  // the other quote, or a reference
        if (step <= 0)
            return 0;
        p += step;
    }
    value.borrow(start, static_cast<int32_t>(p - start));
    ++p;
    if (strict && (isSpace(*p) || *p == '/' || *p == '>'))
        return -static_cast<int>(p - text);
    return static_cast<int>(p - text);
}

bool pelkXMLDoc::getAttribute()
{
    const int result = getAttributeFromCString(tokenName, tokenValue, cursor, false);
    cursor += result < 0 ? -result : result;
    return result > 0;
}

pelkXMLDoc::sequence pelkXMLDoc::sequenceError(errorCode code, const char* text)
{
    setError(code, text);
    return seqError;
}

// The tokenizer's common path: the open tag's ">" and the tag that mostly
// follows it are read in one call; attributes and declarations have
// functions of their own. The functions of the common path are forced
// inline (here and in the scanners it calls), so parseDoc runs the
// tokenizer without a call per sequence: the calls took a fifth of the
// parse.
[[gnu::always_inline]] inline pelkXMLDoc::sequence pelkXMLDoc::getNextSequence()
{
    skipWhitespace();
    if (cursor >= sourceEnd)
        return seqEndOfText;
    if (tokenizerState == stateInTag) {
        if (*cursor != '>')
            return inTagSequence();
        tokenizerState = stateInContent;
        ++cursor;
        skipWhitespace();
        if (cursor >= sourceEnd)
            return seqEndOfText;
        if (*cursor != '<' || atText("<![CDATA["))
            return valueSequence();
    }
    if (cursor[0] == '<' && cursor[1] == '/')
        return closeTagSequence();
    if (*cursor != '<')
        return sequenceError(PARSE_OPEN_TAG_EXPECTED, "Open Tag Expected");
    tagStart = cursor++;
    if (*cursor == '!' && (atText("!--") || atText("!DOCTYPE")))
        return declarationSequence();
    tokenizerState = stateInTag;
    if (!getName(false))
        return sequenceError(PARSE_OPEN_TAG_EXPECTED, "Open tag name is invalid");
    return seqOpenTag;
}

// Inside an open tag, before anything but its ">": "/>", or an attribute.
pelkXMLDoc::sequence pelkXMLDoc::inTagSequence()
{
    if (cursor[0] == '/' && cursor[1] == '>') {
        cursor += 2;
        tokenizerState = stateBetweenTags;
        return seqEmptyTagEnd;
    }
    if (*cursor == '<' || *cursor == '"' || *cursor == '\'' || *cursor == '/')
        return sequenceError(PARSE_OPEN_TAG_EXPECTED, "Open Tag contains invalid character");
    if (!getAttribute())
        return sequenceError(PARSE_ATTRIBUTE_EXPECTED, "Unable to parse attribute");
    return seqAttribute;
}

// After the ">" of an open tag and its white space: a value (a CDATA
// section counts as one).
[[gnu::always_inline]] inline pelkXMLDoc::sequence pelkXMLDoc::valueSequence()
{
    const bool cdata = *cursor == '<';
    if (!getValue())
        return sequenceError(PARSE_VALUE_EXPECTED, cdata ? "CDATA closing sequence not found"
                                                         : "Element value not formed properly");
    return valueHasEscapes ? seqEncodedValue : seqValue;
}

// At "</".
[[gnu::always_inline]] inline pelkXMLDoc::sequence pelkXMLDoc::closeTagSequence()
{
    tokenizerState = stateBetweenTags;
    cursor += 2;
    if (!getCloseName())
        return sequenceError(PARSE_CLOSE_TAG_MALFORMED, "Close tag name is missing");
    skipWhitespace();
    if (cursor >= sourceEnd || *cursor != '>')
        return sequenceError(PARSE_CLOSE_TAG_MALFORMED, "Close tag name is missing");
    ++cursor;
    return seqCloseTag;
}

[[gnu::always_inline]] inline bool pelkXMLDoc::getCloseName()
{
    if (closingName) {
        const int32_t n = closingName->length;
        if (sourceEnd - cursor > n && sameBytes(cursor, closingName->data, n)
            && nameBytes.of[static_cast<unsigned char>(cursor[n])] == nameDelimiter) {
            tokenName.borrow(cursor, n);
            cursor += n;
            closeNameMatched = true;
            return true;
        }
    }
    closeNameMatched = false;
    return getName(false);
}

// Just after the "<" of "<!--" or "<!DOCTYPE".
pelkXMLDoc::sequence pelkXMLDoc::declarationSequence()
{
    if (atText("!--")) {
        char* close = findText(cursor, "-->");
        if (!close)
            return sequenceError(PARSE_COMMENT_ERROR, "Comment closing sequence is missing");
        cursor = close + 3;
        tokenName.borrow(tagStart, static_cast<int32_t>(cursor - tagStart));
        return seqComment;
    }
    const char* mark = std::strpbrk(cursor, "[>");
    char* end = nullptr;
    if (mark && *mark == '[')
        end = findText(tagStart, "]>");
    else if (mark)
        end = const_cast<char*>(mark);
    const char* close = end ? std::strchr(end, '>') : nullptr;
    if (!close)
        return sequenceError(PARSE_DOCTYPE_MALFORMED, "DOCTYPE closing sequence is missing");
    cursor = const_cast<char*>(close) + 1;
    tokenName.borrow(tagStart, static_cast<int32_t>(cursor - tagStart));
    return seqDoctype;
}

// xsi:type="prefix:local" declares the node's value type: "xsd:" types
// by their local name, other types as "=" and the name unless it is short
// or an enumeration.
void pelkXMLDoc::takeValueType(pelkXMLNode* node)
{
    const pelkQuickString& value = tokenValue;
    const char* colon = value.strchr(':');
    const char* local = colon ? colon + 1 : value.data;
    const int32_t localLength = static_cast<int32_t>(value.data + value.length - local);
    pelkQuickString part;
    part.borrow(local, localLength);
    const bool schemaType = value.compare("xsd:", 4, true) == 0;
    const bool enumeration =
        localLength >= 4 && std::memcmp(local + localLength - 4, "Enum", 4) == 0;
    pelkXMLNode::Extra& extra = node->more();
    if (!schemaType && localLength >= 4 && !enumeration) {
        extra.valueType.strdup("=", 1);
        extra.valueType += part;
    } else {
        extra.valueType = part;
    }
}

bool pelkXMLDoc::keepTextStart(pelkXMLNode* node)
{
    pelkXMLNode::Extra* record = node->tryMore();
    if (record)
        record->xmlText.borrow(tagStart, 0);
    return record != nullptr;
}

[[gnu::always_inline]] inline void pelkXMLDoc::endElementText(pelkXMLNode* node)
{
    pelkXMLNode::Extra* record = node->extraRecord();
    if (record && record->xmlText.data)
        record->xmlText.length = static_cast<int32_t>(cursor - record->xmlText.data);
    else
        node->setTextSpan(cursor - (node->cold()->nodeName.data - 1));
}

pelkXMLDoc::errorCode pelkXMLDoc::parseDoc()
{
    tokenizerState = stateBetweenTags;
    lastErrorCode = OK;
    errorDesc.clear();
    pelkXMLNode* current = nullptr;
    // closingName names a node that a later edit may free: it is kept for
    // the parse only.
    closingName = nullptr;
    struct Forget {
        const pelkQuickString*& name;
        ~Forget() { name = nullptr; }
    } forgetAtEnd{closingName};
    int depth = 0;
    auto unexpectedClose = [&]() {
        std::string text = "Unexpected close tag for element '" + tokenName.AsString();
        if (!current)
            return setError(PARSE_UNEXPECTED_CLOSE_TAG,
                            text + "' without corresponding open tag node");
        return setError(PARSE_UNEXPECTED_CLOSE_TAG,
                        text + "' within node '" + current->cold()->nodeName.AsString() + "'");
    };
    // Most elements of a reply hold a plain text and close at once
    // ("<price>1.5</price>"): the text and the close tag are read here as
    // the value and close-tag sequences would read them (same slices, same
    // tokenizer state after), without a tokenizer round for each. Anything
    // else (white space, a reference, CDATA, another name, a blank before
    // the ">") is left to the tokenizer; nothing is changed before it is.
    auto closePlainLeaf = [&]() {
        char* const gt = cursor;
        if (*gt != '>' || isSpace(gt[1]) || textStops.at[static_cast<unsigned char>(gt[1])])
            return;
        char* const lt = skipPlainText(gt + 2);
        const pelkQuickString& name = current->cold()->nodeName;
        const int32_t n = name.length;
        char* const closeName = lt + 2;
        if (*lt != '<' || lt[1] != '/' || sourceEnd - closeName <= n
            || !sameBytes(closeName, name.data, n) || closeName[n] != '>')
            return;
        current->cold()->xmlValue.borrow(gt + 1, static_cast<int32_t>(lt - (gt + 1)));
        tokenName.borrow(closeName, n);
        closeNameMatched = true;
        valueHasEscapes = false;
        tokenizerState = stateBetweenTags;
        cursor = closeName + n + 1;
        endElementText(current);
        current = current->cold()->parentNode;
        closingName = current ? &current->cold()->nodeName : nullptr;
        --depth;
    };
    while (cursor < sourceEnd) {
        switch (getNextSequence()) {
        case seqOpenTag: {
            if (depth >= maxXMLDepth) {
                cursor = tagStart;
                return setError(PARSE_OPEN_TAG_EXPECTED, "Nesting too deep");
            }
            pelkXMLNode* node = createScannedNode(tokenName, tokenNameHasColon);
            if (!node || (current && !current->appendParsedElement(node)))
                return setError(NO_MEMORY, "Unable to allocate memory for node");
            node->modified = true;
            // The element's text starts at the "<" before its name: a span
            // set at its close. A name elsewhere keeps the start aside.
            if (node->cold()->nodeName.data != tagStart + 1 && !keepTextStart(node))
                return setError(NO_MEMORY, "Unable to allocate memory for node");
            if (!current)
                setRootNode(node);
            current = node;
            closingName = &node->cold()->nodeName;
            ++depth;
            closePlainLeaf();
            break;
        }
        case seqCloseTag:
            // closingName is current's name.
            if (!current || (!closeNameMatched && !sameName(tokenName, current->cold()->nodeName)))
                return unexpectedClose();
            [[fallthrough]];
        case seqEmptyTagEnd:
            if (!current)
                return unexpectedClose();
            endElementText(current);
            current = current->cold()->parentNode;
            closingName = current ? &current->cold()->nodeName : nullptr;
            --depth;
            break;
        case seqAttribute:
            if (!current)
                return setError(PARSE_OPEN_TAG_EXPECTED,
                                "Attribute found where Open Tag was expected");
            if (!addParsedAttribute(current, tokenName, tokenValue, false))
                return setError(NO_MEMORY, "Unable to allocate memory for attribute");
            if (tokenName.length >= 8 && std::memcmp(tokenName.data, "xsi:type", 8) == 0)
                takeValueType(current);
            break;
        case seqValue:
            if (!current)
                return setError(PARSE_OPEN_TAG_EXPECTED, "Open Tag not found");
            current->cold()->xmlValue.borrow(tokenName.data, tokenName.length);
            break;
        case seqEncodedValue:
            if (!current)
                return setError(PARSE_OPEN_TAG_EXPECTED, "CDATA found where Open Tag was expected");
            current->cold()->xmlValue.borrow(tokenName.data, tokenName.length);
            current->valueIsEncoded = true;
            break;
        case seqComment:
        case seqDoctype: break;
        case seqEndOfText: return OK;
        case seqError: return lastErrorCode;
        }
    }
    return OK;
}

bool pelkXMLDoc::setCursor(long offset)
{
    if (!source || offset < 0 || offset > sourceEnd - source)
        return false;
    cursor = source + offset;
    return true;
}

bool pelkXMLDoc::getCDATAValue()
{
    if (!cursor || !atText("<![CDATA["))
        return false;
    cursor += 9;
    valueHasEscapes = true;
    char* close = findText(cursor, "]]>");
    if (!close)
        return false;
    tokenName.borrow(cursor, static_cast<int32_t>(close - cursor));
    cursor = close + 3;
    return true;
}

bool pelkXMLDoc::getCompoundValue()
{
    if (!cursor)
        return false;
    char* p = cursor;
    for (;;) {
        const char c = *p;
        if (c == 0 || c == '>' || c == '\'' || c == '"') {
            cursor = p;
            return false;
        }
        if (c == '<')
            break;
        if (c == '&') {
            if (!skipReference(p)) {
                cursor = p;
                return false;
            }
        } else {
            ++p;
        }
    }
    tokenName.borrow(cursor, static_cast<int32_t>(p - cursor));
    cursor = p;
    return true;
}
