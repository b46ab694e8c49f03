#pragma once
// Text content for XML that we write from outside input (browser
// parameters, stored presets): "&", "<" and ">" become entities and control
// bytes other than tab, line feed and carriage return are dropped, since XML
// cannot carry them. An ordinary text comes out byte for byte; well-formed
// UTF-8 from 0x80 up passes unchanged, while a stray byte or a character
// XML cannot carry becomes U+FFFD (a strict reader, the browser's, refuses
// a whole reply for one).
#include <cstddef>
#include <string>
#include <string_view>

// Control bytes XML 1.0 cannot carry in any form: below 0x20, except tab,
// line feed and carriage return.
inline bool isXMLDroppedControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// What to do with the bytes from text[at]: a length of 1 to 4 keeps a
// well-formed character XML can carry; 0 drops a control byte; minus n
// replaces n bytes by U+FFFD (one for a stray, overlong or surrogate byte,
// three for U+FFFE or U+FFFF).
int xmlCharLength(std::string_view text, std::size_t at);

inline constexpr char kXMLReplacement[] = "\xEF\xBF\xBD";

std::string AsXMLText(std::string_view text);

// Appends the escaped text to out.
void appendXMLText(std::string& out, std::string_view text);

// Appends <name>escaped text</name>; the name is ours and written as is.
void appendXMLElement(std::string& out, std::string_view name, std::string_view text);
// Appends <name>text</name> with both written as is: ours, or text already
// escaped or wrapped.
void appendXMLLiteralElement(std::string& out, std::string_view name, std::string_view text);
