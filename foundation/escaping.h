#pragma once
// The program's own percent-escaping (stored texts, browser parameters),
// query texts of the form name=value&name=value, quoted field pairs, and
// text replacement. Not the URI encoding of outgoing requests. No state:
// callable from any thread.
#include <cstddef>
#include <string>
#include <string_view>

// Writes "%", two upper-case hexadecimal digits and a NUL into `out` (>= 4 bytes).
void escapeChar(unsigned char c, char* out);
// Escapes the NUL-terminated `source` into `output` (`size` bytes with the
// terminating NUL); what does not fit is dropped. Reserved characters
// (" # % & + / ; < = > ?), control bytes and bytes from 0x7F up are escaped.
void escapeValue(const char* source, char* output, int size);
// Decodes "%XX" escapes of `source` into `output` (`size` bytes with the
// terminating NUL); a "%" without two characters after it is copied as it
// is, "+" stays "+". Returns the number of bytes written.
int unescapeValue(const char* source, char* output, int size);
// The whole text escaped (up to its first NUL).
std::string CGIEscape(const std::string& text);
// The text decoded, up to its first NUL (a decoded "%00" ends it).
std::string CGIUnescape(const std::string& text);

// The undecoded value after the first "name=" anywhere in the query, up to
// the next "&"; "" when there is none. The match is not anchored.
std::string getParameter(const std::string& name, const std::string& query);
// The name and value of the parameter at the zero-based `index`; returns the
// value ("" when there is no such parameter).
std::string getParameter(std::string& name, std::string& value, const std::string& query,
                         int index);
// The number of "=" in the query.
int countParameters(const std::string& query);
// The query rebuilt with every parameter called `name` set to `value`; a
// query without parameters becomes "name=value".
std::string setParameter(const std::string& name, const std::string& value,
                         const std::string& query);

// Reads `name = "value"` from `start`; returns GetField's result, or npos.
size_t GetFieldPair(std::string& name, std::string& value, const std::string& text, size_t start);
// Reads a value quoted with " or ' after spaces from `start` and returns the
// position after its closing quote. An unquoted value returns its position
// with `value` empty; the end of the text after the spaces returns the
// length. npos when there is no value (",", line feed, ">"), no closing
// quote, or the closing quote ends the text.
size_t GetField(std::string& value, const std::string& text, size_t start);

// Replaces every occurrence of `searched`, also those that replacements
// create; when `replacement` is longer than `searched` (as it is when it
// contains it), one left-to-right pass instead (the rescan might never end).
// Returns `text`. Neither view may point into `text`.
std::string& replaceString(std::string_view searched, std::string_view replacement,
                           std::string& text);
// One left-to-right pass; replacements are not searched again. An empty
// `searched` changes nothing.
void ReplaceStringInPlace(std::string& text, const std::string& searched,
                          const std::string& replacement);
