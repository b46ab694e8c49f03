#pragma once
// The nodes a document holds, in order of creation: a singly linked list
// through each node's own link (pelkXMLNode::nextInDoc), so holding a node
// costs the document no block of its own. The list never owns a node: the
// document deletes them, and a node is taken out before it is deleted or
// joins another list. Not thread-safe: one thread at a time per document.
#include <cstdint>

#include "foundation/doc/doc_node.h"

class pelkDocNodeList {
public:
    pelkDocNodeList() = default;
    pelkDocNodeList(const pelkDocNodeList&) = delete;
    pelkDocNodeList& operator=(const pelkDocNodeList&) = delete;

    bool empty() const { return !first; }
    int32_t size() const { return count; }
    // Grows with every change of the list (a node in, out or moved along):
    // equal counts mean the same nodes in the same order.
    uint64_t changeCount() const { return changes; }

    // Appends `node`, which no list holds.
    void push_back(pelkXMLNode* node)
    {
        node->cold()->nextInDoc = nullptr;
        node->listed = true;
        (first ? last->cold()->nextInDoc : first) = node;
        last = node;
        ++count;
        ++changes;
    }
    // Takes `node` out, searched from the front; false when the list does
    // not hold it.
    bool erase(const pelkXMLNode* node);
    // Appends every node of `other`, which is left empty.
    void splice(pelkDocNodeList& other);
    // Takes out the `marked` nodes that `leaves(node)` names, in one walk
    // that ends at the last of them, and calls `use(node)` for each once it
    // is out (`use` may delete it). Only listed nodes may be counted in
    // `marked` (pelkXMLNode::listed).
    template <class Leaves, class Use>
    void eraseMarked(int32_t marked, Leaves leaves, Use use)
    {
        pelkXMLNode* before = nullptr;
        for (pelkXMLNode* node = first; node && marked > 0;) {
            pelkXMLNode* following = node->cold()->nextInDoc;
            if (leaves(node)) {
                (before ? before->cold()->nextInDoc : first) = following;
                if (last == node)
                    last = before;
                node->cold()->nextInDoc = nullptr;
                node->listed = false;
                --count;
                ++changes;
                --marked;
                use(node);
            } else {
                before = node;
            }
            node = following;
        }
    }

    // Calls `use(node)` for every node in order; `use` may delete the node
    // it is given (the link is read first), but no other.
    template <class Use>
    void forEach(Use use) const
    {
        for (pelkXMLNode* node = first; node;) {
            pelkXMLNode* following = node->cold()->nextInDoc;
            use(node);
            node = following;
        }
    }
    // Empties the list, then calls `use(node)` for every node it held, in
    // order, as forEach does.
    template <class Use>
    void drain(Use use)
    {
        pelkXMLNode* node = first;
        first = last = nullptr;
        count = 0;
        ++changes;
        while (node) {
            pelkXMLNode* following = node->cold()->nextInDoc;
            node->cold()->nextInDoc = nullptr;
            node->listed = false;
            use(node);
            node = following;
        }
    }

    // The nodes as a pelkArray (the document's getNodes()): `into` is
    // emptied and filled; std::bad_alloc when no memory is left.
    void copyTo(pelkArray& into) const;

private:
    pelkXMLNode* first = nullptr;
    pelkXMLNode* last = nullptr;
    int32_t count = 0;
    uint64_t changes = 0;
};
