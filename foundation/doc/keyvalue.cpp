#include "foundation/doc/keyvalue.h"

#include <cstring>
#include <functional>
#include <new>

#include "foundation/doc/doc_pool.h"
#include "foundation/doc/doc_pool_batch.h"

namespace {
constexpr pelkDocPool::Kind pairBlocks = pelkDocPool::array64Blocks;
static_assert(sizeof(pelkKeyValuePair) <= pelkDocPool::blockSizes[pairBlocks]);

// A pair holding `key` and `value`, linked to nothing; null when no memory is left.
pelkKeyValuePair* newPair(const pelkQuickString& key, const pelkQuickString& value)
{
    auto* pair = new (std::nothrow) pelkKeyValuePair;
    if (pair) {
        pair->key = key;
        pair->value = value;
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

void* pelkKeyValuePair::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return pelkDocPool::allocate(pairBlocks, size);
}

void pelkKeyValuePair::operator delete(void* p) noexcept { pelkDocPool::release(pairBlocks, p); }

void pelkKeyValuePair::operator delete(void* p, const std::nothrow_t&) noexcept
{
    pelkDocPool::release(pairBlocks, p);
}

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

pelkKeyValuePair* pelkKeyValueArray::updateKeyValuePair(const pelkQuickString& key,
                                                        const pelkQuickString& value)
{
    pelkKeyValuePair* pair = find(key);
    if (pair)
        pair->value = value;
    return pair;
}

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
    for (pelkKeyValuePair** link = &head; *link; link = &(*link)->next) {
        pelkKeyValuePair* pair = *link;
        if (pair->key.compare(key, n, false) != 0)
            continue;
        *link = pair->next;
        delete pair;
        return;
    }
}

pelkKeyValuePair* pelkKeyValueArray::operator=(const pelkKeyValueArray& other)
{
    pelkKeyValuePair* touched = nullptr;
    if (&other == this)
        return lastElement();
    pelkKeyValueAppender appender(*this);
    for (pelkKeyValuePair* pair = other.head; pair; pair = pair->next) {
        touched = appender.updateOrAdd(pair->key, pair->value);
        if (touched)
            touched->valueIsJSON = pair->valueIsJSON;
    }
    return touched;
}

pelkKeyValueAppender::pelkKeyValueAppender(pelkKeyValueArray& list)
    : list(&list)
{
    for (pelkKeyValuePair* pair = list.head; pair; pair = pair->next) {
        last = pair;
        ++count;
    }
    if (count > hashFrom)
        walk = !indexAll();
}

pelkKeyValueAppender::Slot& pelkKeyValueAppender::probe(std::string_view key, size_t hash)
{
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    for (; slots[i].pair; i = (i + 1) & mask)
        if (slots[i].hash == hash && view(slots[i].pair->key) == key)
            break;
    return slots[i];
}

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
        if ((used + 1) * 2 > slots.size() && !grow())
            return false;
        const std::string_view key = view(pair->key);
        const size_t hash = std::hash<std::string_view>()(key);
        Slot& slot = probe(key, hash);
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
    mergeDuplicates();
    pelkKeyValuePair* found = nullptr;
    Slot* empty = nullptr;  // where a new pair goes in the table
    const std::string_view text = view(key);
    size_t hash = 0;
    if (count > hashFrom && !walk) {
        // Room first, so the slot found stays valid for the insertion.
        if ((used + 1) * 2 > slots.size() && !grow()) {
            walk = true;
        } else {
            hash = std::hash<std::string_view>()(text);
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
        ++count;
    } else if (++count == hashFrom + 1) {
        walk = !indexAll();
    }
    return pair;
}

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

void pelkKeyValueAppender::mergeDuplicates()
{
    if (!appended)
        return;
    appended = false;
    size_t size = 64;
    while (size < 2 * static_cast<size_t>(count))
        size *= 2;
    std::vector<size_t> hashes;
    std::vector<Slot> table;
    try {
        hashes.reserve(static_cast<size_t>(count));
        table.assign(size, Slot{nullptr, 0});
    } catch (const std::bad_alloc&) {
        mergeByWalk();
        return;
    }
    // The hashes first, so each probe's slot can be loaded some pairs
    // ahead: a wide list's table is far larger than the caches.
    for (pelkKeyValuePair* pair = list->head; pair; pair = pair->next)
        hashes.push_back(std::hash<std::string_view>()(view(pair->key)));
    slots.swap(table);
    const size_t mask = slots.size() - 1;
    constexpr size_t ahead = 8;
    used = 0;
    count = 0;
    last = nullptr;
    walk = false;
    size_t i = 0;
    for (pelkKeyValuePair** link = &list->head; *link; ++i) {
        pelkKeyValuePair* pair = *link;
        if (i + ahead < hashes.size())
            __builtin_prefetch(&slots[hashes[i + ahead] & mask]);
        Slot& slot = probe(view(pair->key), hashes[i]);
        if (slot.pair && i >= static_cast<size_t>(settled)) {
            takeValue(slot.pair, pair);
            *link = pair->next;
            delete pair;
            continue;
        }
        if (!slot.pair) {
            slot = Slot{pair, hashes[i]};
            ++used;
        }
        ++count;
        last = pair;
        link = &pair->next;
    }
}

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
        if (count >= settled) {  // an appended pair: is its key taken?
            first = list->head;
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
