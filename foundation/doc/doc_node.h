#pragma once
// One node of the document model: an XML element or a JSON member. Its
// attributes are a key-value list on the node, its text is its value
// (stored encoded: XML entities or JSON escapes), its children an array.
//
// Ownership: the document that created a node owns it (its node list, not
// the tree, decides); child arrays, parent links and root pointers never
// own. Lookups never return null but the shared not-found node, which
// never changes and refuses every write, so it may be read from any number
// of threads at once. Any other node is used by one thread at a time.
//
// Where pelkXMLNode is defined:
//   doc_node.cpp      construction, fields, the not-found node, parse-time links
//   doc_values.cpp    value encoding, decoding, typed getters and setters
//   doc_path.cpp      path queries and navigation
//   doc_edit.cpp      tree editing, mounts, attribute and user-pointer setters
//   doc_document.cpp  the unlinking a document's clear asks of a dying node
//   xml_writer.cpp    compact and indented XML
//   json_writer.cpp   JSON
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "foundation/doc/doc_children.h"
#include "foundation/doc/doc_pool.h"
#include "foundation/doc/keyvalue.h"
#include "foundation/doc/pelk_array.h"
#include "foundation/doc/quickstring.h"

class pelkXMLDoc;
class pelkXMLNodeIterator;

// The UTF-8 text of UTF-16 code units, one unit per wide character (a
// lone high surrogate writes nothing).
std::string UTF16toUTF8(const std::wstring& units);

enum pelkXMLNodeType : int32_t {
    xmlNodeRoot = 0,    // the document's top node
    xmlNodeBranch = 1,  // a node that has received a child
    xmlNodeLeaf = 2,    // a node without children; every node starts so
};

class pelkXMLNode {
public:
    enum JSONType : int32_t {
        jsonUnknown = 0,
        jsonKey = 1,
        jsonObject = 2,
        jsonString = 3,
        jsonEscapedString = 4,  // holds at least one backslash
        jsonNull = 5,
        jsonBoolean = 6,
        jsonInteger = 7,
        jsonReal = 8,  // has a point or an exponent
        jsonInvalid = 9,
        jsonObjectOpen = 10,
        jsonObjectClose = 11,
        jsonArrayOpen = 12,
        jsonArrayClose = 13,
        jsonComma = 14,
        jsonEnd = 15,
    };

    pelkXMLNode() = default;  // constructors throw std::bad_alloc when no memory is left
    explicit pelkXMLNode(const char* name);
    explicit pelkXMLNode(const pelkQuickString& name);
    // A copy without parent, document or children. Structure only: name,
    // kind, array mark, value type and attributes; else also the value,
    // marks, JSON kind and user pointer. Every text is an owned copy.
    pelkXMLNode(const pelkXMLNode* other, bool structureOnly);
    ~pelkXMLNode();
    pelkXMLNode(const pelkXMLNode&) = delete;
    pelkXMLNode& operator=(const pelkXMLNode&) = delete;

