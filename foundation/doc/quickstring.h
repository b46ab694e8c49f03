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
    // 16 bytes, as a node holds several: the owned block is not kept
    // beside `data` but found from it, `skipped` bytes back (what skipTo
    // and operator++ dropped since the block was taken; 0 for a borrowed
    // slice). So `data` of an owned slice moves only through skipTo and
    // operator++, and a block is handed over only through adopt().
    char* data = nullptr;
    int32_t length = 0;
    bool ownsMemory : 1 = false;     // the block is ours and freed on change
    bool nulTerminated : 1 = false;  // a NUL byte follows the last byte

private:
    static constexpr uint32_t maxSkipped = (1u << 30) - 1;
    uint32_t skipped : 30 = 0;

public:
    constexpr pelkQuickString() = default;
    pelkQuickString(const char* text, bool copy);
    pelkQuickString(const pelkQuickString& other);  // owned copy of the bytes
    pelkQuickString(pelkQuickString&& other) noexcept;
    ~pelkQuickString()
    {
        if (ownsMemory)
            release();
    }

    // The owned block's first byte; null unless ownsMemory.
    char* allocated() const { return ownsMemory ? data - skipped : nullptr; }
    // Frees the owned block and takes `block` (from malloc) as the slice's
    // own, starting at its first byte: empty, not known to be terminated.
    void adopt(char* block);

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
    // Starts the slice at `p` and returns `p`; null, and no change, when
    // `p` lies outside the slice. An owned slice that has dropped about
    // 1 GB of its block (more than `skipped` holds) moves its bytes back to
    // the block's start instead and returns that start.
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
    void release();  // frees the owned block; `data` and `length` stay as they are
    // Replaces the slice by an owned NUL-terminated copy of `n` bytes of
    // `first` followed by `n2` bytes of `second`; false on allocation failure.
    bool takeCopy(const char* first, int n, const char* second = nullptr, int n2 = 0);
};

static_assert(sizeof(pelkQuickString) == 16, "a slice is a pointer, a length and 32 bits of flags");

// The absent slice: `isNull()` is true only for this object.
extern pelkQuickString pelkQuickStringIsNull;

// Replaces every occurrence of `from` in `text`, left to right, resuming
// after each inserted `to`. Returns `text`.
std::string& replaceAll(std::string& text, const std::string& from, const std::string& to);
