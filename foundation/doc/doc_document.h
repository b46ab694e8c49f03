#pragma once
// A document of the one model that holds both XML and JSON. It owns its
// source text (when it copied it) and every node it created; parsed names
// and values are slices of the source text, so a document parsed in place
// needs the caller's text to outlive it. A JSON parse of a text with a
// length keeps no copy of it: its source is a store of the texts its nodes
// hold (each value once, each distinct key about once).
//
// One thread at a time per document; the owner provides any locking.
//
// Where pelkXMLDoc is defined:
//   doc_document.cpp  construction, node creation and ownership, clear, errors
//   xml_parser.cpp    the XML parser
//   json_parser.cpp   the JSON parser
//   doc_index.cpp     named indexes and subsets
//   doc_edit.cpp      copies through XML text, node copies and moves
//   doc_path.cpp      the root's path query
//   xml_writer.cpp    AsXML and writeToFile
//   json_writer.cpp   AsJSON
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/doc/doc_node.h"
#include "foundation/doc/doc_node_list.h"
#include "foundation/doc/pelk_array.h"
#include "foundation/doc/quickstring.h"

class pelkXMLDoc {
public:
    enum errorCode : int32_t {
        OK = 0,
        NO_MEMORY = 1,
        SOURCE_INVALID = 2,
        PARSE_UNEXPECTED_CLOSE_TAG = 3,
        PARSE_OPEN_TAG_EXPECTED = 4,
        PARSE_CLOSE_TAG_MALFORMED = 5,
        PARSE_COMMENT_ERROR = 6,
        PARSE_ATTRIBUTE_EXPECTED = 7,
        PARSE_VALUE_EXPECTED = 8,
        PARSE_NAME_INVALID = 9,
        PARSE_JSON_MALFORMED = 10,
        PARSE_DOCTYPE_MALFORMED = 11,
    };

    pelkXMLDoc();
    // Parses `text` as XML or JSON, copying it first when copy-on-assignment
    // is on (the default), else in place.
    explicit pelkXMLDoc(const char* text);
    ~pelkXMLDoc();
    // A copy goes through the XML text, so it is always an XML document.
    pelkXMLDoc(const pelkXMLDoc& other);
    pelkXMLDoc& operator=(const pelkXMLDoc& other);
    bool operator=(const char* text);
    bool operator=(const std::string& text);

    // Parsers. `length` > 0: the document copies that many bytes and owns
    // them (JSON: only the texts its nodes keep); 0: `text` is parsed in
    // place and must outlive the document; < 0: refused. A text starting with "{" goes to the JSON
    // parser. On failure the error record says why and the nodes built so far stay.
    bool parseXMLFromCString(const void* text, long length);
    bool parseXMLFromFile(const char* path);
    bool parseXMLFromFile(const std::string& path) { return parseXMLFromFile(path.c_str()); }
    // Also prints the verbose error report on standard output on failure.
    bool parseJSONFromCString(const char* text, long length);

    // Named indexes: for every element like the one `path` names, the
    // decoded text of its child `keyName` maps to its child `valueName`.
    // They point into the tree: rebuild after changing it.
    bool createIndex(std::string name, std::string path, std::string keyName,
                     std::string valueName);
    std::multimap<std::string, pelkXMLNode*>* getIndex(const char* name);
    pelkXMLNode* findNodeByIndex(const char* name, const char* key);
    // Subsets: the first child `childName` of every element like the one
    // `path` names; the number added.
    int subsetAppend(std::string path, std::string childName);
    int subset(std::string path, std::string childName);
    void subsetClear() { subsetNodes.clear(); }
    const std::vector<pelkXMLNode*>& getSubsetNodes() const { return subsetNodes; }

    // Writers: the empty text (XML) or "{}" (JSON) without a root.
    std::string AsXML(const char* indent, bool indented);
    std::string AsXMLIndented(const char* indent) { return AsXML(indent, true); }
    std::string AsJSON(bool unused = false);
    // The compact XML to `path`: the number of bytes written, 0 on failure.
    int writeToFile(const char* path);

