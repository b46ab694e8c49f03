#pragma once
// A node's attributes: a singly linked list of name-value slice pairs in
// the order their keys were first added. The list owns its pairs; the
// slices borrow or own their bytes as pelkQuickString says.
// Not thread-safe: one thread at a time per list.
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/doc/quickstring.h"

class pelkKeyValuePair {
public:
    pelkQuickString key;
    pelkQuickString value;
    pelkKeyValuePair* next = nullptr;
    // The value is stored as JSON text (escapes by the JSON rules) rather
    // than as XML-encoded text; set by the JSON parser.
    bool valueIsJSON = false;

    pelkKeyValuePair() = default;
    pelkKeyValuePair(const pelkKeyValuePair&) = delete;
    pelkKeyValuePair& operator=(const pelkKeyValuePair&) = delete;

    // Pairs come from the document pool, like nodes: a wide attribute list
    // makes one per attribute, and malloc would spend more freeing them
    // than the parser takes to read them.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // key="value" with the quote kind chosen by the value; nothing escaped
    // but a double quote when the value holds both kinds.
    std::string AsXML() const;
};

class pelkKeyValueArray {
public:
    pelkKeyValuePair* head = nullptr;

    pelkKeyValueArray() = default;
    ~pelkKeyValueArray();
    pelkKeyValueArray(const pelkKeyValueArray&) = delete;

    pelkKeyValueArray& clear();
    pelkKeyValuePair* find(const pelkQuickString& key) const;
    pelkKeyValuePair* find(const char* key) const;
    pelkKeyValuePair* at(int i) const;
    pelkKeyValuePair* operator[](int i) const { return at(i); }
    pelkKeyValuePair* operator[](const pelkQuickString& key) const { return find(key); }
    pelkKeyValuePair* operator[](const char* key) const { return find(key); }
    pelkKeyValuePair* lastElement() const;

    pelkKeyValuePair* addKeyValuePair(const pelkQuickString& key, const pelkQuickString& value);
    pelkKeyValuePair* updateKeyValuePair(const pelkQuickString& key, const pelkQuickString& value);
    pelkKeyValuePair* updateOrAddKeyValuePair(const pelkQuickString& key,
                                              const pelkQuickString& value);
    pelkKeyValuePair* updateOrAddKeyValuePair(const char* key, const char* value);
    void erase(const char* key);

    // Merges `other` in (update or add per pair); returns the last pair
    // touched, null when `other` is empty.
    pelkKeyValuePair* operator=(const pelkKeyValueArray& other);
};

// Sets many pairs of one list as updateOrAddKeyValuePair would one at a
// time, in time linear in their number: it keeps the last pair and, once
// the list is long, an open-addressing table of its pairs by key. The list
// must change only through the appender while the appender is in use.
class pelkKeyValueAppender {
public:
    // Walks the list once.
    explicit pelkKeyValueAppender(pelkKeyValueArray& list);
    pelkKeyValueAppender(const pelkKeyValueAppender&) = delete;
    pelkKeyValueAppender& operator=(const pelkKeyValueAppender&) = delete;
    pelkKeyValueAppender(pelkKeyValueAppender&&) = default;

    // Null when no memory is left.
    pelkKeyValuePair* updateOrAdd(const pelkQuickString& key, const pelkQuickString& value);
    int size() const { return count; }

    // A parser's wide list: adds the pair at the end without looking for
    // its key, so the list may hold a key twice until mergeDuplicates()
    // (or the next updateOrAdd) settles it. The pair returned is valid
    // only until then. Null when no memory is left.
    pelkKeyValuePair* append(const pelkQuickString& key, const pelkQuickString& value);
    // Leaves the list as updateOrAdd would have, pair by pair: an
    // appended pair with an earlier pair's key gives the first such pair
    // its value (and its JSON mark) and goes. One pass over a table sized
    // once.
    void mergeDuplicates();

    // Lists up to this long are searched by a walk.
    static constexpr int hashFrom = 8;

private:
    static std::string_view view(const pelkQuickString& text)
    {
        return {text.data, static_cast<size_t>(text.data && text.length > 0 ? text.length : 0)};
    }
    // A key's hash for the table: keys are mostly short names, for which
    // a general string hash costs several times the table's probe.
    static size_t hashOf(std::string_view key);
    // A pair with its key's hash: probing compares hashes before it reads
    // a pair, and growing never hashes a key again.
    struct Slot {
        pelkKeyValuePair* pair;
        size_t hash;
    };
    // The slot holding `key`, or the empty slot where it belongs.
    Slot& probe(std::string_view key, size_t hash);
    // Indexes every pair of the list, the first of equal keys winning;
    // false when the table cannot grow.
    bool indexAll();
    bool grow();
    // mergeDuplicates with no memory for a table: each pair looks for its
    // key among those before it.
    void mergeByWalk();
    // A new pair at the list's end; null when no memory is left.
    pelkKeyValuePair* addAtEnd(const pelkQuickString& key, const pelkQuickString& value);
    // Gives `pair`'s value to `first`, which holds the same key.
    static void takeValue(pelkKeyValuePair* first, const pelkKeyValuePair* pair);

    pelkKeyValueArray* list;
    pelkKeyValuePair* last = nullptr;
    int count = 0;
    // Past hashFrom pairs: a power-of-two table, at most half full.
    std::vector<Slot> slots;
    size_t used = 0;
    bool walk = false;      // the table could not grow: search by walking
    bool appended = false;  // append() ran since the last merge
    bool indexed = true;    // slots index the list (once past hashFrom)
    int settled = 0;        // pairs before the first of those appends
};
