// Documents built from fuzzed text, then edited (copies, erases, mounts,
// insertions, moves into another document, values and attributes) and
// written back as XML and JSON; the trees must stay sound, and the written
// texts parse into sound trees again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "fuzz/foundation_doc_check.h"

namespace {

constexpr int maxNodes = 2000;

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

// Every node a document lists names it, once. (Its tree may hold nodes of
// other documents here, so checkDocument does not apply.)
void listExact(pelkXMLDoc& doc)
{
    for (void* node : doccheck::listedOnce(doc))
        doccheck::require(static_cast<pelkXMLNode*>(node)->getXMLDoc() == &doc);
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
        switch ((seed + i) % 9) {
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
        default:
            if (i > 0 && i % 3 == 0) {
                node->remove();
                removed.push_back(node);
            }
            break;
        }
    }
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
