// pelkXMLNode and pelkXMLDoc: JSON output.
//
// JSON of a node: attributes and children as members, runs of same-named
// children as arrays. A value that came from JSON is written as stored (its
// escapes are already JSON); any other value is decoded by the XML rules and
// written with JSON escaping, so the output always decodes to the value; a
// value that does not decode (an entity XML does not know) is written as
// stored rather than lost.
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/json_string.h"

namespace {

void appendRaw(std::string& out, const pelkQuickString& text, bool quoted)
{
    if (quoted)
        out += '"';
    if (text.data && text.length > 0)
        out.append(text.data, static_cast<size_t>(text.length));
    if (quoted)
        out += '"';
}

void appendName(std::string& out, const pelkQuickString& name)
{
    appendRaw(out, name, true);
    out += ':';
}

}  // namespace

std::string pelkXMLNode::decodedOrStored(const pelkQuickString& stored)
{
    if (!decodeXMLRules(stored, false))
        return stored.AsString();
    return std::string(decodedText().data, static_cast<size_t>(decodedText().length));
}

void pelkXMLNode::writeJSONValue(std::string& out)
{
    if (!jsonTypeSet) {
        appendJSONString(out, cold()->xmlValue.length > 0 ? decodedOrStored(cold()->xmlValue)
                                                          : getValue());
        return;
    }
    switch (jsonType) {
    case jsonObject: out += "{}"; break;
    case jsonNull:
    case jsonBoolean:
    case jsonInteger:
    case jsonReal: appendRaw(out, cold()->xmlValue, false); break;
    default: appendRaw(out, cold()->xmlValue, true); break;
    }
}

void pelkXMLNode::writeJSON(std::string& out)
{
    out += '{';
    bool first = true;
    for (pelkKeyValuePair* pair = attributeList().head; pair; pair = pair->next) {
        if (!first)
            out += ',';
        first = false;
        appendName(out, pair->key);
        if (pair->valueIsJSON) {
            appendRaw(out, pair->value, true);
        } else {
            appendJSONString(out, decodedOrStored(pair->value));
        }
    }
    bool arrayOpen = false;
    for (int i = 0; i < children().size(); ++i) {
        pelkXMLNode* child = children()[i];
        pelkXMLNode* next = i + 1 < children().size() ? children()[i + 1] : nullptr;
        const bool sameNext = next && next->cold()->nodeName == child->cold()->nodeName;
        if (!first)
            out += ',';
        first = false;
        if (!arrayOpen) {
            appendName(out, child->cold()->nodeName);
            if (sameNext || child->arrayElement) {
                out += '[';
                arrayOpen = true;
            }
        }
        if (child->children().empty() && !child->hasAttributes())
            child->writeJSONValue(out);
        else
            child->writeJSON(out);
        if (arrayOpen && !sameNext) {
            out += ']';
            arrayOpen = false;
        }
    }
    if (cold()->xmlValue.length > 0) {
        if (!first)
            out += ',';
        appendName(out, cold()->nodeName);
        writeJSONValue(out);
    }
    out += '}';
}

std::string pelkXMLNode::AsJSON()
{
    std::string out;
    if (notFound())
        return "{}";
    writeJSON(out);
    return out;
}

std::string pelkXMLNode::AsJSONValue()
{
    std::string out;
    if (notFound())
        return "\"\"";
    writeJSONValue(out);
    return out;
}

std::string pelkXMLDoc::AsJSON(bool) { return rootNode ? rootNode->AsJSON() : "{}"; }
