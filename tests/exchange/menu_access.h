#pragma once
// Read access to the client's menu state for tests and the fuzz target. Each
// call takes the menu lock for its own length; node pointers stay valid only
// until the next rebuild.
#include <cstdint>
#include <string>

#include "exchange/betfair_ng.h"
#include "foundation/doc_document.h"
#include "market/lock_hold.h"

struct pelkBetfairNgMenuAccess {
    // The registered entry under `key`, or null.
    static pelkXMLNode* node(pelkBetfairNg& client, const std::string& key)
    {
        pelkLockHold hold(client.mMenuLock);
        const auto found = client.mMenuMaps.nodes.find(key);
        return found == client.mMenuMaps.nodes.end() ? nullptr : found->second;
    }

    // The sport of `key`; "(none)" when it is not registered.
    static std::string sport(pelkBetfairNg& client, const std::string& key)
    {
        pelkLockHold hold(client.mMenuLock);
        const auto found = client.mMenuMaps.sports.find(key);
        return found == client.mMenuMaps.sports.end() ? "(none)" : found->second;
    }

    static size_t entries(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        return client.mMenuMaps.nodes.size();
    }

    static pelkXMLDoc* document(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        return client.mMenuDocument.get();
    }

    static uint64_t menuTimeMs(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        return client.mMenuTimeMs;
    }

    // The card's entries as "id@date@venue" lines, its parent and sort type.
    static std::string greyhoundCard(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        std::string text = client.mGreyhoundCard->parentEventId() + " " + client.mGreyhoundCard->sortType() + ":";
        for (const pelkEvent* entry : client.mGreyhoundCard->events())
            text += " " + entry->getEventId() + "@" + entry->getDate() + "@" + entry->getVenue();
        return text;
    }

    static void completeGreyhounds(pelkBetfairNg& client, const pelkEvents& catalogue)
    {
        pelkLockHold hold(client.mMenuLock);
        client.completeGreyhounds(catalogue);
    }

    // Whether every node of both maps' entries belongs to the installed
    // document, and both maps name the same keys.
    static bool mapsBelongToDocument(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        const pelkXMLDoc* document = client.mMenuDocument.get();
        if (client.mMenuMaps.nodes.size() != client.mMenuMaps.sports.size())
            return false;
        for (const auto& [key, node] : client.mMenuMaps.nodes)
            if (!node || node->getXMLDoc() != document || !client.mMenuMaps.sports.count(key))
                return false;
        return true;
    }

    // Calls f(key, node) for every registered entry, under the menu lock.
    template <typename F>
    static void forEachEntry(pelkBetfairNg& client, F f)
    {
        pelkLockHold hold(client.mMenuLock);
        for (const auto& [key, node] : client.mMenuMaps.nodes)
            f(key, node);
    }
};
