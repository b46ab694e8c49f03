// pelkXMLNode and pelkXMLDoc: XML output.
//
// Compact and indented XML of a node and its subtree. Names, values and
// attribute values are written in their stored form, never re-encoded.
// One output text is appended to throughout, so a wide tree is written in
// linear time.
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/files.h"

namespace {

void appendAttributes(pelkXMLNode* node, std::string& out)
{
    for (pelkKeyValuePair* pair = node->getAttributes()->head; pair; pair = pair->next) {
        out += ' ';
        out += pair->AsXML();
    }
}

void append(std::string& out, const pelkQuickString& text)
{
    // The length is passed because a parsed name or value is a slice of the source with no NUL at
    // its own end; a null or empty text adds nothing.
    if (text.data && text.length > 0)
        out.append(text.data, static_cast<size_t>(text.length));
}

// A null `indent` stands for one tab per level, so level 2 writes two tabs.
void appendIndent(std::string& out, const char* indent, int level)
{
    for (int i = 0; i < level; ++i)
        out += indent ? indent : "\t";
}

}  // namespace

void pelkXMLNode::writeXML(std::string& out)
{
    out += '<';
    append(out, cold()->nodeName);
    appendAttributes(this, out);
    // An element with neither text nor children takes the short form, so a parsed "<a></a>" is
    // written as "<a/>".
    if (cold()->xmlValue.length <= 0 && children().empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // The value goes ahead of the children, the only place where the parser accepts text.
    append(out, cold()->xmlValue);
    for (pelkXMLNode* child : children())
        child->writeXML(out);
    out += "</";
    append(out, cold()->nodeName);
    out += '>';
}

void pelkXMLNode::writeXMLIndented(std::string& out, const char* indent, int level)
{
    appendIndent(out, indent, level);
    out += '<';
    append(out, cold()->nodeName);
    appendAttributes(this, out);
    if (cold()->xmlValue.length <= 0 && children().empty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    append(out, cold()->xmlValue);
    // Line breaks are added only around children: a leaf stays on one line, as in "<a>1.5</a>", so
    // no white space gets into its value.
    if (!children().empty()) {
        out += '\n';
        for (pelkXMLNode* child : children())
            child->writeXMLIndented(out, indent, level + 1);
        appendIndent(out, indent, level);
    }
    out += "</";
    append(out, cold()->nodeName);
    out += ">\n";
}

std::string pelkXMLNode::AsXML()
{
    std::string out;
    if (!notFound())
        writeXML(out);
    return out;
}

std::string pelkXMLNode::AsXMLIndented(const char* indent, int level)
{
    // A negative level selects the compact form, and `indent` is then ignored.
    if (level < 0)
        return AsXML();
    std::string out;
    // The not-found node gives an empty string.
    if (!notFound())
        writeXMLIndented(out, indent, level);
    return out;
}

std::string pelkXMLDoc::AsXML(const char* indent, bool indented)
{
    if (!rootNode)
        return {};
    return indented ? rootNode->AsXMLIndented(indent, 0) : rootNode->AsXML();
}

int pelkXMLDoc::writeToFile(const char* path)
{
    // Without a root node this text is empty, and the write is still attempted.
    const std::string text = AsXML(nullptr, false);
    return pelkWriteFile(path, text.c_str(), 0);
}