    // Scans one name="value" at `text` (NUL-terminated); the number of
    // characters consumed, or 0 or minus the characters scanned on failure.
    // Strict: the closing quote must not be followed by white space, "/"
    // or ">".
    static int getAttributeFromCString(pelkQuickString& name, pelkQuickString& value,
                                       const char* text, bool strict);
    // Value readers at the parse position, kept for callers that read a
    // text value directly (the parser itself uses its own reader): a CDATA
    // section alone, and a plain value that refuses ">" and quotes. The
    // value lands in the token slice; false when it is malformed.
    bool getCDATAValue();
    bool getCompoundValue();
    const pelkQuickString& getTokenName() const { return tokenName; }
    // Positions the parse cursor at `offset` of the source (for the value
    // readers above); false when there is no source or it is too short.
    bool setCursor(long offset);

    // The length of one attribute value character at `text`: a whole
    // entity reference for "&", negative when it is malformed.
    static int skipAttrChar(const char* text);

    static bool getCopyOnAssignmentDefault();
    static void setCopyOnAssignmentDefault(bool copy);
    pelkXMLDoc& setCopyOnAssignment(bool copy);

    pelkXMLNode* getRootNode() const { return rootNode; }
    pelkXMLNode* setRootNode(pelkXMLNode* node);
    // New nodes are held by this document (count 1) and attached nowhere.
    pelkXMLNode* createNode(const pelkQuickString& name);
    pelkXMLNode* createNode(const char* name, bool copy);
    pelkXMLNode* createNode(const pelkXMLNode* node, bool structureOnly);
    // A deep copy of `node`, held by this document and attached nowhere.
    pelkXMLNode* copyNodes(const pelkXMLNode* node, bool structureOnly);
    // Moves `node` and its subtree here from the document that holds it,
    // giving every slice its own bytes; false for a node without one.
    bool moveNodes(pelkXMLNode* node);
    // Drops the document's hold on `node` (it stays in the tree); returns
    // the count left, -1 for the not-found node, which is never released.
    int detachNode(pelkXMLNode* node);
    // Takes over every node of `other`, which then holds none and has no
    // root.
    bool moveNodeMemory(pelkXMLDoc& other);
    void clear();
    // Every node the document holds, in order of creation, as a list the
    // document keeps: built again only when a node came or went since the
    // last call (or the caller changed its length), so a loop that asks for
    // it at every step does not copy the list each time. Valid until a
    // node comes or goes. std::bad_alloc when no memory is left.
    pelkArray& getNodes();
    // The root's path query; the not-found node when there is no root.
    pelkXMLNode* find(const char* path);
    pelkXMLNode* find(const std::string& path) { return find(path.c_str()); }
    pelkXMLNode* operator[](const char* path) { return find(path); }
    pelkXMLNode* operator[](const std::string& path) { return find(path.c_str()); }
    // The text being parsed (null when none) and its length up to its NUL.
    // After a JSON parse of a text with a length: the store of the texts
    // the nodes keep, and the bytes it holds.
    const char* getSource() const { return source; }
    long getSourceLength() const { return source ? static_cast<long>(sourceEnd - source) : 0; }

    bool getClearReceivers() const { return clearReceivers; }
    const char* getDocName();
    void (*getUserPtrDeleteFunction() const)(void*) { return userPtrDeleteFunction; }
    void deleteUserPtr(void* p);

    errorCode getErrorCode() const { return lastErrorCode; }
    int getErrorSourceLine() const { return errorLine; }
    int getErrorSourceCol() const { return errorColumn; }
    int getErrorSourceOffset() const { return errorOffset; }
    const char* getErrorDesc() const { return errorDesc.c_str(); }
    const char* getErrorEnumString() const;
    std::string getErrorDescVerbose() const;
    // Records an error at `cursor` (line, column and offset computed from
    // the source); returns the code.
    errorCode setError(errorCode code, std::string text);

private:
    friend class pelkXMLNode;

    enum sequence {
        seqComment,
        seqOpenTag,
        seqEmptyTagEnd,
        seqCloseTag,
        seqEndOfText,
        seqAttribute,
        seqValue,
        seqEncodedValue,
        seqError,
        seqDoctype,
    };
    enum tokenizer : int32_t { stateBetweenTags, stateInTag, stateInContent };

