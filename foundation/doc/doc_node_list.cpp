#include "foundation/doc/doc_node_list.h"

#include <new>

bool pelkDocNodeList::erase(const pelkXMLNode* node)
{
    pelkXMLNode* before = nullptr;
    for (pelkXMLNode* at = first; at; before = at, at = at->cold()->nextInDoc) {
        if (at != node)
            continue;
        (before ? before->cold()->nextInDoc : first) = at->cold()->nextInDoc;
        if (last == at)
            last = before;
        at->cold()->nextInDoc = nullptr;
        at->listed = false;
        --count;
        ++changes;
        return true;
    }
    return false;
}

void pelkDocNodeList::splice(pelkDocNodeList& other)
{
    if (&other == this || !other.first)
        return;
    (first ? last->cold()->nextInDoc : first) = other.first;
    last = other.last;
    count += other.count;
    ++changes;
    other.first = other.last = nullptr;
    other.count = 0;
    ++other.changes;
}

void pelkDocNodeList::copyTo(pelkArray& into) const
{
    into.clear();
    for (pelkXMLNode* node = first; node; node = node->cold()->nextInDoc)
        if (!into.push_back(node))
            throw std::bad_alloc();
}