    // Nodes come from the document model's block pool: a document's from
    // its own blocks (which name it), others from the pool's.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(size_t size, pelkDocPool::DocBlocks& blocks, pelkXMLDoc* doc);
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, pelkDocPool::DocBlocks& blocks, pelkXMLDoc* doc) noexcept;

    // The shared not-found node, at a constant address that is valid from
    // the start of the process.
    static constexpr pelkXMLNode* returnNotFound();
    static pelkXMLNode* const nodeNotFound;  // the same node
    bool notFound() const { return this == returnNotFound(); }
    bool found() const { return !notFound(); }

    int retain();
    int release();
    pelkXMLDoc* getXMLDoc() const
    {
        if (ownerApart)
            return hasExtra ? extra()->owner : nullptr;
        return inDocSlab ? static_cast<pelkXMLDoc*>(pelkDocPool::documentOf(this)) : nullptr;
    }
    // Names the node's document. A node a document's list holds moves to
    // the list of the one named (no list for null: a node of no document
    // is its caller's to delete) and owns its texts from then on, as the
    // old document may go first; its parent and children stay. Any other
    // node only has the field written. std::bad_alloc when no memory is
    // left for the record naming it (nothing changes).
    pelkXMLNode* setXMLDoc(pelkXMLDoc* doc);
    pelkXMLNode* getParentNode();
    pelkXMLNode* setParentNode(pelkXMLNode* parent);
    // Read-only views: a failed look-up hands out the shared not-found
    // node, so a reader must not be able to write through them (its texts
    // are NUL-terminated, so reading them never copies). Changes go through
    // the setters.
    // The children as a list, built on each call in the node's extra record
    // and valid until the next call or change; a node without children
    // (the not-found node too) gives a shared empty list and writes
    // nothing. std::bad_alloc when no memory is left.
    const pelkArray* getChildrenPtr() const;
    int childCount() const;
    pelkXMLNode* childAt(int i) const;
    const pelkQuickString* getNodeName() const { return &cold()->nodeName; }
    const pelkQuickString* getNameAttribute() const { return &nameAttributeText(); }
    // The element's source text, as the XML parser found it (kept as a
    // span of the source until first asked for, then in the extra record).
    const pelkQuickString* getXMLText() const;
    const pelkQuickString* getXMLValue() const { return &cold()->xmlValue; }
    const pelkQuickString* getValueType() const { return &valueTypeText(); }
    const pelkKeyValueArray* getAttributes() const { return &attributeList(); }
    pelkXMLNodeType getNodeType() const { return static_cast<pelkXMLNodeType>(nodeType); }
    pelkXMLNode* setNodeType(pelkXMLNodeType type);
    pelkXMLNode* setXMLValue(const pelkQuickString& value);
    pelkXMLNode* setXMLValueIsEncoded(bool encoded);
    bool isXMLValueEncoded() const { return valueIsEncoded; }
    pelkXMLNode* setValueType(const pelkQuickString& type);
    pelkXMLNode* setJSONType(JSONType type);
    bool isJSONTypeSet() const { return jsonTypeSet; }
    JSONType getJSONType() const { return static_cast<JSONType>(jsonType); }
    bool isArray() const { return arrayElement; }
    pelkXMLNode* setIsArray(bool array);
    bool isModified() const { return modified; }
    int getRefCount() const { return refCount; }
    void* getUserPtr() const { return userPtrValue(); }
    pelkXMLNode* setAttribute(const pelkQuickString& key, const pelkQuickString& value);

    // ---- Values (stored encoded: XML entities, or JSON escapes for nodes
    // from JSON). Getters decode into the node's buffer, so even reads are
    // for one thread at a time; the not-found node is never written.
    static std::string XMLEncode(const char* text);
    // The 13 entities of HTML-ish text, decimal references and CDATA; the
    // empty text when a reference is not understood.
    static std::string decodeXML(const std::string& text);
    void encodeValue(pelkQuickString& out, const char* text);
    bool decodeValue(const pelkQuickString& stored);
    bool decodeValue(std::string& out, const pelkQuickString& stored);
    bool decodeValue();
    bool decodeValueJSON(const pelkQuickString& stored);
    bool decodeValueJSON(std::string& out, const pelkQuickString& stored);

    bool setValue(const char* text, bool force);
    bool setValue(const std::string& text, bool force);
    bool setValue(double value);
    bool setValue(long value);
    bool setValue(int value);
    bool setValue(bool value);
    std::string getValue();
    bool getValue(std::string& out, bool force);
    bool getValue(double& out)
    {
        // A walk's path: a number read before (never cached on a node with
        // an extra record, whose value type would have to be checked).
        if (numberCached) [[likely]] {
            out = std::bit_cast<double>(word.slot.numberBits);
            return true;
        }
        const NumberRead read = readDouble();
        out = read.value;
        return read.ok;
    }
    bool getValue(float& out);
    bool getValue(long& out);
    bool getValue(int& out);
    bool getValue(bool& out);
    bool getValueAsDateTime(long& out) { return getValue(out); }
    const char* c_str();
    bool getEnumValue(int& out);
    bool setEnumValue(int value);
    const char* getXMLDocName() const;
    pelkQuickString* getEncodedAttributeValue(const char* name);
    pelkQuickString* getEncodedAttributeValue(const pelkQuickString& name);
    std::string getAttribute(const char* name, const char* fallback);
    std::string getAttribute(const std::string& name, const char* fallback)
    {
        return getAttribute(name.c_str(), fallback);
    }
    bool operator>>(std::string& out) { return getValue(out, true); }
    bool operator>>(int& out) { return getValue(out); }
    bool operator>>(bool& out) { return getValue(out); }
    bool operator>>(double& out) { return getValue(out); }
    bool operator<<(const std::string& text) { return setValue(text, true); }

    // ---- Paths and navigation. Steps separated by "/", "//" for a
    // descendant search, ".." and "./", predicates "[n]" and
    // "[@name='value']". Never null: the not-found node instead.
    pelkXMLNode* find(const char* path, bool deep);
    // The same as find(path, false); a literal path picks this one, and so
    // costs its caller no std::string (nor the clean-up path that comes
    // with one, which keeps a caller's loop variables out of registers).
    pelkXMLNode* find(const char* path) { return find(path, false); }
    pelkXMLNode* find(const std::string& path) { return find(path.c_str(), false); }
    pelkXMLNode* operator[](const char* path) { return find(path, false); }
    pelkXMLNode* operator[](const std::string& path) { return find(path.c_str(), false); }
    pelkXMLNode* findFromRoot(const char* path);
    bool nodeNameEquals(const pelkQuickString& step, bool localNames) const;
    bool nodeNameEquals(const char* step, bool localNames) const;
    pelkXMLNode* nextSibling(const char* name);
    int getNodeChildPosition() const;
    std::string getPath() const;
    bool getFirstAttributeOf(const char* first, const char* second, std::string& out);
    std::string getAttributeOrChildValue(const char* name);
    pelkXMLNodeIterator begin();

    // ---- Writers: stored forms, nothing re-encoded (JSON escapes what
    // did not come from JSON).
    std::string AsXML();
    std::string AsXMLIndented(const char* indent, int level);
    std::string AsJSON();
    std::string AsJSONValue();

    // ---- Tree editing. Nodes are created by the node's document, which
    // owns them; the not-found node refuses every operation, also as an
    // argument. A root mounted from another document (operator+) is only
    // ever unlinked here, never deleted.

    // Appends `child` (taken out of any child list it sits in) and sets its
    // parent; null for a null child, the not-found node, a child that is
    // this node or one of its ancestors, a root this node mounts, or when
    // the list cannot grow.
    pelkXMLNode* childAdd(pelkXMLNode* child);
    bool childInsertAt(int position, pelkXMLNode* child);
    pelkXMLNode* childrenAdd(std::vector<pelkXMLNode*>& nodes);
    pelkXMLNode* createChildNode(const char* name);
    pelkXMLNode* createChildNode(const char* name, const char* value);
    pelkXMLNode* createChildNode(const char* name, const std::string& value)
    {
        return createChildNode(name, value.c_str());
    }
    pelkXMLNode* createSingleNode(const char* path);
    // A structure-only copy of the n-th child named by the path's last step
    // ("name[n]"), appended under the node the rest of the path names.
    pelkXMLNode* createNode(const char* path);
    static pelkXMLNode* copyNodes(pelkXMLNode* dest, pelkXMLNode* src, bool structureOnly);
    static pelkXMLNode* copyNodesReplacingDest(pelkXMLNode* dest, pelkXMLNode* src,
                                               bool structureOnly);
    pelkXMLNode* cloneSibling(pelkXMLNode* model);
    void remove();
    // Deletes the node and its subtree; refused for a node another
    // document still holds (a mounted root).
    void erase();
    void clear();
    // Replaces the node's content with the parsed text (XML, or JSON when
    // it starts with "{"); the text may go away afterwards.
    bool operator=(const char* text);
    pelkXMLNode* loadParseAndReplace(const std::string& path);
    // Mounts `doc`'s root as the last child, which keeps its own parent
    // link and document; refused for a root that is this node, one of its
    // ancestors or its child (or one remove() took out of it).
    pelkXMLNode* operator+(pelkXMLDoc& doc);
    pelkXMLNode* operator+=(pelkXMLDoc& doc) { return *this + doc; }
    // Takes out one mount of `doc`'s root, never the root attached here as
    // a child.
    pelkXMLNode* operator-(pelkXMLDoc& doc);
    pelkXMLNode* operator-=(pelkXMLDoc& doc) { return *this - doc; }
    bool detachFromXMLDocSource();
    // Stores `value` XML-encoded, so getAttribute gives it back.
    void setAttribute(const char* name, const char* value);
    // One attribute in XML form (name="encoded value"), stored unchanged.
    bool setAttribute(const char* text);
    void eraseAttribute(const char* name);
    void setUserPtr(void* ptr, void (*deleteFunction)(void*));
    // True marks this node and every ancestor; false clears this one only.
    void setModifiedFlag(bool isModified, bool unused = true);

