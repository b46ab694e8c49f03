#pragma once
// Text utilities on byte strings. Character classes and case mapping are
// plain ASCII: bytes from 128 up are never letters, digits or blanks, and no
// locale is consulted. Everything here is pure and thread-safe.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Removes leading and trailing blanks: space, tab, CR and LF when
// `whitespace` is true, the space alone when it is false.
std::string Trim(const std::string& text, bool whitespace = true);
// Removes blanks and single and double quotes, in any mixture, from both ends.
std::string TrimEnclosingQuotes(const std::string& text);
// The text up to and including its last ">", or the empty text.
std::string TrimXML(std::string text);

// Cuts the text at every occurrence of `separator`, keeping empty pieces;
// always at least one piece. An empty separator gives the whole text.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);

char ToUpper(char c);
char ToLower(char c);
std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);
bool IsEqualIgnoreCase(std::string_view a, std::string_view b);

// True when every word of `first` (up to 20) is a substring of a distinct
// word of `second` (up to 20), taken greedily; case-blind. Not symmetric.
bool PartialNameMatch(const std::string& first, const std::string& second);

// Exactly `length` characters: printable ASCII 0x21..0x7E except "`" kept,
// every other byte shown as ".". A null buffer or negative length gives "".
std::string AsDisplayString(const void* bytes, int length);

// Appends "/" to a non-empty path not already ending in "/" or "\".
std::string& AppendTrailingSlash(std::string& path);

// A non-negative value in base 2..26 (base 26: "A".."Z"); "" otherwise.
std::string int2string(int value, int base);

// Pulls the text of the first <tag>...</tag> at or after `start` into `out`.
// Returns the position after the closing tag, `start` when neither tag is
// there, or std::string::npos when only one is, they are out of order, or
// `start` is not inside the text.
size_t GetXMLField(std::string tag, std::string& out, const std::string& text, size_t start);

// The HTML symbol of a currency code ("GBP" -> "&pound;"), "&curren;" if unknown.
std::string getCurrencyCode(const std::string& code);

namespace pelk_detail {
// Digits of `magnitude` in base 2..26, most significant first, after a
// minus sign when `negative`: base 26 uses "A".."Z" for 0..25, other bases
// "0".."9" then "A" upward. The base is not checked.
std::string digitsInBase(unsigned long magnitude, bool negative, int base);
}  // namespace pelk_detail
