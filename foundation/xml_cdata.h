#pragma once
// Character-data sections for XML we write from outside texts (names and
// venues from the exchange). The companion of the element-text escaping in
// xml_text.h: control bytes are dropped and broken UTF-8 replaced the same
// way, but "&", "<" and ">" stay as they are, and a "]]>" inside the text,
// which would end the section early, is split across two sections. An
// ordinary text comes out byte for byte.
#include <string>
#include <string_view>

#include "foundation/xml_text.h"

// Appends text to the content of a section the caller has opened (and will
// close). A "]]>" becomes "]]]]><![CDATA[>"; the test looks at what `out`
// already ends with, so a section may be filled by several calls and a
// "]]" at the end of one piece followed by ">" in the next is caught too.
void appendXMLCDataText(std::string& out, std::string_view text);

// Appends a whole section: "<![CDATA[", the text as above, "]]>".
void appendXMLCData(std::string& out, std::string_view text);

// Appends an element holding one section: "<name>", the section as above,
// "</name>". `name` is ours, written as it is.
void appendXMLCDataElement(std::string& out, std::string_view name, std::string_view text);

std::string AsXMLCData(std::string_view text);
