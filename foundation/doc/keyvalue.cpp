/*
 * Keeps key/value pairs in a singly linked list whose nodes live in pool blocks, with lookups that
 * walk the list from its head. For filling longer lists, an appender remembers the tail and the
 * pair count, and past hashFrom pairs it finds keys through an open-addressed hash table; when
 * memory for the table runs out it walks the list instead. Its updateOrAdd settles a repeated key
 * at once, while append links blindly and leaves repeats to mergeDuplicates, which updateOrAdd
 * runs before its own lookup. While an appender is in use the list must not change by other means,
 * or the remembered tail, count and table slots go stale.
 */
#include "foundation/doc/keyvalue.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/doc/doc_pool.h"
#include "foundation/doc/doc_pool_batch.h"

namespace {
constexpr pelkDocPool::Kind pairBlocks = pelkDocPool::array64Blocks;
// Every pair is drawn from this one block kind, so a pair that outgrows the block has to stop the
// build rather than overrun its neighbour.
static_assert(sizeof(pelkKeyValuePair) <= pelkDocPool::blockSizes[pairBlocks]);

// `to`, which owns nothing, takes `from` as its assignment would: a
// borrowed slice (what a parser hands over) without the call.
inline void assignFresh(pelkQuickString& to, const pelkQuickString& from)
{
    // An owned text goes through the assignment, because a bare pointer to it would dangle once
    // `from` lets it go. The borrowed case below copies only the pointer, so that text must
    // outlive `to`.
    if (from.ownsMemory) {
        to = from;
        return;
    }
    to.data = from.data;
    to.length = from.length;
    to.nulTerminated = from.nulTerminated;
}

// A pair holding `key` and `value`, linked to nothing; null when no memory is left.
pelkKeyValuePair* newPair(const pelkQuickString& key, const pelkQuickString& value)
{
    // The nothrow form returns null instead of throwing, and the constructor is then skipped;
    // callers test for null and leave their list as it was.
    auto* pair = new (std::nothrow) pelkKeyValuePair;
    if (pair) {
        assignFresh(pair->key, key);
        assignFresh(pair->value, value);
    }
    return pair;
}
}  // namespace

void* pelkKeyValuePair::operator new(size_t size)
{
    if (void* p = pelkDocPool::allocate(pairBlocks, size))
        return p;
    throw std::bad_alloc();
}

// Being noexcept, this form makes the new expression check for null before it constructs the pair.
void* pelkKeyValuePair::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return pelkDocPool::allocate(pairBlocks, size);
}

void pelkKeyValuePair::operator delete(void* p) noexcept { pelkDocPool::release(pairBlocks, p); }

// The language calls this form only when a constructor throws inside a nothrow new; it has to give
// back to the same block kind.
void pelkKeyValuePair::operator delete(void* p, const std::nothrow_t&) noexcept
{
    pelkDocPool::release(pairBlocks, p);
}

// Picks the quote that needs the least change to the stored value: a"b is written as key='a"b',
// and only a value holding both kinds of quote has its double quotes turned into &quot;. Other
// characters, entities included, go out as stored.
std::string pelkKeyValuePair::AsXML() const
{
    std::string text = key.AsString();
    std::string content = value.AsString();
    text += '=';
    if (content.find('"') == std::string::npos) {
        text += '"';
        text += content;
        text += '"';
    } else if (content.find('\'') == std::string::npos) {
        text += '\'';
        text += content;
        text += '\'';
    } else {
        replaceAll(content, "\"", "&quot;");
        text += '"';
        text += content;
        text += '"';
    }
    return text;
}

pelkKeyValueArray::~pelkKeyValueArray() { clear(); }

pelkKeyValueArray& pelkKeyValueArray::clear()
{
    pelkDocPool::ReleaseBatch batch;  // one count update per slab run
    while (head) {
        // The link is read before the pair is destroyed. The destructor is called by hand because
        // the block goes back through the batch and not through operator delete.
        pelkKeyValuePair* following = head->next;
        head->~pelkKeyValuePair();
        batch.release(head);
        head = following;
    }
    return *this;
}

pelkKeyValuePair* pelkKeyValueArray::find(const pelkQuickString& key) const
{
    for (pelkKeyValuePair* pair = head; pair; pair = pair->next)
        if (pair->key.compare(key) == 0)
            return pair;
    return nullptr;
}

pelkKeyValuePair* pelkKeyValueArray::find(const char* key) const
{
    if (!key)
        return nullptr;
    const int n = static_cast<int>(std::strlen(key));
    for (pelkKeyValuePair* pair = head; pair; pair = pair->next)
        if (pair->key.compare(key, n, false) == 0)
            return pair;
    return nullptr;
}

