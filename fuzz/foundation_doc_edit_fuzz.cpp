// Documents built from fuzzed text, then edited (copies, erases, mounts,
// insertions, moves into another document, values and attributes, edits of
// the not-found node, edits during a walk of the children, content replaced
// by parsed text) and written back as XML and JSON; the trees must stay
// sound, and the written texts parse into sound trees again.
//
// Input: a seed byte, then the text. The seed picks each node's edit from
// the menu below; new edits take new codes at its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "fuzz/foundation_doc_check.h"

namespace {

constexpr int maxNodes = 2000;
constexpr size_t menuSize = 12;

std::vector<pelkXMLNode*> treeNodes(pelkXMLDoc& doc)
{
    std::vector<pelkXMLNode*> out;
    std::vector<pelkXMLNode*> stack;
    if (doc.getRootNode())
        stack.push_back(doc.getRootNode());
    while (!stack.empty() && out.size() < 500) {
        pelkXMLNode* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        for (int i = node->childCount() - 1; i >= 0; --i)
            if (node->childAt(i)->getXMLDoc() == &doc)
                stack.push_back(node->childAt(i));
    }
    return out;
}

// Every node a document lists names it, once, with name marks that agree
// with its name. (Its tree may hold nodes of other documents here, so
// checkDocument does not apply.)
void listExact(pelkXMLDoc& doc)
{
    for (void* listed : doccheck::listedOnce(doc)) {
        auto* node = static_cast<pelkXMLNode*>(listed);
        doccheck::require(node->getXMLDoc() == &doc);
        doccheck::checkNameMarks(node);
    }
}

// The not-found node as the edited node and as the argument of every edit:
// each is refused, and it stays empty, of no document and without children,
// as every thread that reads it at the same time expects.
void editNotFound(pelkXMLDoc& doc, pelkXMLDoc& guest, pelkXMLNode* node, const std::string& value)
{
    using doccheck::require;
    pelkXMLNode* none = node->find("");
    require(none == pelkXMLNode::nodeNotFound);
    const pelkQuickString key("name", false), text("v", false);
    none->setValue(value, true);
    none->setValue(1.5);
    none->setValue(7L);
    none->setValue(true);
    none->setEnumValue(1);
    none->setAttribute("k", value.c_str());
    none->setAttribute(value.c_str());
    none->setAttribute(key, text);
    none->eraseAttribute("k");
    none->setXMLValue(text)->setXMLValueIsEncoded(false)->setValueType(text);
    none->setJSONType(pelkXMLNode::jsonString)->setIsArray(true)->setNodeType(xmlNodeBranch);
    none->setModifiedFlag(true);
    none->setUserPtr(&doc, nullptr);
    none->setXMLDoc(&doc)->setParentNode(node);
    node->setParentNode(none);
    none->retain();
    none->release();
    none->createChildNode("c", value.c_str());
    none->createSingleNode("a/b");
    none->createNode("x");
    none->childAdd(node);
    node->childAdd(none);
    none->childInsertAt(0, node);
    node->childInsertAt(0, none);
    std::vector<pelkXMLNode*> some{node};
    none->childrenAdd(some);
    pelkXMLNode::copyNodes(none, node, false);
    pelkXMLNode::copyNodes(node, none, false);
    pelkXMLNode::copyNodesReplacingDest(none, node, true);
    pelkXMLNode::copyNodesReplacingDest(node, none, true);
    none->cloneSibling(node);
    node->cloneSibling(none);
    *none + guest;
    *none - guest;
    *none = "<x/>";
    *none = value.c_str();
    none->detachFromXMLDocSource();
    none->remove();
    none->erase();
    none->clear();
    doc.moveNodes(none);
    doc.detachNode(none);
    doc.copyNodes(none, false);
    doc.setRootNode(none);
    require(none->notFound() && none->getXMLDoc() == nullptr && none->getParentNode() == none);
    require(none->childCount() == 0 && none->getChildrenPtr()->isEmpty());
    require(none->getNodeName()->length == 0 && none->getXMLValue()->length == 0);
    require(!none->getAttributes()->head && none->getValueType()->length == 0);
    require(!none->isArray() && !none->isModified() && !none->isJSONTypeSet());
    require(none->getNodeType() == xmlNodeLeaf && none->getRefCount() == 0);
    require(none->getUserPtr() == nullptr && none->c_str()[0] == 0);
    require(doc.getRootNode() != none);
}

// Edits while an iterator walks `node`'s children, each step's edit picked
// by `pick`: the current child's value, content, or its whole subtree, a
// child appended (the array may move) or the current one moved to the
// front (met again). The iterator reads the list again at every step.
void editDuringWalk(pelkXMLDoc& doc, pelkXMLNode* node, size_t pick, const std::string& value)
{
    int step = 0;
    for (pelkXMLNodeIterator it(node); !it.end() && step < 8; it++, ++step) {
        pelkXMLNode* child = it.second();
        doccheck::require(child != nullptr);
        switch ((pick + static_cast<size_t>(step)) % 5) {
        case 0: child->setValue(value, true); break;
        case 1:
            if (doc.getNodes().length() < maxNodes)
                node->createChildNode("w", value.c_str());
            break;
        case 2: child->erase(); break;
        case 3: child->clear(); break;
        default: node->childInsertAt(0, child); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    if (size < 2)
        return 0;
    const uint8_t seed = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The guest is declared first, so it goes last: the documents whose
    // nodes mount its root release it first. The document parsed from
    // the input goes before `other`, whose tree may hold its nodes.
    pelkXMLDoc guest, other, doc;
    if (!doc.parseXMLFromCString(text.data(), static_cast<long>(text.size())) || !doc.getRootNode())
        return 0;
    guest.parseXMLFromCString("<guest a=\"1\">g</guest>", 0);
    other.parseXMLFromCString("<other><o/></other>", 0);

    std::vector<pelkXMLNode*> nodes = treeNodes(doc);
    std::vector<pelkXMLNode*> removed;
    const std::string value = text.substr(0, 16);
    for (size_t i = 0; i < nodes.size(); ++i) {
        pelkXMLNode* node = nodes[i];
        // The edits that may delete nodes of the list: taken again from the
        // tree after them (the root stays first).
        bool deletes = false;
        switch ((seed + i) % menuSize) {
        case 0: node->setValue(value, true); break;
        case 1: node->setAttribute("k", value.c_str()); break;
        case 2: node->createChildNode("c", value.c_str()); break;
        case 3:
            // A copy of an ancestor holds every copy made below it so
            // far: without a bound the tree doubles with each one, and
            // the erases below (each a walk of the document's node
            // list) then take quadratic time in its exponential size.
            if (doc.getNodes().length() < maxNodes)
                pelkXMLNode::copyNodes(node, nodes[(i * 7) % nodes.size()], i % 2 == 0);
            break;
        case 4: *node + guest; break;
        case 5: node->setAttribute(value.c_str()); break;
        // Moves that the child lists cannot make in the child's own
        // cell (an insertion) or that cross documents; never the root.
        case 6:
            if (i > 0)
                nodes[(i * 5) % nodes.size()]->childInsertAt(static_cast<int>(i % 4) - 1, node);
            break;
        case 7:
            if (i > 0)
                other.getRootNode()->childAdd(node);
            break;
        case 8:
            if (i > 0 && i % 3 == 0) {
                node->remove();
                removed.push_back(node);
            }
            break;
        case 9: editNotFound(doc, guest, node, value); break;
        case 10:
            editDuringWalk(doc, node, seed + i, value);
            deletes = true;
            break;
        default: {
            // Content replaced by parsed text: another node's XML, or a
            // piece of the input (XML or JSON, well formed or not).
            std::string replacement = text.substr((i * 13) % text.size(), 48);
            if (i % 2 == 0)
                replacement = doc.getNodes().length() < maxNodes
                                  ? nodes[(i * 3) % nodes.size()]->AsXML()
                                  : std::string();
            *node = replacement.c_str();
            deletes = true;
            break;
        }
        }
        if (deletes)
            nodes = treeNodes(doc);
    }
    listExact(doc);
    listExact(other);
    listExact(guest);
    doccheck::checkElementTexts(doc);
    doccheck::checkElementTexts(other);
    doccheck::readDocument(doc, value);
    const std::string asXML = doc.AsXML(nullptr, false);
    const std::string asJSON = doc.AsJSON();
    doc.AsXMLIndented("  ");
    pelkXMLDoc json;
    // Not every tree maps back (an array holding an object and then a
    // scalar does not parse), so only soundness is checked here.
    json.parseJSONFromCString(asJSON.c_str(), static_cast<long>(asJSON.size()));
    doccheck::checkDocument(json);
    pelkXMLDoc copy(doc);
    doccheck::checkDocument(copy);

    // Unmount the guest everywhere (or leave it to the host's end), then
    // erase part of the tree, then place the removed nodes again: their
    // parents may be gone by now.
    for (pelkArray* cell = seed % 4 < 2 ? &doc.getNodes() : nullptr; cell; cell = cell->getNext()) {
        auto* node = static_cast<pelkXMLNode*>(cell->getItem());
        while (node && guest.getRootNode()->getRefCount() > 1) {
            const int before = node->childCount();
            *node - guest;
            if (node->childCount() == before)
                break;
        }
    }
    nodes = treeNodes(doc);
    // Subtrees moved to `other` while they stay in this tree: the erases
    // below then meet nodes of two documents, and the lists must say so.
    if (seed & 8)
        for (size_t i = 1; i < nodes.size(); i += 5)
            if (nodes[i]->getXMLDoc() == &doc)
                other.moveNodes(nodes[i]);
    listExact(doc);
    listExact(other);
    for (size_t i = nodes.size(); i-- > 1;)
        if ((seed + i) % 3 == 0)
            nodes[i]->erase();
    listExact(doc);
    listExact(other);
    if (seed % 2)
        doc.getRootNode()->clear();
    for (pelkXMLNode* node : removed) {
        node->getPath();
        node->getNodeChildPosition();
        doc.getRootNode()->childAdd(node);
    }
    doc.AsXML(nullptr, false);
    other.AsXML(nullptr, false);
    if (!removed.empty())
        removed.front()->erase();
    return 0;
}
