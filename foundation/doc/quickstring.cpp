/*
 * Implements a text slice that moves between two states: borrowing bytes it must not free, or
 * owning a malloc block. assignCString puts it in the borrowing state and takeCopy in the owning
 * one, and most other changes are built on these two. Both call release(), which leaves `data`
 * pointing at freed bytes until the caller sets it anew. A NUL is assumed only when nulTerminated
 * says so, which is why c_str() may have to copy first.
 */
#include "foundation/doc/quickstring.h"

#include <cstdlib>
#include <cstring>

pelkQuickString pelkQuickStringIsNull;

namespace {
// Handed out when a copy cannot be allocated, so callers get a terminated string instead of null.
// It is shared by all slices and one byte long, so it must be neither freed nor filled.
char emptyText[1] = {0};
}

pelkQuickString::pelkQuickString(const char* text, bool copy)
{
    assignCString(text, 0);
    // A null text with `copy` set becomes an owned empty string, with `data` not null.
    if (copy)
        takeCopy(data, length);
}

// Copies even a borrowed source, unlike the assignment operator, which goes on borrowing from one.
pelkQuickString::pelkQuickString(const pelkQuickString& other)
{
    takeCopy(other.data, other.length);
}

pelkQuickString::pelkQuickString(pelkQuickString&& other) noexcept { swap(other); }

void pelkQuickString::release()
{
    // free needs the address malloc gave. After two operator++ steps `data` is two bytes into the
    // block and `skipped` is 2, so the difference is the block's start.
    if (ownsMemory)
        std::free(data - skipped);
    skipped = 0;
    ownsMemory = false;
}

void pelkQuickString::adopt(char* block)
{
    release();
    data = block;
    length = 0;
    // A null block leaves an empty slice that owns nothing.
    ownsMemory = block != nullptr;
    nulTerminated = false;
}

bool pelkQuickString::takeCopy(const char* first, int n, const char* second, int n2)
{
    // Null or negative parts count as empty. Even then one byte is allocated for the NUL, so
    // `data` is never null after success.
    if (n < 0 || !first)
        n = 0;
    if (n2 < 0 || !second)
        n2 = 0;
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(n) + n2 + 1));
    // Nothing has been changed yet, so on failure the slice keeps its old text and ownership.
    if (!block)
        return false;
    if (n)
        std::memcpy(block, first, n);
    if (n2)
        std::memcpy(block + n, second, n2);
    block[n + n2] = 0;
    release();  // after the copy: the source may lie in our own block
    data = block;
    length = n + n2;
    ownsMemory = nulTerminated = true;
    return true;
}

const char* pelkQuickString::c_str()
{
    // A slice cut out of a larger text is not terminated and is replaced by an owned copy. This
    // frees a block owned before, so pointers into that block die with it.
    if (nulTerminated && data)
        return data;
    if (!takeCopy(data, length))
        return emptyText;
    return data;
}

char* pelkQuickString::mallocMem()
{
    // Tests ownership, not termination: a block that was adopted or truncated comes back as it is,
    // possibly with no NUL after its last byte.
    if (ownsMemory && data)
        return data;
    if (!takeCopy(data, length))
        return emptyText;
    return data;
}

char* pelkQuickString::strdup(const char* text, int n)
{
    // A length of 0 means that the text is NUL-terminated and is to be measured here; a negative
    // one yields an empty copy.
    if (text && n == 0)
        n = static_cast<int>(std::strlen(text));
    if (!takeCopy(text, n)) {
        clear();
        return emptyText;
    }
    return data;
}

char* pelkQuickString::strdup(const pelkQuickString& other)
{
    if (!takeCopy(other.data, other.length)) {
        clear();
        return emptyText;
    }
    return data;
}

char* pelkQuickString::assignCString(const char* text, int n)
{
    // The old block goes before `text` is read, so `text` must not point into it.
    release();
    data = const_cast<char*>(text);
    if (!text) {
        length = 0;
        nulTerminated = false;
    } else if (n != 0) {
        length = n;
        nulTerminated = false;
    } else {
        length = static_cast<int32_t>(std::strlen(text));
        nulTerminated = true;
    }
    return data;
}

pelkQuickString& pelkQuickString::operator=(const char* text)
{
    assignCString(text, 0);
    return *this;
}

pelkQuickString& pelkQuickString::operator=(const std::string& text)
{
    assignCString(text.c_str(), 0);
    // The length is taken from the string because strlen stops at the first NUL: for the three
    // bytes a, NUL, b it gives 1 where size() gives 3. The slice borrows the string's buffer and
    // is valid only while that string lives unchanged.
    length = static_cast<int32_t>(text.size());
    return *this;
}

pelkQuickString& pelkQuickString::operator=(const pelkQuickString& other)
{
    if (this == &other)
        return *this;
    // The source's block is freed with the source, so its bytes are copied. A borrowed source is
    // shared, and both slices then depend on the same outside buffer.
    if (other.ownsMemory) {
        if (!takeCopy(other.data, other.length))
            clear();
        return *this;
    }
    release();
    data = other.data;
    length = other.length;
    nulTerminated = other.nulTerminated;
    return *this;
}

