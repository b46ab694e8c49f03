#pragma once
// Text content for XML that we write from outside input (browser
// parameters, stored presets): "&", "<" and ">" become entities and control
// bytes other than tab, line feed and carriage return are dropped, since XML
// cannot carry them. An ordinary text comes out byte for byte; bytes from
// 0x80 up (UTF-8) pass unchanged.
#include <string>
#include <string_view>

// Control bytes XML 1.0 cannot carry in any form: below 0x20, except tab,
// line feed and carriage return.
inline bool isXMLDroppedControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

std::string AsXMLText(std::string_view text);

// Appends the escaped text to out.
void appendXMLText(std::string& out, std::string_view text);

// Appends <name>escaped text</name>; the name is ours and written as is.
void appendXMLElement(std::string& out, std::string_view name, std::string_view text);
