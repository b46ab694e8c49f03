#pragma once
// Helpers of the document-model tests: a compact text dump of a tree (one
// line per node, indented by depth: name, attributes, raw value, JSON kind,
// marks), the names a document lists, names held in buffers of exactly
// their size, and the reply samples kept with the tests.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"

inline void dumpNode(pelkXMLNode* node, int depth, std::string& out)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += node->getNodeName()->AsString();
    for (pelkKeyValuePair* pair = node->getAttributes()->head; pair; pair = pair->next)
        out += " @" + pair->key.AsString() + "=" + pair->value.AsString();
    if (node->getXMLValue()->data)
        out += " =" + node->getXMLValue()->AsString();
    if (node->isJSONTypeSet())
        out += " #" + std::to_string(node->getJSONType());
    if (node->isArray())
        out += " []";
    if (!node->getValueType()->empty())
        out += " type:" + node->getValueType()->AsString();
    out += '\n';
    for (int i = 0; i < node->childCount(); ++i)
        dumpNode(node->childAt(i), depth + 1, out);
}

inline std::string dump(pelkXMLDoc& doc)
{
    std::string out;
    if (doc.getRootNode())
        dumpNode(doc.getRootNode(), 0, out);
    return out;
}

// Parses one node into `doc` and gives the pool's empty slabs back: the
// resident bytes a test of a long-lived document's memory starts from.
inline size_t residentWithDocumentOfOneNode(pelkXMLDoc& doc)
{
    doc.parseXMLFromCString("<keep/>", 0);
    pelkDocPool::giveBackEmptySlabs();
    return pelkDocPool::residentBytes();
}

// The names of the nodes `doc` lists (getNodes()), in the list's order.
inline std::vector<std::string> listedNames(pelkXMLDoc& doc)
{
    std::vector<std::string> names;
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
        if (cell->getItem())
            names.push_back(static_cast<pelkXMLNode*>(cell->getItem())->getNodeName()->AsString());
    return names;
}

// A slice borrowing `length` bytes of `filler`, with a colon at `colon`
// (none when negative), held in a buffer of exactly that size so a read
// past the name is caught. `held` keeps the buffer: it must outlive the
// nodes named by the slice.
inline pelkQuickString exactSizeName(std::vector<std::unique_ptr<char[]>>& held, int length,
                                     char filler, int colon)
{
    char* bytes = held.emplace_back(std::make_unique<char[]>(static_cast<size_t>(length))).get();
    std::fill_n(bytes, length, filler);
    if (colon >= 0)
        bytes[static_cast<size_t>(colon)] = ':';
    pelkQuickString name;
    name.borrow(bytes, length);
    return name;
}

// The reply samples kept with the tests (tests/fixtures/).
inline std::string fixturesDir()
{
    namespace fs = std::filesystem;
    return (fs::path(__FILE__).parent_path().parent_path() / "fixtures")
        .lexically_normal()
        .string();
}
