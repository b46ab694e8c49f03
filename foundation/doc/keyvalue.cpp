#include "foundation/doc/keyvalue.h"

#include <cstring>
#include <new>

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
    while (head) {
        pelkKeyValuePair* following = head->next;
        delete head;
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
    auto* pair = new (std::nothrow) pelkKeyValuePair;
    if (!pair)
        return nullptr;
    pair->key = key;
    pair->value = value;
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
    auto* pair = new (std::nothrow) pelkKeyValuePair;
    if (!pair)
        return nullptr;
    pair->key = key;
    pair->value = value;
    (last ? last->next : list->head) = pair;
    last = pair;
    if (empty) {
        *empty = Slot{pair, hash};
        ++used;
        ++count;
    } else if (++count == hashFrom + 1) {
        walk = !indexAll();
    }
    return pair;
}