private:
    friend class pelkXMLDoc;
    friend class pelkXMLNodeIterator;
    friend class pelkDocNodeList;
    friend union pelkXMLNodeNotFoundStorage;
    // Defined by tests and fuzz targets only: reads the name marks.
    friend struct pelkXMLNodeMarks;

    // The not-found node: NUL-terminated empty texts (so c_str() and kin
    // return them as they are) and no extra record (its other texts are
    // noText()). Its child list is the shared empty head for good: every
    // iterator without a node walks it, in any thread, so no edit may
    // reach it.
    struct NotFoundTag {};
    struct Cold;
    constexpr explicit pelkXMLNode(NotFoundTag)
        : coldApart(true),
          coldPart(NotFoundTag{})
    {
    }

    // The parsers' node, from `doc`'s blocks but not yet in its list, for
    // a parser whose scan of the name found whether it holds a colon (no
    // name mark is worked out again): `name` borrowed (copied when it owns
    // its bytes). Null when no memory is left.
    // Inline, with borrowName and appendParsedChild: a parser makes and
    // links one per element or member.
    static pelkXMLNode* makeScanned(pelkDocPool::DocBlocks& blocks, pelkXMLDoc* doc,
                                    const pelkQuickString& name, bool nameHasColon) noexcept
    {
        if (name.ownsMemory)
            return makeCopied(blocks, doc, name);
        void* block = blocks.allocate(doc);
        if (!block)
            return nullptr;
        auto* node = ::new (block) pelkXMLNode(ParsedTag{});
        node->borrowName(name);
        node->nameHead = name.data && name.length > 0 ? name.data[0] : 0;
        node->nameHasColon = nameHasColon;
        return node;
    }
    // makeScanned's node for a name that owns its bytes: a copy, whose
    // constructor notes its marks. Null when no memory is left.
    static pelkXMLNode* makeCopied(pelkDocPool::DocBlocks& blocks, pelkXMLDoc* doc,
                                   const pelkQuickString& name) noexcept;
    // Names the document that owns the node (whose list holds it, or
    // null). A document other than the one whose blocks hold the node is
    // named in the extra record: std::bad_alloc when it cannot be made.
    void ownedBy(pelkXMLDoc* doc);
    // The attributes, in the extra record: most nodes have none, and a
    // shared empty list stands for them. To change them, attributesToWrite
    // makes the record (std::bad_alloc when no memory is left).
    const pelkKeyValueArray& attributeList() const
    {
        return hasExtra ? extra()->attributes : noAttributes();
    }
    pelkKeyValueArray& attributesToWrite() { return more().attributes; }
    bool hasAttributes() const { return hasExtra && extra()->attributes.head; }
    // An empty list, shared and never written.
    static const pelkKeyValueArray& noAttributes();
    struct ParsedTag {};
    // nodeName, still empty, borrows `name`'s bytes, as slice assignment
    // does; the name marks are the caller's to set.
    void borrowName(const pelkQuickString& name)
    {
        cold()->nodeName.data = name.data;
        cold()->nodeName.length = name.length;
        cold()->nodeName.nulTerminated = name.nulTerminated;
    }
    explicit pelkXMLNode(ParsedTag)
        : textsMayOwn(false),
          coldPart(this, InBlockTag{})
    {
    }
    // The parsers' append: no checks, no walks; the caller knows `child`
    // is a fresh node of the same document.
    bool appendParsedChild(pelkXMLNode* child)
    {
        if (!pushChild(child))
            return false;
        child->cold()->parentNode = this;
        if (nodeType == xmlNodeLeaf)
            nodeType = xmlNodeBranch;
        return true;
    }
    // Appends `child` to the child array; false when no memory is left.
    bool linkChildLast(pelkXMLNode* child) { return pushChild(child); }
    // The XML parser's append, whose elements all get a text span at their
    // close: a first array is made prefixed, so a branch holds its span
    // without re-making it.
    bool appendParsedElement(pelkXMLNode* child)
    {
        if (!childArray && !startChildren(true))
            return false;
        return appendParsedChild(child);
    }
    // The parsers' mark: stops at the first ancestor already marked, which
    // during a parse means all above it are marked too.
    void markParsedModified();
    // The same, given the node's parent (null for none), which the parser
    // knows: the parent link, in the node's cold part, is not read.
    void markParsedModified(pelkXMLNode* parent)
    {
        modified = true;
        if (parent && !parent->modified)
            parent->markParsedModified();
    }
    void writeXML(std::string& out);
    void writeXMLIndented(std::string& out, const char* indent, int level);
    void writeJSON(std::string& out);
    void writeJSONValue(std::string& out);
    // The stored XML-encoded text decoded, or unchanged when it does not
    // decode (an entity XML does not know): a writer loses no value.
    std::string decodedOrStored(const pelkQuickString& stored);
    // The node's decode buffer, grown to hold `length` bytes and a NUL.
    char* decodeBuffer(int32_t length);
    // The last decoded text (empty before the first decode).
    const pelkQuickString& decodedText() const;
    bool decodeXMLRules(const pelkQuickString& stored, bool codePoints);
    bool decodeJSONRules(const pelkQuickString& stored);
    // The source text of a numeric getter, copied NUL-terminated into
    // `buffer`; false when the node has neither a value nor a "value"
    // attribute.
    bool numberText(char* buffer, size_t size);
    const pelkQuickString* valueOrValueAttribute();
    // getValue(double&) past its cached case. Cold: the caller's loop
    // keeps its registers on the cached path instead of saving them for a
    // call it mostly skips. The number comes back in registers, so the
    // caller's variable never has its address taken and may stay in one.
    struct NumberRead {
        double value;
        bool ok;
    };
    [[gnu::cold]] NumberRead readDouble();
    // False when the decoders would give `xmlValue` back unchanged.
    bool valueNeedsDecoding() const;
    bool acceptsType(std::initializer_list<const char*> types) const;
    bool typeIsEnum() const;
    bool storeValue(const std::string& text);
    void forgetNumber() { numberCached = false; }
    // The word holds the shared empty head: the node's array was taken
    // out, and a walk that began before may still read the word as a list.
    bool hadChildren() const { return word.array.head() == &pelkNoChildBlock; }
    // Caches `value` unless the slot is taken (an element text span or an
    // extra record), or the word holds a child array or held one
    // (hadChildren).
    void cacheNumber(double value)
    {
        if (!textSpan && !hasExtra && !childArray && !hadChildren()) {
            word.slot.numberBits = std::bit_cast<uint64_t>(value);
            numberCached = true;
        }
    }
    // The decoded value of an attribute, by the rules of its stored form.
    bool decodeAttribute(std::string& out, const char* name);
    // Path query internals (doc_path.cpp): one parsed step, the rest of a
    // path from this node, the child a step picks, the descendant search.
    struct PathStep;
    pelkXMLNode* resumePath(const char* p, bool deep, bool descendant);
    pelkXMLNode* childMatching(const PathStep& step);
    pelkXMLNode* searchBelow(const PathStep& step);
    bool isMountedChild(const pelkXMLNode* child) const;
    // `root` is mounted here (operator+): listed without naming this node.
    bool mounts(const pelkXMLNode* root) const;
    // Sets nameHasColon and nameHead after nodeName changed (to the `length`
    // bytes at `name`, for a caller that holds them at hand).
    void noteName();
    void noteName(const char* name, int32_t length);
    // nodeName has exactly the bytes of `step`.
    bool nameIs(const pelkQuickString& step) const;
    // Takes the node out of its parent's child list, or forgets the parent
    // link remove() kept; false without a parent.
    bool unlinkFromParent();
    // remove()'s kept parent link, recorded with the parent's document so
    // the parent's deletion can clear it.
    void keepParentLink();
    void forgetKeptParentLink();
    // Before the node is deleted: the children remove() took out stop
    // naming it as their parent.
    void dropKeptChildLinks();
    // Marks both documents when `child`, just linked here, is held by
    // another document than this node.
    void noteChildDocument(const pelkXMLNode* child);
    // Before the node is deleted with its document's other nodes (clear):
    // first the roots it mounts get their counts back, then no node that
    // outlives it (a parent, a child, a removed child) is left pointing at
    // it.
    void releaseMountsBeforeDocumentClear();
    void unlinkBeforeDocumentClear();
    bool wouldLoop(const pelkXMLNode* child) const;
    // The clear deletes a document's nodes in creation order, which a
    // parse's nodes also have in memory: starts loading every line of the
    // nodes a few blocks on.
    static void prefetchWholeNodesAhead(const pelkXMLNode* node)
    {
        __builtin_prefetch(reinterpret_cast<const char*>(node) + 16 * sizeof(pelkXMLNode));
        // A cold part need not start a line: its first and last bytes.
        const char* ahead = reinterpret_cast<const char*>(node->cold()) + 8 * sizeof(Cold);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(Cold) - 1);
    }
    void releaseUserPtr();
    // Neither a kept parent link, an extra record (which holds any
    // attributes), a child array nor a text block of its own: with a document, its destructor
    // does nothing, and a document's clear frees its block without running
    // it (after freeing its child array).
    bool holdsNothing() const
    {
        return !parentLinkKept && !hasExtra && !cold()->xmlValue.ownsMemory
               && !cold()->nodeName.ownsMemory && !childArray && !isLoose();
    }
    // holdsNothing() but for a child array, told from the node's 16 bytes
    // alone (a text that may own its bytes counts as held), so a clear of
    // a parse's nodes reads no cold part.
    bool holdsOnlyChildren() const
    {
        // Bitwise, not short-circuit: the marks share two words, tested at once.
        return !(parentLinkKept | hasExtra | textsMayOwn | !inDocSlab | ownerApart | coldApart);
    }

    // The XML parser's element text: while `textSpan` is set it is the
    // `textSpanLength` bytes from the "<" just before the borrowed nodeName
    // (so nothing may change nodeName without taking the text out first,
    // takeXMLTextOut), else the extra record's xmlText.
    void setTextSpan(int64_t length)
    {
        if (hasExtra || (childArray && !word.array.prefixed())) [[unlikely]] {
            spanApart(length);
            return;
        }
        forgetNumber();
        slot().spanLength = length;
        textSpan = true;
    }
    // setTextSpan on a node whose slot the extra record holds, or whose
    // array has no prefix yet (re-made with one; with no memory left the
    // text is dropped).
    void spanApart(int64_t length);
    // Moves a span into the extra record. With no memory left the text is
    // dropped rather than left naming bytes the node may outlive.
    void takeXMLTextOut();
    // Takes `other`'s element text (a span goes with other's nodeName,
    // which the caller has just swapped in); this node's own is cleared.
    void takeXMLText(pelkXMLNode& other);
    void clearXMLText();

    // Rarely set fields, kept out of the node until first written: a
    // parsed reply's nodes have none of them.
    struct Extra {
        // First: an empty list's head, so the record, when it takes the
        // word of a node that had children, reads as no children to a
        // walk that began before (pelkXMLNodeIterator).
        pelkChildBlock noChildren{0, 0, 0};
        pelkQuickString valueType;
        pelkQuickString nameAttribute;
        pelkQuickString decodedValue;
        int32_t decodedCapacity = 0;  // bytes of the block `decodedValue` owns
        void* userPtr = nullptr;
        void (*userPtrDelete)(void*) = nullptr;
        pelkArray childList;      // getChildrenPtr()'s list
        pelkQuickString xmlText;  // see textSpan
        pelkKeyValueArray attributes;
        pelkXMLDoc* owner = nullptr;  // see ownerApart
        Cold* cold = nullptr;         // see coldApart
    };
    // The node's extra record, made on first use (std::bad_alloc when no
    // memory is left); making it moves an element text span into it and
    // forgets a cached number, as it takes their slot. Never called on the
    // not-found node.
    Extra& more();
    Extra* tryMore() noexcept;  // null when no memory is left
    Extra* extraRecord() const { return hasExtra ? extra() : nullptr; }
    // The record itself: only while hasExtra.
    Extra* extra() const { return static_cast<Extra*>(slot().record); }
    void freeExtra() noexcept;
    // A NUL-terminated empty text, shared and never written.
    static const pelkQuickString& noText();
    const pelkQuickString& valueTypeText() const
    {
        return hasExtra ? extra()->valueType : noText();
    }
    const pelkQuickString& nameAttributeText() const
    {
        return hasExtra ? extra()->nameAttribute : noText();
    }
    void* userPtrValue() const { return hasExtra ? extra()->userPtr : nullptr; }

    // The fields a walk or a search of many nodes does not read, in the
    // node block's cold part (pelkDocPool::coldOf), so the node itself,
    // what they read, is 16 bytes. Made by every constructor (coldPart)
    // and destroyed by the destructor (not by a document's clear of a node
    // that holds nothing); the not-found node's are static.
    struct Cold {
        constexpr Cold() = default;
        constexpr explicit Cold(NotFoundTag)
        {
            for (pelkQuickString* text : {&nodeName, &xmlValue}) {
                text->data = const_cast<char*>("");
                text->nulTerminated = true;
            }
        }
        pelkQuickString nodeName;
        pelkQuickString xmlValue;
        pelkXMLNode* parentNode = nullptr;
    };
    static_assert(sizeof(Cold) == pelkDocPool::treeNodeColdSize, "the cold part's size follows");
    Cold* cold() const
    {
        if (coldApart) [[unlikely]]
            return hasExtra ? extra()->cold : notFoundCold();
        return static_cast<Cold*>(pelkDocPool::coldOf(this));
    }
    static constexpr Cold* notFoundCold();
    // The block the calling thread's last operator new handed out, until
    // a node is made there: a node made anywhere else (on the stack, in
    // another object) has no cold part in its block.
    static thread_local void* newBlock;
    // The operators delete: gives the block back.
    static void releaseNodeBlock(void* p) noexcept;
    // Makes the cold part, in the node's block when operator new made it
    // (newBlock), else apart, named by the extra record (std::bad_alloc
    // when no memory is left).
    void makeCold();
    // Destroys the cold part (and frees it when apart).
    void dropCold() noexcept;
    struct InBlockTag {};
    // The last member, so the marks are set when it makes the cold part
    // (before any constructor's body).
    struct ColdMaker {
        explicit ColdMaker(pelkXMLNode* node) { node->makeCold(); }
        ColdMaker(pelkXMLNode* node, InBlockTag) { ::new (pelkDocPool::coldOf(node)) Cold; }
        constexpr explicit ColdMaker(NotFoundTag) {}
    };
    void copyFrom(const pelkXMLNode* other, bool structureOnly);  // the copy constructor's work
    // A node of no document going: no parent or child is left naming it,
    // and the roots it mounts get their counts back.
    void unlinkLoose();
    // Made outside any document, or let go by one: not a node whose
    // document handed it over (detachNode) and may be gone with the
    // nodes it links to.
    bool isLoose() const { return ownerApart ? !(hasExtra && extra()->owner) : !inDocSlab; }
    // setXMLDoc's move of a listed node from its document's list to `to`'s
    // (none when null), with what that document knew of it.
    void changeList(pelkXMLDoc* to);
    // Every text of the node (not of its children) in bytes of its own.
    void ownTexts();
    // clear() and erase() of the subtree: a node of `listDoc` that goes is
    // marked leavingList, its count dropped, for the one takeOutLeaving of
    // `listDoc` that ends the edit (so k nodes cost one walk of its list,
    // not k); a node of another document goes at once. Returns how many
    // were marked.
    int32_t clearMarking(pelkXMLDoc* listDoc);
    int32_t eraseMarking(pelkXMLDoc* listDoc);
    // The end of a node clearMarking or eraseMarking lets go: marked when
    // `listDoc`'s list holds it, else out of any list at once and deleted
    // when no one holds it. Returns 1 when marked.
    int32_t leaveDocument(pelkXMLDoc* listDoc);

    // 16 bytes: what a search reads of every node (the marks, the name's
    // first byte, the child array) and what a walk reads of every member
    // (the marks, the cached number).
    int16_t refCount = 0;
    uint8_t nodeType = xmlNodeLeaf;  // a pelkXMLNodeType
    uint8_t jsonType = jsonUnknown;  // a JSONType
    bool modified : 1 = false;
    bool arrayElement : 1 = false;
    bool jsonTypeSet : 1 = false;
    bool valueIsEncoded : 1 = true;
    // The node was remove()d and still names its parent, which does not
    // list it; the parent's document records the link.
    bool parentLinkKept : 1 = false;
    bool numberCached : 1 = false;
    // nodeName holds a colon: only then can a step match its local part.
    bool nameHasColon : 1 = false;
    bool textSpan : 1 = false;  // see setTextSpan
    // The slot below holds the extra record: a node without one (a parsed
    // reply's) has no value type, name attribute or attributes.
    bool hasExtra : 1 = false;
    // Marked by a subtree's clear or erase to leave its document's list
    // when the edit ends (pelkXMLDoc::takeOutLeaving).
    bool leavingList : 1 = false;
    // Marked by moveNodes to change lists when the move ends: a mark of
    // its own, so a move made by a user pointer's deleter during a clear
    // takes none of the clear's nodes, nor the clear any of the move's.
    bool movingList : 1 = false;
    // A document's node list holds the node (kept by pelkDocNodeList): the
    // list of the document it names, which setXMLDoc keeps so. A node that
    // names a document without being listed (detachNode handed it over, or
    // setXMLDoc named it when no list held it) is never marked for a
    // list's walk, which would not find it.
    bool listed : 1 = false;
    // The node's block is one of a document's (pelkDocPool::DocBlocks),
    // whose slab names the node's document unless `ownerApart`.
    bool inDocSlab : 1 = false;
    // The node's document is not the one its block names: it is the extra
    // record's `owner`, or none without a record (a document's clear let
    // go of a node a caller keeps; a move; setXMLDoc).
    bool ownerApart : 1 = false;
    // The cold part is not in the node's block (see newBlock): the extra
    // record's, or the not-found node's static one.
    bool coldApart : 1 = false;
    // The word below holds the child array (word.array), not the slot.
    bool childArray : 1 = false;
    // nodeName or xmlValue may own its bytes: clear only on a parser's
    // node (makeScanned), whose texts are borrowed, until a write that may
    // copy (a setter, ownTexts, a swap) sets it for good.
    bool textsMayOwn : 1 = true;
    // nodeName's first byte (0 when empty): a search rejects most names
    // without reading their text, which lies elsewhere (in the source).
    char nameHead = 0;
    // One word: the slot (word.slot) while the node has no child array,
    // else the array, whose prefix holds the slot when there is one to
    // keep (slot()). The slot holds at most one of: the extra record
    // (hasExtra, for good), the element text span (textSpan) or a cached
    // number (numberCached: xmlValue read as a plain decimal, valid until
    // a write of xmlValue or a first child forgets it). A node with a slot
    // to keep has a prefixed array, so every caller that makes an array
    // (startChildren), a record (tryMore) or a span (setTextSpan) or takes
    // an array over (adoptChildren) sees to it.
    union Word {
        constexpr Word()
            : slot{}
        {
        }
        pelkNodeSlot slot;
        pelkNodeChildren array;
    } word;
    [[no_unique_address]] ColdMaker coldPart{this};

    // The children: the array, or the shared empty list of a node without
    // one (a view, valid until the list changes).
    pelkChildList children() const
    {
        // The word read either way, then picked: a loop over the list may
        // keep both in registers (a load behind the mark would be read
        // again at every step).
        const pelkChildBlock* const head = word.array.head();
        return pelkChildList(childArray ? head : &pelkNoChildBlock);
    }
    // The slot: the word, or the array's prefix (only while the array is
    // prefixed, which a node with a slot to keep has).
    pelkNodeSlot& slot() { return childArray ? word.array.prefix() : word.slot; }
    const pelkNodeSlot& slot() const { return childArray ? word.array.prefix() : word.slot; }
    // The array, made on first need (prefixed when the node has a slot to
    // keep or `prefixed` asks); a cached number is forgotten. False when
    // no memory is left (nothing changes).
    // Inline, as are the others below: a parse makes an array per branch
    // and a clear frees them.
    bool startChildren(bool prefixed) noexcept
    {
        if (childArray)
            return true;
        const bool keep = hasExtra || textSpan;
        const pelkNodeSlot held = word.slot;
        ::new (&word.array) pelkNodeChildren;
        if (!word.array.start(prefixed || keep)) [[unlikely]] {
            word.slot = held;
            return false;
        }
        if (keep)
            word.array.prefix() = held;
        forgetNumber();
        childArray = true;
        return true;
    }
    // Appends to the array (made on first need); false when no memory is
    // left.
    bool pushChild(pelkXMLNode* child) noexcept
    {
        if (!childArray && !startChildren(false)) [[unlikely]]
            return false;
        return word.array.push_back(child);
    }
    // Takes `child` out of the array; false when it holds no such child.
    bool eraseChild(const pelkXMLNode* child) noexcept
    {
        return childArray && word.array.erase(child);
    }
    // Gives the array (if any) to `into` (which holds none), the slot back
    // in the word: lets a caller walk children that may unlink themselves.
    void takeChildrenOut(pelkNodeChildren& into) noexcept
    {
        if (!childArray)
            return;
        const pelkNodeSlot held = word.array.prefixed() ? word.array.prefix() : pelkNodeSlot{};
        word.array.moveTo(into);  // leaves the shared empty head
        childArray = false;
        // A walk that began while the node had children reads the word as
        // a list until it ends: an empty one, or the record (whose head is
        // one). A span goes back only on a dying node (a clear drops it
        // first).
        if (hasExtra || textSpan)
            word.slot = held;
    }
    // Frees the array (if any), the slot back in the word; the batched
    // form of a document's clear too.
    void dropChildren() noexcept
    {
        pelkNodeChildren taken;
        takeChildrenOut(taken);
        taken.reset();
    }
    void dropChildren(pelkDocPool::ReleaseBatch& small, pelkDocPool::ReleaseBatch& larger) noexcept
    {
        pelkNodeChildren taken;
        takeChildrenOut(taken);
        taken.reset(small, larger);
    }
    // Makes the array (if any) prefixed; false when no memory is left.
    bool prefixChildren() noexcept { return !childArray || word.array.addPrefix(); }
    // Takes `other`'s array (this node holding none), other's slot back in
    // its word, this node's in the prefix: the array must be prefixed when
    // this node has a slot to keep (prefixChildren first).
    void adoptChildren(pelkXMLNode& other) noexcept;
};

// The not-found node's storage: constant-initialised, so it exists before
// any static constructor runs, and never destroyed, as detached threads may
// still read it after main returns.
union pelkXMLNodeNotFoundStorage {
    struct Parts {
        pelkXMLNode node;
        pelkXMLNode::Cold cold;
        constexpr Parts()
            : node(pelkXMLNode::NotFoundTag{}),
              cold(pelkXMLNode::NotFoundTag{})
        {
        }
    } parts;
    constexpr pelkXMLNodeNotFoundStorage()
        : parts()
    {
    }
    ~pelkXMLNodeNotFoundStorage() {}
};
extern constinit pelkXMLNodeNotFoundStorage pelkXMLNodeNotFound;

constexpr pelkXMLNode* pelkXMLNode::returnNotFound() { return &pelkXMLNodeNotFound.parts.node; }
constexpr pelkXMLNode::Cold* pelkXMLNode::notFoundCold() { return &pelkXMLNodeNotFound.parts.cold; }
