/*
 * Trims, splits, compares and converts byte strings, and pulls values out of simple tagged text.
 * The trimming functions share trimBy and differ in the character set they hand it.
 * PartialNameMatch builds on Trim and on wordsOf, which upper-cases and splits a name, and
 * int2string checks its arguments before digitsInBase uses them. Apart from the constant currency
 * table, no state outlives a call.
 */
#include "foundation/text.h"

#include <algorithm>
#include <map>

namespace {

bool isFullBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isQuoteOrBlank(char c) { return isFullBlank(c) || c == '\'' || c == '"'; }

template <typename InSet>
std::string trimBy(const std::string& text, InSet inSet)
{
    // The range [begin, end) shrinks from both sides. Testing begin < end first keeps an empty or
    // all-blank text in bounds: both loops stop with begin == end and the result is empty.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && inSet(text[begin]))
        ++begin;
    while (end > begin && inSet(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

constexpr size_t kMaxMatchedWords = 20;

std::vector<std::string> wordsOf(const std::string& trimmedName)
{
    std::vector<std::string> words;
    // Upper-casing here is what makes the later substring search case-blind. Two spaces in a row
    // give an empty piece, which must be dropped because an empty needle would be found in any
    // word.
    for (std::string& word : SplitString(ToUpper(trimmedName), " ")) {
        if (!Trim(word, true).empty())
            words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::string Trim(const std::string& text, bool whitespace)
{
    if (whitespace)
        return trimBy(text, isFullBlank);
    return trimBy(text, [](char c) { return c == ' '; });
}

std::string TrimEnclosingQuotes(const std::string& text) { return trimBy(text, isQuoteOrBlank); }

std::string TrimXML(std::string text)
{
    const size_t last = text.rfind('>');
    if (last == std::string::npos)
        return {};
    text.resize(last + 1);
    return text;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    // An empty separator is found at `from` itself, so the loop below would never advance.
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t from = 0;
    // Each round adds the piece before a separator, and the rest follows after the loop: "a,,b"
    // cut at "," gives "a", "" and "b", and "a," gives "a" and "".
    for (size_t at; (at = text.find(separator, from)) != std::string_view::npos;
         from = at + separator.size())
        pieces.emplace_back(text.substr(from, at - from));
    pieces.emplace_back(text.substr(from));
    return pieces;
}

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToUpper(const std::string& text)
{
    std::string mapped(text);
    for (char& c : mapped)
        c = ToUpper(c);
    return mapped;
}

std::string ToLower(const std::string& text)
{
    std::string mapped(text);
    for (char& c : mapped)
        c = ToLower(c);
    return mapped;
}

bool IsEqualIgnoreCase(std::string_view a, std::string_view b)
{
    // Equal sizes are also what keeps b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToUpper(a[i]) != ToUpper(b[i]))
            return false;
    }
    return true;
}

bool PartialNameMatch(const std::string& first, const std::string& second)
{
    const std::string a = Trim(first, true);
    const std::string b = Trim(second, true);
    if (IsEqualIgnoreCase(a, b))
        return true;

    // A blank first name yields no needles, so the loop never runs and the answer is true.
    const std::vector<std::string> needles = wordsOf(a);
    const std::vector<std::string> haystacks = wordsOf(b);
    bool used[kMaxMatchedWords] = {};
    const size_t needleCount = std::min(needles.size(), kMaxMatchedWords);
    const size_t haystackCount = std::min(haystacks.size(), kMaxMatchedWords);
    for (size_t n = 0; n < needleCount; ++n) {
        bool found = false;
        for (size_t h = 0; h < haystackCount && !found; ++h) {
            // A taken word is not given back. With "an anna" against "anna ann", AN takes ANNA,
            // then ANNA is not found in ANN, and the answer is false.
            if (!used[h] && haystacks[h].find(needles[n]) != std::string::npos) {
                used[h] = true;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

std::string AsDisplayString(const void* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return {};
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string shown(static_cast<size_t>(length), '.');
    for (int i = 0; i < length; ++i) {
        const unsigned char c = in[i];
        if (c >= 0x21 && c <= 0x7E && c != '`')
            shown[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    return shown;
}

std::string& AppendTrailingSlash(std::string& path)
{
    // An empty path stays empty, since a slash alone would turn it into the root.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

std::string pelk_detail::digitsInBase(unsigned long magnitude, bool negative, int base)
{
    char text[66];  // sign and 64 binary digits
    char* end = text + sizeof text;
    char* at = end;
    const auto radix = static_cast<unsigned long>(base);
    // The remainder gives the lowest digit first, so the buffer is filled from its end backwards.
    // In base 26, 27 gives B (27 % 26 = 1) and then B (1), so "BB". Testing after the body gives 0
    // one digit.
    do {
        const auto digit = static_cast<int>(magnitude % radix);
        if (base == 26)
            *--at = static_cast<char>('A' + digit);
        else
            *--at = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        magnitude /= radix;
    } while (magnitude != 0);
    if (negative)
        *--at = '-';
    return std::string(at, end);
}

std::string int2string(int value, int base)
{
    if (base < 2 || base > 26 || value < 0)
        return {};
    return pelk_detail::digitsInBase(static_cast<unsigned long>(value), false, base);
}

size_t GetXMLField(std::string tag, std::string& out, const std::string& text, size_t start)
{
    // Cleared before any return, so `out` is empty whenever no value is found.
    out.clear();
    if (start >= text.size())
        return std::string::npos;
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const size_t openAt = text.find(open, start);
    const size_t closeAt = text.find(close, start);
    if (openAt == std::string::npos && closeAt == std::string::npos)
        return start;
    if (openAt == std::string::npos || closeAt == std::string::npos)
        return std::string::npos;
    // For tag "a" in "<a>5</a>" the value starts at 3 and the closing tag at 4, so `out` is "5"
    // and the result is 8. Passing the result back as `start` reads the next field; a loop must
    // also stop when the result equals `start`.
    const size_t valueAt = openAt + open.size();
    // A closing tag inside the opening one (odd tag names) counts as out of order.
    if (closeAt < valueAt)
        return std::string::npos;
    if (closeAt > valueAt)
        out.assign(text, valueAt, closeAt - valueAt);
    return closeAt + close.size();
}

std::string getCurrencyCode(const std::string& code)
{
    // Built once, thread-safely, on first use; read-only afterwards.
    static const std::map<std::string, std::string> symbols = {
        {"GBP", "&pound;"}, {"USD", "$"},      {"CAD", "$"},
        {"AUD", "$"},       {"EUR", "&euro;"}, {"YEN", "&yen;"},
    };
    // The look-up is case-sensitive: "gbp" counts as unknown.
    const auto found = symbols.find(code);
    return found == symbols.end() ? "&curren;" : found->second;
}
