#pragma once
// A text slice: a pointer and a length that either borrows bytes of another
// buffer (a parsed source text, a caller's text) or owns a block of its own.
// Parsed documents hold every name and value as borrowed slices, so parsing
// copies no text; a copy is made only when asked (c_str, mallocMem, strdup,
// the copy constructor, concatenation, assignment from an owning slice).
//
// Not thread-safe: one thread at a time per slice. The shared null slice
// and the overrun byte are only read.
#include <cstdint>
#include <cstring>
#include <string>

class pelkQuickString {
public:
    // The pointers first and the two flags in the length's padding: a
    // slice takes 24 bytes, and a node holds several.
    char* allocated = nullptr;  // the owned block; meaningful while ownsMemory
    char* data = nullptr;
    int32_t length = 0;
    bool ownsMemory = false;     // `allocated` is ours and freed on change
    bool nulTerminated = false;  // a NUL byte follows the last byte

    constexpr pelkQuickString() = default;
    pelkQuickString(const char* text, bool copy);
    pelkQuickString(const pelkQuickString& other);  // owned copy of the bytes
    pelkQuickString(pelkQuickString&& other) noexcept;
    ~pelkQuickString()
    {
        if (ownsMemory)
            release();
    }

    const char* c_str();
    char* mallocMem();
    char* strdup(const char* text, int length);
    char* strdup(const pelkQuickString& other);
    char* assignCString(const char* text, int length);
    // Borrows exactly `n` bytes at `text` (no NUL assumed, no strlen).
    void borrow(const char* text, int32_t n)
    {
        if (ownsMemory)
            release();
        data = const_cast<char*>(text);
        length = text && n > 0 ? n : 0;
        nulTerminated = false;
    }

    pelkQuickString& operator=(const char* text);
    pelkQuickString& operator=(const std::string& text);
    pelkQuickString& operator=(const pelkQuickString& other);
    pelkQuickString& operator=(pelkQuickString&& other) noexcept;

    pelkQuickString& operator+=(const pelkQuickString& other);
    pelkQuickString& operator+=(const char* text);
    pelkQuickString operator+(const pelkQuickString& other) const;
    pelkQuickString operator+(const char* text) const;

    void clear();
    void swap(pelkQuickString& other) noexcept;
    std::string AsString() const;
    bool isNull() const;
    bool empty() const { return isNull() || length == 0; }

    const char* strchr(int c) const;
    int compare(const char* text, int n, bool prefix) const;
    int compare(const char* text) const;
    int compare(const pelkQuickString& other) const;
    bool isEqual(const char* text) const { return compare(text) == 0; }
    bool isEqual(const pelkQuickString& other) const { return sameBytes(other); }
    bool operator==(const char* text) const { return compare(text) == 0; }
    bool operator!=(const char* text) const { return compare(text) != 0; }
    bool operator==(const pelkQuickString& other) const { return sameBytes(other); }
    bool operator!=(const pelkQuickString& other) const { return !sameBytes(other); }

    const char* operator[](int i) const;
    char operator*() const { return length > 0 && data ? *data : 0; }
    bool operator++(int);
    char* skipTo(char* p);
    char* truncateAt(const char* p);

private:
    // compare(other) == 0, without its byte loop: equal lengths, then memcmp.
    bool sameBytes(const pelkQuickString& other) const
    {
        const int32_t own = data && length > 0 ? length : 0;
        const int32_t theirs = other.data && other.length > 0 ? other.length : 0;
        return own == theirs
               && (own == 0 || std::memcmp(data, other.data, static_cast<size_t>(own)) == 0);
    }
    bool contains(const char* p) const;
    void release();  // frees the owned block; leaves the fields as they are
    // Replaces the slice by an owned NUL-terminated copy of `n` bytes of
    // `first` followed by `n2` bytes of `second`; false on allocation failure.
    bool takeCopy(const char* first, int n, const char* second = nullptr, int n2 = 0);
};

// The absent slice: `isNull()` is true only for this object.
extern pelkQuickString pelkQuickStringIsNull;

// Replaces every occurrence of `from` in `text`, left to right, resuming
// after each inserted `to`. Returns `text`.
std::string& replaceAll(std::string& text, const std::string& from, const std::string& to);
