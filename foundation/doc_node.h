#pragma once
// One node of the document model: an XML element or a JSON member. Its
// attributes are a key-value list on the node, its text is its value
// (stored encoded: XML entities or JSON escapes), its children a list.
//
// Ownership: the document that created a node owns it (its node list, not
// the tree, decides); child lists, parent links and root pointers never
// own. Lookups never return null but the shared not-found node, which
// never changes and refuses every write, so it may be read from any number
// of threads at once. Any other node is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/keyvalue.h"
#include "foundation/pelk_array.h"
#include "foundation/quickstring.h"

class pelkXMLDoc;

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

    pelkXMLNode() = default;
    explicit pelkXMLNode(const char* name);
    explicit pelkXMLNode(const pelkQuickString& name);
    // A copy without parent, document or children. Structure only: name,
    // kind, array mark, value type and attributes; else also the value,
    // marks, JSON kind and user pointer. Every text is an owned copy.
    pelkXMLNode(const pelkXMLNode* other, bool structureOnly);
    ~pelkXMLNode();
    pelkXMLNode(const pelkXMLNode&) = delete;
    pelkXMLNode& operator=(const pelkXMLNode&) = delete;

    // Nodes come from the document model's block pool.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    static pelkXMLNode* returnNotFound();
    bool notFound() const { return this == returnNotFound(); }
    bool found() const { return !notFound(); }

    int retain();
    int release();
    pelkXMLDoc* getXMLDoc() const { return xmlDoc; }
    pelkXMLNode* setXMLDoc(pelkXMLDoc* doc);
    pelkXMLNode* getParentNode();
    pelkXMLNode* setParentNode(pelkXMLNode* parent);
    pelkArray* getChildrenPtr();
    int childCount() const;
    pelkXMLNode* childAt(int i) const;
    pelkQuickString* getNodeName() { return &nodeName; }
    pelkQuickString* getNameAttribute() { return &nameAttribute; }
    pelkQuickString* getXMLText() { return &xmlText; }
    pelkQuickString* getXMLValue() { return &xmlValue; }
    pelkQuickString* getValueType() { return &valueType; }
    pelkKeyValueArray* getAttributes() { return &attributes; }
    pelkXMLNodeType getNodeType() const { return nodeType; }
    pelkXMLNode* setNodeType(pelkXMLNodeType type);
    pelkXMLNode* setXMLValue(const pelkQuickString& value);
    pelkXMLNode* setXMLValueIsEncoded(bool encoded);
    bool isXMLValueEncoded() const { return valueIsEncoded; }
    pelkXMLNode* setValueType(const pelkQuickString& type);
    pelkXMLNode* setJSONType(JSONType type);
    bool isJSONTypeSet() const { return jsonTypeSet; }
    JSONType getJSONType() const { return jsonType; }
    bool isArray() const { return arrayElement; }
    pelkXMLNode* setIsArray(bool array);
    bool isModified() const { return modified; }
    int getRefCount() const { return refCount; }
    void* getUserPtr() const { return userPtr; }
    pelkXMLNode* setAttribute(const pelkQuickString& key, const pelkQuickString& value);

    // Appends `child` and sets its parent; null for a null child, the
    // not-found node (either side), or when the list cannot grow.
    pelkXMLNode* childAdd(pelkXMLNode* child);
    // True marks this node and every ancestor; false clears this one only.
    void setModifiedFlag(bool isModified, bool unused = true);

private:
    friend class pelkXMLDoc;

    // The parsers' append: no checks, no walks; the caller knows `child`
    // is a fresh node of the same document.
    bool appendParsedChild(pelkXMLNode* child);
    // The parsers' mark: stops at the first ancestor already marked, which
    // during a parse means all above it are marked too.
    void markParsedModified();

    pelkXMLNodeType nodeType = xmlNodeLeaf;
    pelkQuickString nodeName;
    pelkQuickString nameAttribute;
    pelkArray children;
    pelkXMLNode* parentNode = nullptr;
    bool modified = false;
    bool arrayElement = false;
    bool jsonTypeSet = false;
    JSONType jsonType = jsonUnknown;
    pelkXMLDoc* xmlDoc = nullptr;
    void* userPtr = nullptr;
    void (*userPtrDelete)(void*) = nullptr;
    pelkQuickString decodedValue;
    pelkQuickString xmlText;
    pelkQuickString xmlValue;
    bool valueIsEncoded = true;
    pelkQuickString valueType;
    pelkKeyValueArray attributes;
    int16_t refCount = 0;
};
