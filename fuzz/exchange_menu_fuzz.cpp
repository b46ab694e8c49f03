// Navigation files are outside input. The bytes (up to a zero byte) are
// parsed as JSON and installed as the menu: the walk, the list of sports and
// the greyhound card, whose catalogue is the bytes after the zero byte, or
// the same bytes without one. Then every registered entry's members are
// enriched as the menu views do. No crash, and every node the maps hold
// belongs to the installed document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exchange/betfair_ng.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "tests/exchange/menu_access.h"

namespace {

using MenuAccess = pelkBetfairNgMenuAccess;

std::unique_ptr<pelkXMLDoc> parse(const std::string& text)
{
    auto document = std::make_unique<pelkXMLDoc>();
    document->parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    return document;
}

pelkBetfairNg& client()
{
    // Never logged in: the rebuild's own catalogue request is refused at once.
    static const std::shared_ptr<pelkBetfairNg> instance = [] {
        setenv("HOME", "/nonexistent-ovsrv-fuzz", 1);  // no configuration is read
        return pelkBetfairNg::instance();
    }();
    return *instance;
}

void check(pelkBetfairNg& menu)
{
    if (!MenuAccess::mapsBelongToDocument(menu))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // Failed parses print their report; keep the fuzzer's output short.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string menuText = bytes.substr(0, zero);
    const std::string catalogueText = zero == std::string::npos ? bytes : bytes.substr(zero + 1);

    pelkBetfairNg& menu = client();
    const bool installed = menu.createMenuMap(parse(menuText));
    check(menu);
    if (!installed)
        return 0;

    const std::unique_ptr<pelkXMLDoc> catalogueDocument = parse(catalogueText);
    pelkEvents catalogue;
    catalogue.fromJSON(catalogueDocument->getRootNode(), false);
    MenuAccess::completeGreyhounds(menu, catalogue);
    check(menu);

    // Part of the views' listing: every member of every entry, with the
    // entry's key as parent and without.
    std::vector<std::pair<std::string, pelkXMLNode*>> entries;
    MenuAccess::forEachEntry(
        menu, [&](const std::string& key, pelkXMLNode* node) { entries.emplace_back(key, node); });
    menu.lockMenu();
    for (const auto& [key, node] : entries) {
        std::vector<pelkXMLNode*> members;
        for (pelkXMLNodeIterator child(node); !child.end(); child++)
            members.push_back(child.second());
        for (pelkXMLNode* member : members) {
            menu.enrichMenuNode(member, key, "");
            menu.enrichMenuNode(member, "", "inherited");
        }
        menu.getMenuNodeValue(node, "startTime");
    }
    menu.unlockMenu();
    check(menu);
    return 0;
}