pelkQuickString& pelkQuickString::operator=(pelkQuickString&& other) noexcept
{
    if (this != &other) {
        // Clearing first means that `other` ends up empty rather than holding our old text.
        clear();
        swap(other);
    }
    return *this;
}

pelkQuickString& pelkQuickString::operator+=(const pelkQuickString& other)
{
    // Both parts are read before the old block is freed, so a slice can be appended to itself.
    // Each append copies the whole text into a new block.
    takeCopy(data, length, other.data, other.length);
    return *this;
}

pelkQuickString& pelkQuickString::operator+=(const char* text)
{
    takeCopy(data, length, text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

pelkQuickString pelkQuickString::operator+(const pelkQuickString& other) const
{
    pelkQuickString result;
    result.takeCopy(data, length, other.data, other.length);
    return result;
}

pelkQuickString pelkQuickString::operator+(const char* text) const
{
    pelkQuickString result;
    result.takeCopy(data, length, text, text ? static_cast<int>(std::strlen(text)) : 0);
    return result;
}

void pelkQuickString::clear()
{
    release();
    data = nullptr;
    length = 0;
    nulTerminated = false;
}

void pelkQuickString::swap(pelkQuickString& other) noexcept
{
    // By hand: std::swap takes references, which bit-fields do not give.
    std::swap(data, other.data);
    std::swap(length, other.length);
    // These three fields must travel with `data`, since the block's start is found from `data` and
    // `skipped` together.
    const bool owns = ownsMemory, terminated = nulTerminated;
    const uint32_t offset = skipped;
    ownsMemory = other.ownsMemory;
    nulTerminated = other.nulTerminated;
    skipped = other.skipped;
    other.ownsMemory = owns;
    other.nulTerminated = terminated;
    other.skipped = offset;
}

std::string pelkQuickString::AsString() const
{
    if (!data || length <= 0)
        return {};
    return std::string(data, static_cast<size_t>(length));
}

bool pelkQuickString::isNull() const { return this == &pelkQuickStringIsNull; }

const char* pelkQuickString::strchr(int c) const
{
    if (!data || length <= 0)
        return nullptr;
    // The search is bounded by the length and not by a NUL, so looking for 0 finds only a zero
    // byte inside the slice.
    return static_cast<const char*>(std::memchr(data, static_cast<unsigned char>(c), length));
}

// Orders by signed bytes, then by length, so bytes from 0x80 up sort before ASCII: 0xC3 counts as
// -61 and comes before 'a', 97. With `prefix` set, "abc" against "ab" gives 0, while "a" against
// "ab" still gives -1.
int pelkQuickString::compare(const char* text, int n, bool prefix) const
{
    if (!text || n < 0)
        n = 0;
    const int own = (data && length > 0) ? length : 0;
    const int common = own < n ? own : n;
    for (int i = 0; i < common; ++i) {
        const auto a = static_cast<signed char>(data[i]);
        const auto b = static_cast<signed char>(text[i]);
        if (a != b)
            return a - b;
    }
    if (prefix && own >= n)
        return 0;
    return own - n;
}

int pelkQuickString::compare(const char* text) const
{
    return compare(text, text ? static_cast<int>(std::strlen(text)) : 0, false);
}

int pelkQuickString::compare(const pelkQuickString& other) const
{
    if ((data == other.data && length == other.length) || (length <= 0 && other.length <= 0))
        return 0;
    return compare(other.data, other.length, false);
}

const char* pelkQuickString::operator[](int i) const
{
    static const char overrun = 0;
    // An index outside the slice yields a pointer to a zero byte, so a scan can test the next
    // character without a bounds check. Only that one byte may be read through it.
    if (!data || i < 0 || i >= length)
        return &overrun;
    return data + i;
}

bool pelkQuickString::operator++(int)
{
    if (!data || length <= 0)
        return false;
    skipTo(data + 1);
    return true;
}

bool pelkQuickString::contains(const char* p) const
{
    // The end position counts as inside: skipTo there leaves an empty slice, and truncateAt there
    // keeps every byte.
    return data && p >= data && p <= data + length;
}

char* pelkQuickString::skipTo(char* p)
{
    if (!contains(p))
        return nullptr;
    const auto step = static_cast<uint32_t>(p - data);
    // Shortened first, because the move below uses the length as the number of bytes left.
    length -= static_cast<int32_t>(step);
    if (ownsMemory) {
        if (step > maxSkipped - skipped) {
            // `skipped` cannot hold the new offset (the block is over 1 GB):
            // move the rest, and its NUL, back to the block's start rather
            // than lose the block.
            char* block = data - skipped;
            std::memmove(block, p, static_cast<size_t>(length) + (nulTerminated ? 1 : 0));
            data = block;
            skipped = 0;
            return block;
        }
        skipped += step;
    }
    data = p;
    return p;
}

char* pelkQuickString::truncateAt(const char* p)
{
    if (!contains(p))
        return nullptr;
    // No NUL is written at `p`, as the bytes may belong to a borrowed text. Cutting "abcdef" at
    // the c leaves length 2, and the next c_str() makes a three-byte copy.
    length = static_cast<int32_t>(p - data);
    nulTerminated = false;
    return data;
}

std::string& replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty())
        return text;
    // Skipping the inserted text keeps it from being matched again: replacing "a" by "aa" in "aba"
    // gives "aabaa" and stops.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
