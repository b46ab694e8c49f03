#pragma once
// Read access to the client's menu state for tests and the fuzz target. Each
// call takes the menu lock for its own length; node pointers stay valid only
// until the next rebuild.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "exchange/betfair_ng.h"
#include "foundation/doc/doc_document.h"
#include "market/lock_hold.h"

struct pelkBetfairNgMenuAccess {
    // The registered entry under `key`, or null.
    static pelkXMLNode* node(pelkBetfairNg& client, const std::string& key)
    {
        pelkLockHold hold(client.mMenuLock);
        const auto found = client.mMenuEntries.find(key);
        return found == client.mMenuEntries.end() ? nullptr : found->second.node;
    }

    // The sport of `key`; "(none)" when it is not registered.
    static std::string sport(pelkBetfairNg& client, const std::string& key)
    {
        pelkLockHold hold(client.mMenuLock);
        const auto found = client.mMenuEntries.find(key);
        return found == client.mMenuEntries.end() ? "(none)" : found->second.sport;
    }

    static size_t entries(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        return client.mMenuEntries.size();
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
        std::string text =
            client.mGreyhoundCard->parentEventId() + " " + client.mGreyhoundCard->sortType() + ":";
        for (const pelkEvent* entry : client.mGreyhoundCard->events())
            text += " " + entry->getEventId() + "@" + entry->getDate() + "@" + entry->getVenue();
        return text;
    }

    static void completeGreyhounds(pelkBetfairNg& client, const pelkEvents& catalogue)
    {
        pelkLockHold hold(client.mMenuLock);
        client.completeGreyhounds(catalogue);
    }

    // Whether every registered entry's node belongs to the installed document.
    static bool mapsBelongToDocument(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        const pelkXMLDoc* document = client.mMenuDocument.get();
        for (const auto& [key, entry] : client.mMenuEntries)
            if (!entry.node || entry.node->getXMLDoc() != document)
                return false;
        return true;
    }

    // Builds the menu off the lock, then installs it and returns how long that
    // held the menu lock (the swap and the greyhound rebuild), in
    // microseconds; -1 when the document holds no sport. The menu it replaced
    // is freed afterwards, off the clock.
    static double timedInstall(pelkBetfairNg& client, std::unique_ptr<pelkXMLDoc> document)
    {
        pelkBetfairNg::MenuBuild build{std::move(document), {}, {}};
        if (!pelkBetfairNg::buildMenu(build))
            return -1;
        const auto start = std::chrono::steady_clock::now();
        client.publishMenu(build, std::nullopt);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    }

    // Calls f(key, node) for every registered entry, under the menu lock.
    template <typename F>
    static void forEachEntry(pelkBetfairNg& client, F f)
    {
        pelkLockHold hold(client.mMenuLock);
        for (const auto& [key, entry] : client.mMenuEntries)
            f(key, entry.node);
    }
};