// Counts from 0 by walking, so reading a whole list by index costs quadratic time; a negative
// index or one past the end gives null.
pelkKeyValuePair* pelkKeyValueArray::at(int i) const
{
    if (i < 0)
        return nullptr;
    pelkKeyValuePair* pair = head;
    for (; pair && i > 0; --i)
        pair = pair->next;
    return pair;
}

pelkKeyValuePair* pelkKeyValueArray::lastElement() const
{
    pelkKeyValuePair* pair = head;
    while (pair && pair->next)
        pair = pair->next;
    return pair;
}

// Does not look for an existing pair with the same key, and walks to the tail on each call. On
// failed allocation it returns null with the list unchanged.
pelkKeyValuePair* pelkKeyValueArray::addKeyValuePair(const pelkQuickString& key,
                                                     const pelkQuickString& value)
{
    pelkKeyValuePair* pair = newPair(key, value);
    if (!pair)
        return nullptr;
    if (pelkKeyValuePair* tail = lastElement())
        tail->next = pair;
    else
        head = pair;
    return pair;
}

// Never adds: a null result means the key is absent and nothing changed.
pelkKeyValuePair* pelkKeyValueArray::updateKeyValuePair(const pelkQuickString& key,
                                                        const pelkQuickString& value)
{
    pelkKeyValuePair* pair = find(key);
    if (pair)
        pair->value = value;
    return pair;
}

// The two paths differ in ownership: a pair added here may go on borrowing the caller's text,
// while a replaced one is made to hold its own.
pelkKeyValuePair* pelkKeyValueArray::updateOrAddKeyValuePair(const pelkQuickString& key,
                                                             const pelkQuickString& value)
{
    pelkKeyValuePair* pair = find(key);
    if (!pair)
        return addKeyValuePair(key, value);
    pair->value = value;
    // Really copy, even a borrowed NUL-terminated text: the source of a
    // replaced attribute may be freed after this.
    pair->key.mallocMem();
    pair->value.mallocMem();
    return pair;
}

// A null key or value is treated as the empty string.
pelkKeyValuePair* pelkKeyValueArray::updateOrAddKeyValuePair(const char* key, const char* value)
{
    pelkQuickString ownKey(key ? key : "", true);
    pelkQuickString ownValue(value ? value : "", true);
    return updateOrAddKeyValuePair(ownKey, ownValue);
}

void pelkKeyValueArray::erase(const char* key)
{
    if (!key)
        return;
    const int n = static_cast<int>(std::strlen(key));
    // Walks the links rather than the pairs, so removing the head needs no special case: `link` is
    // then &head itself. Only the first match is removed.
    for (pelkKeyValuePair** link = &head; *link; link = &(*link)->next) {
        pelkKeyValuePair* pair = *link;
        if (pair->key.compare(key, n, false) != 0)
            continue;
        *link = pair->next;
        delete pair;
        return;
    }
}

// Merges instead of replacing: {a=1, b=2} assigned {b=3, c=4} becomes {a=1, b=3, c=4}. Returns the
// pair touched for the last source entry, or null if the source is empty or that entry could not
// be added.
pelkKeyValuePair* pelkKeyValueArray::operator=(const pelkKeyValueArray& other)
{
    pelkKeyValuePair* touched = nullptr;
    if (&other == this)
        return lastElement();
    pelkKeyValueAppender appender(*this);
    for (pelkKeyValuePair* pair = other.head; pair; pair = pair->next) {
        touched = appender.updateOrAdd(pair->key, pair->value);
        // updateOrAdd receives only the key and the value, so the flag has to be carried over
        // separately.
        if (touched)
            touched->valueIsJSON = pair->valueIsJSON;
    }
    return touched;
}

pelkKeyValueAppender::pelkKeyValueAppender(pelkKeyValueArray& list)
    : list(&list)
{
    // One walk finds the tail and the count, which later additions keep current without walking
    // again.
    for (pelkKeyValuePair* pair = list.head; pair; pair = pair->next) {
        last = pair;
        ++count;
    }
    if (count > hashFrom)
        walk = !indexAll();
}

