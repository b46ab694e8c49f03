#pragma once
// Helpers of the document-model tests: a compact text dump of a tree (one
// line per node, indented by depth: name, attributes, raw value, JSON kind,
// marks) and the reply samples kept with the tests.
#include <filesystem>
#include <string>

#include "foundation/doc/doc_document.h"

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

// The reply samples kept with the tests (tests/fixtures/).
inline std::string fixturesDir()
{
    namespace fs = std::filesystem;
    return (fs::path(__FILE__).parent_path().parent_path() / "fixtures")
        .lexically_normal()
        .string();
}