    // XML tokenizer and builder.
    bool parseXMLSource(bool skipLeadingComment);
    errorCode parseDoc();
    sequence getNextSequence();
    sequence sequenceError(errorCode code, const char* text);
    sequence inTagSequence();
    sequence valueSequence();
    sequence closeTagSequence();
    sequence declarationSequence();
    bool getName(bool allowEquals);
    // getName for a close tag: tries `closingName` first.
    bool getCloseName();
    bool getValue();
    bool getAttribute();
    void skipWhitespace();
    bool atText(const char* literal) const;
    char* findText(const char* from, const char* literal) const;
    void takeValueType(pelkXMLNode* node);
    // An element's source text: its start kept in the extra record when
    // the name does not follow the "<" (false when no memory is left), and
    // its end at the element's close.
    bool keepTextStart(pelkXMLNode* node);
    void endElementText(pelkXMLNode* node);

    // JSON tokenizer and builder.
    pelkXMLNode::JSONType getJSONToken();
    pelkXMLNode::JSONType readString();
    errorCode parseJSON(pelkXMLNode* node, int depth);
    // The texts a JSON parse keeps, while it runs (json_parser.cpp).
    struct JSONTexts;
    // Sets up a JSON parse's source: a text with a length is scanned in
    // place and its kept texts go to a store of its length that becomes
    // the source; 0 takes `text` in place (loadSource). False as
    // loadSource.
    bool loadJSONSource(const char* text, long length, JSONTexts& texts);
    // Ends a JSON parse, failed or not: with a store, the cursor and the
    // source's end move to the end of the kept texts (the caller's text may
    // go now) and the store's untouched pages go back, as do the pool's
    // slabs that a huge page filled in untaken (pelkDocPool::giveBackUntakenSlabs).
    void endJSONSource(JSONTexts& texts);
    // Rebase a slice of the scanned text onto the store (nothing without
    // one); a key may take the bytes of an equal key kept before.
    void keepText(pelkQuickString& text);
    void keepKey(pelkQuickString& key);
    // A member's value other than a number: shares the bytes of an equal
    // value kept before when one is at hand, else as keepText.
    void keepValue(pelkQuickString& value);
    // A node named `name` (holding a colon when `nameHasColon`), appended
    // under `parent` (none when null); null, with the error set, when no
    // memory is left.
    pelkXMLNode* newJSONNode(const pelkQuickString& name, bool nameHasColon, pelkXMLNode* parent);

    // The parsers' attribute setter: setAttribute's effect, marking the
    // pair's value as JSON text when `json`, in constant time per call
    // however many attributes the node gets (a wide node keeps an appender
    // in `wideAttributes` until the parse ends). False when no memory is
    // left.
    bool addParsedAttribute(pelkXMLNode* node, const pelkQuickString& key,
                            const pelkQuickString& value, bool json);
    // Ends a parse, failed or not: a wide node's appender takes its pairs
    // unchecked, and here merges the keys that came twice.
    void mergeWideAttributes();

    // Takes a node just made from `blocks` into `nodes` (count 1); its
    // block names this document. Null in, null out; null (the node freed)
    // when no memory is left.
    pelkXMLNode* adopt(pelkXMLNode* node)
    {
        if (!node)
            return nullptr;
        if (!nodes.pushOwn(node)) [[unlikely]] {
            delete node;  // no memory left for the list: linked with nothing yet
            return nullptr;
        }
        node->refCount = 1;
        node->inDocSlab = true;
        return node;
    }
    // The parsers' createNode (pelkXMLNode::makeScanned): null when no
    // memory is left. Inline, as what it calls: a parse makes one node per
    // element or member.
    pelkXMLNode* createScannedNode(const pelkQuickString& name, bool nameHasColon)
    {
        return adopt(pelkXMLNode::makeScanned(blocks, this, name, nameHasColon));
    }
    // Ends a subtree's clear or erase: takes the `marked` nodes marked
    // leavingList out of `nodes` in one walk, and deletes those no one
    // holds any more (count 0).
    void takeOutLeaving(int32_t marked);
    // The blocks of nodes being deleted, in batches by slab kind.
    struct DyingBlocks;
    // Deletes `node`, out of every list, giving its blocks to the batches
    // (nodes die in runs that share a slab).
    static void deleteInBatch(pelkXMLNode* node, DyingBlocks& blocks);
    // moveNodes' work on `node` and its subtree: every node that moves is
    // marked movingList; one listed by `listDoc` leaves it in the one walk
    // that ends the move (counted in the result), one of another list at
    // once. Returns how many `listDoc` must take out.
    int32_t moveMarking(pelkXMLNode* node, pelkXMLDoc* listDoc);
    // Ends moveNodes: appends the marked nodes of `node`'s subtree to this
    // list, children before their parent.
    void joinMoved(pelkXMLNode* node);
    // Makes the extra record that will name this document on every node
    // of `node`'s subtree that moveNodes takes over and whose block names
    // another; false when no memory is left.
    bool makeOwnerRecords(pelkXMLNode* node);