namespace {
uint64_t load64(const char* p)
{
    // memcpy allows a load from an unaligned address, which a cast pointer would not.
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
uint32_t load32(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
// One multiply folding both halves of the product: each input bit moves
// every output bit.
uint64_t mix(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}
}  // namespace

// Every byte of the key counts (no input can make many keys collide by
// sharing their ends); no byte outside it is read.
size_t pelkKeyValueAppender::hashOf(std::string_view key)
{
    constexpr uint64_t seed = 0x9E3779B97F4A7C15u, odd = 0xC2B2AE3D27D4EB4Fu;
    const char* p = key.data();
    const size_t n = key.size();
    uint64_t a = 0, b = 0;
    if (n > 16) {
        uint64_t h = seed ^ n;
        size_t at = 0;
        // Stops while 1 to 16 bytes remain, and the two loads after it take the last 16 bytes,
        // overlapping the loop if need be. With n = 20 the loop mixes bytes 0 to 15 and the tail
        // loads cover 4 to 19; with n = 32 they cover exactly 16 to 31.
        for (; at + 16 < n; at += 16)
            h = mix(h ^ load64(p + at), odd ^ load64(p + at + 8));
        a = h ^ load64(p + n - 16);
        b = load64(p + n - 8);
    } else if (n >= 8) {
        // The two loads overlap for lengths under 16: with n = 10 they read bytes 0 to 7 and 2 to
        // 9. The 4 to 7 byte case works the same way with halves.
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        // First, middle and last byte cover every key of 1 to 3 bytes; for n = 2 they are bytes 0,
        // 1 and 1. The length mixed in below sets such repeats apart from longer keys.
        a = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8
            | static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return static_cast<size_t>(mix(a ^ seed ^ n, b ^ odd));
}

// Returns the slot holding the key, or the empty slot where it belongs. The table must be
// non-empty, a power of two in size and have a free slot, or the loop would not end; callers
// ensure this by growing first. The stored hash is compared first to spare most key comparisons.
pelkKeyValueAppender::Slot& pelkKeyValueAppender::probe(std::string_view key, size_t hash)
{
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    for (; slots[i].pair; i = (i + 1) & mask)
        if (slots[i].hash == hash && view(slots[i].pair->key) == key)
            break;
    return slots[i];
}

// Doubles the table, starting from 64 slots, and places the entries again by their stored hashes.
// If memory runs out the old table is swapped back intact and false is returned.
bool pelkKeyValueAppender::grow()
{
    std::vector<Slot> old;
    old.swap(slots);
    try {
        slots.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, 0});
    } catch (const std::bad_alloc&) {
        slots.swap(old);
        return false;
    }
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.pair)
            continue;
        size_t i = slot.hash & mask;
        while (slots[i].pair)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    return true;
}

bool pelkKeyValueAppender::indexAll()
{
    for (pelkKeyValuePair* pair = list->head; pair; pair = pair->next) {
        // Keeps the table at most half full: 64 slots take 32 keys, and for the next one (32 + 1)
        // * 2 = 66 exceeds 64, so it grows to 128. An empty table grows here too, before the first
        // probe.
        if ((used + 1) * 2 > slots.size() && !grow())
            return false;
        const std::string_view key = view(pair->key);
        const size_t hash = hashOf(key);
        Slot& slot = probe(key, hash);
        // Of pairs already sharing a key, only the first is indexed, which is the one a walk would
        // find.
        if (!slot.pair) {
            slot = Slot{pair, hash};
            ++used;
        }
    }
    return true;
}

pelkKeyValuePair* pelkKeyValueAppender::updateOrAdd(const pelkQuickString& key,
                                                    const pelkQuickString& value)
{
    // Appended pairs are not in the table, so they have to be merged before any lookup.
    mergeDuplicates();
    if (!indexed) {
        indexed = true;
        if (count > hashFrom && !walk)
            walk = !indexAll();
    }
    pelkKeyValuePair* found = nullptr;
    Slot* empty = nullptr;  // where a new pair goes in the table
    const std::string_view text = view(key);
    size_t hash = 0;
    if (count > hashFrom && !walk) {
        // Room first, so the slot found stays valid for the insertion.
        if ((used + 1) * 2 > slots.size() && !grow()) {
            // From here new pairs no longer enter the table, so `walk` must stay set until the
            // table is rebuilt.
            walk = true;
        } else {
            hash = hashOf(text);
            Slot& slot = probe(text, hash);
            found = slot.pair;
            if (!found)
                empty = &slot;
        }
    }
    if (count <= hashFrom || walk) {
        for (pelkKeyValuePair* pair = list->head; pair && !found; pair = pair->next)
            if (pair->key.compare(key) == 0)
                found = pair;
    }
    if (found) {
        found->value = value;
        // As updateOrAddKeyValuePair: the source of a replaced value may
        // be freed after this.
        found->key.mallocMem();
        found->value.mallocMem();
        return found;
    }
    pelkKeyValuePair* pair = addAtEnd(key, value);
    if (!pair)
        return nullptr;
    if (empty) {
        *empty = Slot{pair, hash};
        ++used;
        // A pair added without a slot still counts. The one that takes the count just past
        // hashFrom triggers indexing of the whole list, itself included.
        ++count;
    } else if (++count == hashFrom + 1) {
        walk = !indexAll();
    }
    return pair;
}

// Links in constant time but leaves `count` to the callers, since append needs the old count for
// `settled`.
pelkKeyValuePair* pelkKeyValueAppender::addAtEnd(const pelkQuickString& key,
                                                 const pelkQuickString& value)
{
    pelkKeyValuePair* pair = newPair(key, value);
    if (!pair)
        return nullptr;
    (last ? last->next : list->head) = pair;
    last = pair;
    return pair;
}

