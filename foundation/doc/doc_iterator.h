#pragma once
// Cursors over the document model. pelkXMLNodeIterator walks the direct
// children of a node and is how every reply reader reads its members:
// first() the member name, second() the member node; a JSON array is a run
// of same-named children. The walked node must outlive the iterator and its
// child list must not change meanwhile. One thread per iterator.
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/keyvalue.h"

class pelkXMLNodeIterator {
public:
    pelkXMLNodeIterator() = default;
    // Inline: a reader makes one per object it reads.
    explicit pelkXMLNodeIterator(pelkXMLNode* node)
    {
        if (node && node->childArray)
            list = &node->word.array;
    }
    explicit pelkXMLNodeIterator(pelkXMLDoc& doc)
        : pelkXMLNodeIterator(doc.getRootNode())
    {
    }
    explicit pelkXMLNodeIterator(pelkXMLDoc* doc)
        : pelkXMLNodeIterator(doc ? doc->getRootNode() : nullptr)
    {
    }

    bool end() const { return index >= list->size(); }
    // The member's name; the not-found node's (empty) at the end.
    const pelkQuickString* first() const
    {
        return (end() ? pelkXMLNode::returnNotFound() : (*list)[index])->getNodeName();
    }
    // Null at the end.
    pelkXMLNode* second() const { return end() ? nullptr : (*list)[index]; }
    bool operator++(int)
    {
        // A branch, not a sum: the next step's loads then need not wait
        // for this list's count, which may be a miss.
        if (end()) [[unlikely]]
            return false;
        ++index;
        return !end();
    }
    bool operator--(int);
    int position() const { return index; }

private:
    // The word of the walked node's array, read again at each step, so an
    // append meanwhile (which may move the array) leaves no stale pointer
    // here, and a clear ends the walk (the word then reads as an empty
    // list). A node without children when the walk begins (or no node)
    // gives the shared empty list: it stays empty for the walk.
    const pelkNodeChildren* list = &pelkNodeChildren::noList;
    int index = 0;
};

class pelkKeyValuePairIterator {
public:
    pelkKeyValuePairIterator() = default;
    explicit pelkKeyValuePairIterator(const pelkKeyValueArray* list)
    {
        _init(list ? list->head : nullptr);
    }

    bool _init(pelkKeyValuePair* pair);
    bool end() const { return current == nullptr; }
    pelkKeyValuePair* first() const { return current; }
    pelkQuickString* second() const { return current ? &current->value : nullptr; }
    bool operator++(int);

private:
    pelkKeyValuePair* head = nullptr;
    pelkKeyValuePair* current = nullptr;
};

// A node's attributes (stored text), then its own value as "value" when it
// has no children, then its children (decoded values), as one walk.
class pelkXMLNodeAndAttributesIterator {
public:
    explicit pelkXMLNodeAndAttributesIterator(pelkXMLDoc* doc);
    pelkXMLNodeAndAttributesIterator& operator=(pelkXMLNode* node);

    bool end();
    const pelkQuickString* first();
    std::string second();
    bool operator>>(std::string& out);
    bool operator++(int);

private:
    void settle();  // leaves the attribute part once it is used up

    bool inAttributes = false;
    bool onValue = false;
    pelkXMLNode* node = nullptr;
    pelkKeyValuePairIterator attribute;
    pelkXMLNodeIterator child;
};

// The root's children ordered by key values (stable).
class pelkXMLNodeSortIterator {
public:
    explicit pelkXMLNodeSortIterator(pelkXMLDoc& doc)
        : root(doc.getRootNode())
    {
    }

    // Keys: the concatenated attribute-or-child values named by `keys`.
    // False, with an empty list, when a child's key is empty.
    bool sortBy(const std::vector<std::string>& keys, bool ignoreCase);
    bool sortBy(const std::string& keys, bool ignoreCase);
    pelkXMLNode* getNode() const;
    const pelkQuickString* first() const;
    // Steps to the next node in order; false past the last.
    bool operator++(int);
    bool end() const { return getNode() == nullptr; }

private:
    pelkXMLNode* root = nullptr;
    std::vector<pelkXMLNode*> sorted;
    int position = -1;
};
