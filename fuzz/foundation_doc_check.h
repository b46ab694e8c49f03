#pragma once
// Tree invariants that every parse must leave, checked after each fuzzed
// input: parent links, cached child counts and last cells, every node held
// by the document, no cycles, every slice either owned or inside the
// document's source, and name marks that agree with the name.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

// The marks a search reads instead of the name (doc_node.h).
struct pelkXMLNodeMarks {
    static bool nameHasColon(const pelkXMLNode& node) { return node.nameHasColon; }
    static char nameHead(const pelkXMLNode& node) { return node.nameHead; }
};

namespace doccheck {

inline void require(bool ok)
{
    if (!ok)
        std::abort();
}

inline void checkSlice(const pelkQuickString& s, const pelkXMLDoc& doc)
{
    require(s.length >= 0);
    if (s.length == 0 || s.ownsMemory)
        return;
    const char* begin = doc.getSource();
    require(begin != nullptr);
    require(s.data >= begin && s.data + s.length <= begin + doc.getSourceLength());
}

inline bool isConstant(const pelkQuickString& s) { return s == "root" || s == "anon"; }

// The name marks agree with a plain scan of the name: its first byte, and a
// colon anywhere in it. A name with a colon matches its local part (the
// bytes after its last colon) as a local-name step.
inline void checkNameMarks(const pelkXMLNode* node)
{
    const pelkQuickString& name = *node->getNodeName();
    const int32_t length = name.data && name.length > 0 ? name.length : 0;
    const char* colon = nullptr;
    for (int32_t i = 0; i < length; ++i)
        if (name.data[i] == ':')
            colon = name.data + i;
    require(pelkXMLNodeMarks::nameHead(*node) == (length > 0 ? name.data[0] : 0));
    require(pelkXMLNodeMarks::nameHasColon(*node) == (colon != nullptr));
    if (colon) {
        pelkQuickString local;
        local.borrow(colon + 1, static_cast<int32_t>(name.data + length - colon - 1));
        require(node->nodeNameEquals(local, true));
    }
}

inline void checkNode(pelkXMLNode* node, pelkXMLDoc& doc, const std::unordered_set<void*>& held,
                      std::unordered_set<void*>& seen, int depth)
{
    require(depth <= 1100);
    require(seen.insert(node).second);  // each node once: no cycles, no sharing
    require(held.count(node) == 1);
    require(node->getXMLDoc() == &doc);
    if (!isConstant(*node->getNodeName()))
        checkSlice(*node->getNodeName(), doc);
    checkSlice(*node->getXMLValue(), doc);
    checkSlice(*node->getNameAttribute(), doc);
    for (pelkKeyValuePair* pair = node->getAttributes()->head; pair; pair = pair->next) {
        checkSlice(pair->key, doc);
        checkSlice(pair->value, doc);
    }
    const pelkArray* children = node->getChildrenPtr();
    int walked = 0;
    const pelkArray* last = children;
    for (const pelkArray* cell = children; cell; cell = cell->getNext()) {
        last = cell;
        auto* child = static_cast<pelkXMLNode*>(cell->getItem());
        if (!child) {
            require(cell == children && !cell->getNext());
            continue;
        }
        ++walked;
        require(child->getParentNode() == node);
        checkNode(child, doc, held, seen, depth + 1);
    }
    require(children->lastElement() == last);
    require(node->childCount() == walked);
}

// The nodes `doc` lists, each required to be listed once.
inline std::unordered_set<void*> listedOnce(pelkXMLDoc& doc)
{
    std::unordered_set<void*> held;
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
        if (cell->getItem())
            require(held.insert(cell->getItem()).second);
    require(doc.getNodes().length() == static_cast<int>(held.size()));
    return held;
}

inline void checkDocument(pelkXMLDoc& doc)
{
    const std::unordered_set<void*> held = listedOnce(doc);
    for (void* node : held)  // in the tree or not (a failed parse's, a replaced root)
        checkNameMarks(static_cast<pelkXMLNode*>(node));
    pelkXMLNode* root = doc.getRootNode();
    if (!root)
        return;
    require(root->getNodeType() == xmlNodeRoot);
    std::unordered_set<void*> seen;
    checkNode(root, doc, held, seen, 0);
}

// Every node's element text, after any edits: none, or its own source
// text, which starts with "<" and its name (a copy has none; replaced
// content takes the parsed root's name and text together). Reading it
// moves a span into the extra record.
inline void checkElementTexts(pelkXMLDoc& doc)
{
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext()) {
        auto* node = static_cast<pelkXMLNode*>(cell->getItem());
        if (!node)
            continue;
        const pelkQuickString& text = *node->getXMLText();
        const pelkQuickString& name = *node->getNodeName();
        if (text.length <= 0)
            continue;
        require(text.data[0] == '<' && text.length > name.length);
        require(name.length <= 0 || std::memcmp(text.data + 1, name.data, name.length) == 0);
    }
}

// Runs the readers over every node: typed getters, decoders, attribute
// look-ups, navigation and the iterators. Only crashes and sanitizer
// reports count; the results are whatever the input makes them.
inline void readNode(pelkXMLNode* node, int budget)
{
    double d;
    long l;
    int i;
    bool b;
    float f;
    std::string text;
    node->getValue(d);
    node->getValue(l);
    node->getValue(i);
    node->getValue(b);
    node->getValue(f);
    node->getValue(text, false);
    node->getValue(text, true);
    node->getValue();
    node->c_str();
    for (pelkKeyValuePair* pair = node->getAttributes()->head; pair; pair = pair->next)
        node->getAttribute(pair->key.AsString(), "");
    node->getPath();
    node->getNodeChildPosition();
    node->nextSibling(nullptr);
    if (budget > 0) {
        const std::string name = node->getNodeName()->AsString();
        node->find(name.c_str(), false);
        node->find(("../" + name).c_str(), false);
    }
    for (pelkXMLNodeIterator it(node); !it.end(); it++)  // a mounted root keeps its own links
        require(it.second()->getParentNode() == node
                || it.second()->getXMLDoc() != node->getXMLDoc());
}

inline void readDocument(pelkXMLDoc& doc, const std::string& path)
{
    int budget = 2000;  // path searches walk subtrees: bound the work per input
    for (pelkArray* cell = &doc.getNodes(); cell; cell = cell->getNext())
        if (cell->getItem())
            readNode(static_cast<pelkXMLNode*>(cell->getItem()), budget--);
    pelkXMLNodeAndAttributesIterator walk(&doc);
    for (std::string value; !walk.end(); walk++)
        walk >> value;
    doc.find(path.c_str());
    doc.find(("//" + path).c_str());
    pelkXMLNodeSortIterator sorter(doc);
    sorter.sortBy("id,name", true);
}

}  // namespace doccheck
