// The market filter: its flags, the reload from the settings store and the
// file save.
#include "exchange/betfair_filter.h"

#include <fstream>

#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "foundation/ovr_reply.h"
#include "storage/settings_services.h"

namespace {

// "//" + each flag's name, the descendant path that finds its element.
const std::string* flagPaths()
{
    // Built once, on first use, under the language's guarantee for static locals, so concurrent
    // readers are fine. The array is never deleted, so it stays valid while other statics are
    // destroyed at exit.
    static const std::string* const paths = [] {
        auto* built = new std::string[pelkBetfairFilter::kFlagCount];
        for (int i = 0; i < pelkBetfairFilter::kFlagCount; ++i)
            built[i] = "//" + std::string(pelkBetfairFilter::kFlags[i].name);
        return built;
    }();
    return paths;
}

}  // namespace

// Row order is shared: a flag's index here is also its index in Values and in flagPaths(), and it
// sets the element order of the default document. A new flag needs a member, a row and a higher
// kFlagCount; raising the count without a row would leave a null member pointer for store() to
// use.
const pelkBetfairFilter::Flag pelkBetfairFilter::kFlags[kFlagCount] = {
    {"includeAusExchange", &pelkBetfairFilter::includeAusExchange, true},
    {"includeUKExchange", &pelkBetfairFilter::includeUKExchange, true},
    {"nextHorseRaceIncludeAus", &pelkBetfairFilter::nextHorseRaceIncludeAus, true},
    {"nextHorseRaceIncludeUK", &pelkBetfairFilter::nextHorseRaceIncludeUK, true},
    {"includeUKHorseRacing", &pelkBetfairFilter::includeUKHorseRacing, true},
    {"includeIREHorseRacing", &pelkBetfairFilter::includeIREHorseRacing, true},
    {"includeFRAHorseRacing", &pelkBetfairFilter::includeFRAHorseRacing, true},
    {"includeGERHorseRacing", &pelkBetfairFilter::includeGERHorseRacing, true},
    {"includeITAHorseRacing", &pelkBetfairFilter::includeITAHorseRacing, true},
    {"includeUAEHorseRacing", &pelkBetfairFilter::includeUAEHorseRacing, true},
    {"includeTURHorseRacing", &pelkBetfairFilter::includeTURHorseRacing, true},
    {"includeSGHorseRacing", &pelkBetfairFilter::includeSGHorseRacing, true},
    {"includeSWEHorseRacing", &pelkBetfairFilter::includeSWEHorseRacing, true},
    {"includeUSHorseRacing", &pelkBetfairFilter::includeUSHorseRacing, true},
    {"includeAUSHorseRacing", &pelkBetfairFilter::includeAUSHorseRacing, true},
    {"includeNZLHorseRacing", &pelkBetfairFilter::includeNZLHorseRacing, true},
    {"includeRSAHorseRacing", &pelkBetfairFilter::includeRSAHorseRacing, true},
    {"includeAllHorseRacing", &pelkBetfairFilter::includeAllHorseRacing, false},
};

// The atomic members have no initialisers of their own, so this call gives them their first
// values.
pelkBetfairFilter::pelkBetfairFilter() { clear(); }

pelkBetfairFilter::~pelkBetfairFilter() = default;

pelkBetfairFilter::Values pelkBetfairFilter::defaults()
{
    Values values{};
    for (int i = 0; i < kFlagCount; ++i)
        values.flag[i] = kFlags[i].defaultValue;
    return values;
}

// Each flag is written atomically but the set is not, so a reader may see some new flags beside
// old ones.
void pelkBetfairFilter::store(const Values& values)
{
    for (int i = 0; i < kFlagCount; ++i)
        (this->*kFlags[i].member).store(values.flag[i]);
}

void pelkBetfairFilter::clear() { store(defaults()); }

// What AsTrueFalseString() writes must be exactly "true" for read() to turn a flag on again.
std::string pelkBetfairFilter::defaultDocument()
{
    std::string document = "<filters>";
    for (const Flag& flag : kFlags) {
        document += '<';
        document += flag.name;
        document += '>';
        document += AsTrueFalseString(flag.defaultValue);
        document += "</";
        document += flag.name;
        document += '>';
    }
    document += "</filters>";
    return document;
}

// All failures return before the loop, so the caller's values survive them. Once the loop runs it
// overwrites every entry, and defaults no longer count: a document holding only includeUKExchange
// as "true" turns that flag on and the other seventeen off.
pelkBetfairFilter::Parse pelkBetfairFilter::read(const std::string& text, Values& values)
{
    // The document model reads a text that starts with "{" as JSON; a
    // filter document is XML, so such a text does not parse here.
    if (text.empty() || text.front() == '{')
        return Parse::corrupt;
    pelkXMLDoc document;
    if (!document.parseXMLFromCString(text.data(), static_cast<long>(text.size())))
        return Parse::corrupt;
    if (document.getRootNode() == nullptr)
        return Parse::noRoot;
    // Exactly "true", in the element's text or its attribute "value"; any
    // other value, or no such element, is false.
    const std::string* paths = flagPaths();
    for (int i = 0; i < kFlagCount; ++i) {
        pelkXMLNode* element = document.find(paths[i]);
        // found() is tested first, so the text and the attribute are read only from an element
        // that exists.
        values.flag[i] =
            element->found()
            && (element->getValue() == "true" || element->getAttribute("value", "") == "true");
    }
    return Parse::ok;
}

std::string pelkBetfairFilter::load()
{
    std::string text = pelkSettingsServices::getSetting(kSettingsKey);
    if (text.empty())
        text = defaultDocument();
    Values values = defaults();
    // The result can be ignored because values already holds the defaults, and a failed read
    // leaves them there.
    read(text, values);
    store(values);
    return ovReply(0, {}, text);
}

// Parses before touching anything: a corrupt or rootless text changes neither the flags nor the
// file.
std::string pelkBetfairFilter::save(std::string path, std::string filters)
{
    Values values = defaults();
    switch (read(filters, values)) {
    case Parse::corrupt:
        return ovReply(kFiltersCorrupt, "Filters corrupt. Failed to save filters.");
    case Parse::noRoot: return ovReply(kFiltersEmpty, "Filters empty. Failed to save filters.");
    case Parse::ok: break;
    }
    // The flags take effect before the file is opened, so a reply of kSaveFailed still leaves the
    // new filter in force.
    store(values);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(filters.data(), static_cast<std::streamsize>(filters.size()));
    // Closing flushes buffered bytes, and a failed flush sets the stream's fail state, so the test
    // has to come after it. A failed open is caught by the same test.
    out.close();
    // A write that fails after the open (a full disk) is a failure too.
    if (!out)
        return ovReply(kSaveFailed, "Failed to save filters.");
    return OVRsuccess;
}