pelkKeyValuePair* pelkKeyValueAppender::append(const pelkQuickString& key,
                                               const pelkQuickString& value)
{
    pelkKeyValuePair* pair = addAtEnd(key, value);
    if (!pair)
        return nullptr;
    // Marks where the unmerged tail begins: appending two pairs to a list of three gives settled =
    // 3 and count = 5, so only indices 3 and 4 can be merged away.
    if (!appended)
        settled = count;
    ++count;
    appended = true;
    return pair;
}

void pelkKeyValueAppender::takeValue(pelkKeyValuePair* first, const pelkKeyValuePair* pair)
{
    first->value = pair->value;
    if (pair->valueIsJSON)
        first->valueIsJSON = true;
    // As updateOrAdd: the source of a replaced value may be freed after this.
    first->key.mallocMem();
    first->value.mallocMem();
}

// Folds each appended pair into the earliest pair with its key, so the first position and the last
// value survive: a=1, b=2 with a=3, c=4, c=5 appended becomes a=3, b=2, c=5. Does nothing unless
// something was appended since the last merge.
void pelkKeyValueAppender::mergeDuplicates()
{
    if (!appended)
        return;
    appended = false;
    // The list is indexed again by the next updateOrAdd, if any: a parse's
    // wide list is merged once and never updated, so the merge keeps a
    // table of its own, of indices, a quarter the size of the slots.
    slots.clear();
    used = 0;
    walk = false;
    indexed = false;
    const auto pairCount = static_cast<size_t>(count);
    size_t size = 64;
    // Ends at a power of two at least twice the pair count, so probing always meets an empty
    // entry: 100 pairs get 256.
    while (size < 2 * pairCount)
        size *= 2;
    std::vector<pelkKeyValuePair*> pairs;
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> table;  // a pair's index + 1; 0 for none
    try {
        pairs.reserve(pairCount);
        hashes.reserve(pairCount);
        table.assign(size, 0);
    } catch (const std::bad_alloc&) {
        // The list has not been touched yet, so the slower merge can start from the beginning.
        mergeByWalk();
        return;
    }
    // The hashes first, so each probe's slot can be loaded some pairs
    // ahead: a wide list's table is larger than the nearer caches.
    for (pelkKeyValuePair* pair = list->head; pair; pair = pair->next) {
        pairs.push_back(pair);
        hashes.push_back(static_cast<uint32_t>(hashOf(view(pair->key))));
    }
    const auto mask = static_cast<uint32_t>(size - 1);
    constexpr size_t ahead = 8;
    count = 0;
    last = nullptr;
    pelkKeyValuePair** link = &list->head;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i + ahead < pairs.size())
            __builtin_prefetch(&table[hashes[i + ahead] & mask]);
        pelkKeyValuePair* pair = pairs[i];
        const std::string_view key = view(pair->key);
        uint32_t at = hashes[i] & mask;
        pelkKeyValuePair* first = nullptr;
        for (; table[at]; at = (at + 1) & mask) {
            const uint32_t j = table[at] - 1;
            // Only pairs that stay in the list are entered in the table, so pairs[j] is never one
            // already deleted. The 32-bit hash merely filters; the key comparison decides.
            if (hashes[j] == hashes[i] && view(pairs[j]->key) == key) {
                first = pairs[j];
                break;
            }
        }
        // Pairs before `settled` are kept even when their keys repeat; just the appended ones are
        // folded.
        if (first && i >= static_cast<size_t>(settled)) {
            takeValue(first, pair);
            *link = pair->next;
            delete pair;
            continue;
        }
        if (!first)
            table[at] = static_cast<uint32_t>(i + 1);
        ++count;
        last = pair;
        link = &pair->next;
    }
}

// Does the same merge with no table, comparing each appended pair with those before it, at
// quadratic cost.
void pelkKeyValueAppender::mergeByWalk()
{
    slots.clear();
    used = 0;
    walk = true;
    count = 0;
    last = nullptr;
    for (pelkKeyValuePair** link = &list->head; *link;) {
        pelkKeyValuePair* pair = *link;
        pelkKeyValuePair* first = pair;
        // `count` is the number of pairs kept so far, and no settled pair is dropped, so it
        // reaches `settled` exactly at the first appended pair.
        if (count >= settled) {  // an appended pair: is its key taken?
            first = list->head;
            // Stops at the pair itself at the latest, so first == pair means that the key is new.
            while (first != pair && first->key.compare(pair->key) != 0)
                first = first->next;
        }
        if (first != pair) {
            takeValue(first, pair);
            *link = pair->next;
            delete pair;
            continue;
        }
        ++count;
        last = pair;
        link = &pair->next;
    }
}
