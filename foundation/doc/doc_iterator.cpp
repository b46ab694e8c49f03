/*
 * Moves cursors over a node's children and attributes, joins both into one walk, and steps through
 * a sorted list of the root's children. The joined walk holds one cursor for attributes and one
 * for children, with two flags telling which part it is in; its accessors settle that state before
 * they read. The sorted walk collects node pointers once, in sortBy, and starts before the first
 * of them, so a step must come before the first read.
 */
#include "foundation/doc/doc_iterator.h"

#include <algorithm>
#include <utility>

#include "foundation/text.h"

namespace {

// Shared by every thread: NUL-terminated, so no read of it ever copies.
const pelkQuickString* emptySlice()
{
    static const pelkQuickString* const empty = new pelkQuickString("", false);
    return empty;
}

}  // namespace

bool pelkXMLNodeIterator::operator--(int)
{
    // Stepping back from the first child or from the end swaps in the shared empty list, so the
    // walk is over for good and cannot return to the last child.
    if (end() || index == 0) {
        list = &pelkNodeChildren::noList;
        return false;
    }
    --index;
    return true;
}

bool pelkKeyValuePairIterator::_init(pelkKeyValuePair* pair)
{
    head = current = pair;
    return pair != nullptr;
}

bool pelkKeyValuePairIterator::operator++(int)
{
    if (current)
        current = current->next;
    return current != nullptr;
}

pelkXMLNodeAndAttributesIterator::pelkXMLNodeAndAttributesIterator(pelkXMLDoc* doc)
{
    *this = doc ? doc->getRootNode() : nullptr;
}

pelkXMLNodeAndAttributesIterator& pelkXMLNodeAndAttributesIterator::operator=(pelkXMLNode* walked)
{
    node = walked && walked->found() ? walked : nullptr;
    inAttributes = true;
    onValue = false;
    attribute = pelkKeyValuePairIterator(node ? node->getAttributes() : nullptr);
    // Left empty until settle() moves past the attributes; the child list is looked up only then.
    child = pelkXMLNodeIterator();
    return *this;
}

// Does nothing while an attribute is current. A childless node with attributes a, b and a value
// gives a, b, value; with children, its own value is skipped.
void pelkXMLNodeAndAttributesIterator::settle()
{
    if (!inAttributes || !attribute.end())
        return;
    inAttributes = false;
    if (node && node->childCount() == 0 && node->getXMLValue()->length > 0)
        onValue = true;
    else
        child = pelkXMLNodeIterator(node);
}

bool pelkXMLNodeAndAttributesIterator::end()
{
    settle();
    return !inAttributes && !onValue && child.end();
}

const pelkQuickString* pelkXMLNodeAndAttributesIterator::first()
{
    settle();
    if (inAttributes)
        return &attribute.first()->key;
    if (onValue) {
        static const pelkQuickString* const valueName = new pelkQuickString("value", false);
        return valueName;
    }
    return child.first();
}

std::string pelkXMLNodeAndAttributesIterator::second()
{
    settle();
    if (inAttributes)
        return attribute.second()->AsString();
    if (onValue)
        return node->getValue();
    return child.end() ? std::string() : child.second()->getValue();
}

bool pelkXMLNodeAndAttributesIterator::operator>>(std::string& out)
{
    out.clear();
    settle();
    if (inAttributes) {
        out = attribute.second()->AsString();
        return true;
    }
    if (onValue)
        return *node >> out;
    if (child.end())
        return false;
    return *child.second() >> out;
}

bool pelkXMLNodeAndAttributesIterator::operator++(int)
{
    settle();
    if (inAttributes) {
        attribute++;
    } else if (onValue) {
        onValue = false;
        // An empty child cursor makes end() true once the value has been read.
        child = pelkXMLNodeIterator();
    } else {
        child++;
    }
    return !end();
}

bool pelkXMLNodeSortIterator::sortBy(const std::vector<std::string>& keys, bool ignoreCase)
{
    sorted.clear();
    position = -1;
    std::vector<std::pair<std::string, pelkXMLNode*>> keyed;
    for (pelkXMLNodeIterator it(root); !it.end(); it++) {
        std::string key;
        // Values are joined without a separator, so ab with c ties with a and bc.
        for (const std::string& name : keys)
            key += it.second()->getAttributeOrChildValue(name.c_str());
        if (key.empty())
            return false;
        keyed.emplace_back(ignoreCase ? ToLower(key) : key, it.second());
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Filled only after every child gave a key, so a failed sort leaves the list empty.
    for (auto& entry : keyed)
        sorted.push_back(entry.second);
    return true;
}

bool pelkXMLNodeSortIterator::sortBy(const std::string& keys, bool ignoreCase)
{
    return sortBy(SplitString(keys, ","), ignoreCase);
}

pelkXMLNode* pelkXMLNodeSortIterator::getNode() const
{
    if (position < 0 || position >= static_cast<int>(sorted.size()))
        return nullptr;
    return sorted[static_cast<size_t>(position)];
}

const pelkQuickString* pelkXMLNodeSortIterator::first() const
{
    pelkXMLNode* node = getNode();
    return node ? node->getNodeName() : emptySlice();
}

bool pelkXMLNodeSortIterator::operator++(int)
{
    // Stops at one past the last, so repeated steps cannot overflow the position.
    if (position < static_cast<int>(sorted.size()))
        ++position;
    return getNode() != nullptr;
}
