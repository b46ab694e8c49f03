// pelkXMLDoc: named indexes and subsets.
//
// Named indexes over lists of like-named elements, and subsets: one named
// child of every element of such a list. Both point into the tree and own
// nothing; clear() and a new parse empty them (keeping index names).
#include "foundation/doc/doc_index.h"

#include "foundation/doc/doc_iterator.h"

// The path leads to one element, and the elements indexed are the children of its parent that
// share its name. The result tells whether an index of this name exists, not whether this call
// stored anything: a path that finds nothing still gives true for a name made earlier.
bool pelkXMLDoc::createIndex(std::string name, std::string path, std::string keyName,
                             std::string valueName)
{
    auto existing = indexes.find(name);
    // Emptied in place rather than erased, so a map pointer got from getIndex survives a rebuild;
    // iterators into the map do not.
    if (existing != indexes.end())
        existing->second.clear();
    pelkXMLNode* first = find(path.c_str());
    pelkXMLNode* parent = first->found() ? first->getParentNode() : nullptr;
    if (!parent)
        return indexes.count(name) > 0;
    for (pelkXMLNodeIterator element(parent); !element.end(); element++) {
        if (*element.first() != *first->getNodeName())
            continue;
        pelkXMLNode* key = nullptr;
        pelkXMLNode* value = nullptr;
        for (pelkXMLNodeIterator child(element.second()); !child.end(); child++) {
            if (*child.first() == keyName.c_str())
                key = child.second();
            if (*child.first() == valueName.c_str())
                value = child.second();
            // The first complete pair ends the scan of an element. Until then a repeated key child
            // replaces the earlier one, so children k=1, k=2, v are stored under 2. A new name
            // gets its map here, so without a complete pair it is not added.
            if (key && value) {
                indexes[name].emplace(key->getValue(), value);
                break;
            }
        }
    }
    return indexes.count(name) > 0;
}

std::multimap<std::string, pelkXMLNode*>* pelkXMLDoc::getIndex(const char* name)
{
    auto index = indexes.find(name ? name : "");
    return index == indexes.end() ? nullptr : &index->second;
}

pelkXMLNode* pelkXMLDoc::findNodeByIndex(const char* name, const char* key)
{
    auto* index = getIndex(name);
    if (!index || !key)
        return pelkXMLNode::returnNotFound();
    auto entry = index->find(key);
    return entry == index->end() ? pelkXMLNode::returnNotFound() : entry->second;
}

int pelkXMLDoc::subsetAppend(std::string path, std::string childName)
{
    pelkXMLNode* first = find(path.c_str());
    if (first->notFound() || !first->getParentNode())
        return 0;
    int appended = 0;
    for (pelkXMLNodeIterator element(first->getParentNode()); !element.end(); element++) {
        if (*element.first() != *first->getNodeName())
            continue;
        // At most one child per element is taken, and an element without one adds nothing to the
        // count.
        for (pelkXMLNodeIterator child(element.second()); !child.end(); child++)
            if (*child.first() == childName.c_str()) {
                subsetNodes.push_back(child.second());
                ++appended;
                break;
            }
    }
    return appended;
}

int pelkXMLDoc::subset(std::string path, std::string childName)
{
    subsetClear();
    return subsetAppend(std::move(path), std::move(childName));
}

std::string pelkXMLDocIndex::find(const char* key)
{
    found = false;
    if (!index || !key)
        return {};
    auto entry = index->find(key);
    if (entry == index->end())
        return {};
    std::string value;
    found = entry->second->getValue(value, true);
    return value;
}

std::string pelkXMLDocIndex::findFirstInRange(const char* low, const char* high)
{
    found = inRange = false;
    if (!index || !low || !high)
        return {};
    const std::string from = low, to = high;
    // Reversed bounds could put current behind rangeEnd, and the steps would then run off the map
    // without meeting it.
    if (from > to)
        return {};  // an empty range, not an invalid one
    // Both bounds are inclusive: with keys a, b, b, d the range b to c starts at the first b and
    // stops before d. Keys compare as text, so 10 sorts before 9.
    current = index->lower_bound(from);
    rangeEnd = index->upper_bound(to);
    found = inRange = current != rangeEnd;
    return getLastValue();
}

std::string pelkXMLDocIndex::findNextInRange()
{
    // At rangeEnd the cursor stays put, so further calls keep giving an empty string.
    if (inRange && current != rangeEnd) {
        ++current;
        found = current != rangeEnd;
    } else {
        found = false;
    }
    return getLastValue();
}

std::string pelkXMLDocIndex::getLastValue()
{
    if (!inRange || !found)
        return {};
    return current->second->getValue();
}

std::string pelkXMLDocIndex::getLastKey()
{
    if (!inRange || !found)
        return {};
    return current->first;
}
