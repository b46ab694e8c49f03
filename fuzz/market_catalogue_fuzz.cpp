// Exchange catalogue replies read into entries, lists and sports, then
// written as menu items: any JSON the parser accepts must read without a
// fault and write items whose texts cannot break out of their elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_node.h"
#include "market/event.h"
#include "market/event_type.h"
#include "market/events.h"

namespace {

// Every menu text is a run of sections, each ended by its first "]]>", up
// to "</menuText>": an exchange text that could close one early would show
// here. Other texts are escaped, so a "<menuText>" outside the sections is
// ours.
bool menuTextsHold(const std::string& xml)
{
    static const std::string open = "<menuText>", section = "<![CDATA[", close = "</menuText>";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        at += open.size();
        do {
            if (xml.compare(at, section.size(), section) != 0)
                return false;
            const size_t end = xml.find("]]>", at + section.size());
            if (end == std::string::npos)
                return false;
            at = end + 3;
        } while (xml.compare(at, close.size(), close) != 0);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    pelkXMLDoc doc;
    if (!doc.parseJSONFromCString(input.c_str(), static_cast<long>(input.size())))
        return 0;
    pelkXMLNode* root = doc.getRootNode();

    pelkEvents list;
    list.parentEventId(input.size() % 2 ? "14" : "15");
    list.fromJSON(root, true);
    list.fromJSON(root, false);
    list.sortType(input.size() % 3 ? "menu_sort_todays_card" : "sort_time");
    if (!menuTextsHold(list.asXML(true, true)))
        std::abort();

    for (const pelkEvent* entry : list.events()) {
        const pelkEvent copy(*entry);
        if (copy.getSelections().size() != entry->getSelections().size())
            std::abort();
    }
    for (int i = 0; i < root->childCount() && i < 64; ++i) {
        pelkEventType sport(root->childAt(i));
        sport.fromJSON(root->childAt(i), true);
    }
    return 0;
}