    // Records an error that has no position (line, column, offset 0).
    errorCode setErrorNoPosition(errorCode code, std::string text);
    // Keeps the text near the error's offset when the scanned text is not
    // the source (see scanBegin), for getErrorDescVerbose.
    void keepErrorNear();
    // Ends a parse's source set-up: copies `length` bytes (> 0) or takes
    // `text` in place (0). False with the error record set on failure.
    bool loadSource(const char* text, long length);

    static bool copyOnAssignmentDefault;

    char* source = nullptr;
    bool ownsSource = false;
    bool sourceMapped = false;  // an owned source made by pelkDocPool::mapText
    bool copyOnAssignment;
    bool clearReceivers = true;
    pelkXMLNode* rootNode = nullptr;
    pelkDocPool::DocBlocks blocks;  // this document's nodes are carved here
    pelkDocNodeList nodes{this};
    pelkArray nodesListed;  // getNodes()'s list
    // nodes.changeCount() when nodesListed was built; notBuilt before the
    // first build and while one is under way (it may fail half done).
    static constexpr uint64_t notBuilt = ~uint64_t{0};
    uint64_t nodesListedAt = notBuilt;
    pelkQuickString docName;
    pelkQuickString tokenName;
    pelkQuickString tokenValue;
    bool tokenNameHasColon = false;  // set by getName and readString
    char* tagStart = nullptr;
    // During parseDoc: the name of the innermost open element, which the
    // next close tag mostly repeats.
    const pelkQuickString* closingName = nullptr;
    bool closeNameMatched = false;  // the last close tag repeated closingName
    char* cursor = nullptr;
    char* sourceEnd = nullptr;  // one past the last byte of `source`
    // During a JSON parse into a store: the caller's text, which `cursor`
    // and `sourceEnd` walk instead of `source`, and the parse's texts.
    // Error positions count from scanBegin then, from `source` else.
    char* scanBegin = nullptr;
    JSONTexts* jsonTexts = nullptr;
    bool valueHasEscapes = false;
    int32_t tokenizerState = 0;
    pelkXMLNode::JSONType jsonToken = pelkXMLNode::jsonUnknown;
    // The last number token's value when getJSONToken read it (a short
    // plain decimal, as getValue(double&) would read its text).
    double tokenNumber = 0;
    bool tokenNumberRead = false;
    int32_t errorLine = 0;
    int32_t errorColumn = 0;
    int32_t errorOffset = 0;
    std::string errorDesc;
    // The text near the error, kept when it was set on a text the document
    // does not keep (a JSON parse into a store).
    std::string errorNear;
    bool errorNearKept = false;
    errorCode lastErrorCode = OK;
    std::map<std::string, std::multimap<std::string, pelkXMLNode*>> indexes;
    std::vector<pelkXMLNode*> subsetNodes;
    void (*userPtrDeleteFunction)(void*) = nullptr;
    // During a parse: the appenders of nodes with more attributes than a
    // walk should pass.
    std::unordered_map<const pelkXMLNode*, pelkKeyValueAppender> wideAttributes;
    // The last of them used: a wide node's attributes come in a row.
    const pelkXMLNode* lastWideNode = nullptr;
    pelkKeyValueAppender* lastWide = nullptr;
    // Parent to child, for every child remove() took out of a parent of
    // this document while keeping its parent link.
    std::unordered_multimap<const pelkXMLNode*, pelkXMLNode*> keptParentLinks;
    // Some node of this document is linked with a node of another document
    // (a mount, a child from elsewhere, a moved node): clear() then unlinks
    // each node it deletes instead of only freeing it.
    bool linksAcross = false;
    // Some node of this document was retained (pelkXMLNode::retain) since
    // the last clear, so some node may outlive the next one.
    bool retainedSome = false;
    void noteLinkAcross(pelkXMLDoc* other)
    {
        linksAcross = true;
        if (other)
            other->linksAcross = true;
    }
};
