#pragma once
// pelkBetfairFilter: the user's market filter as the exchange client applies
// it. Eighteen flags that decide which exchanges and which racing countries
// the menu shows and which exchange the next-race search may take.
//
// It keeps no store of its own: load() rereads the settings key "filters"
// (the product database, through storage/settings_services.h) each time; the menu build and the
// next-race search call it first, so a filter the browser stores applies from their next run.
//
// Threads: each flag is one atomic bool, read by menu builds while browser
// threads reload. A reload computes every flag before it writes any, so a
// reader sees each flag either before or after the reload; two reloads at
// once may leave a mix of the two documents until the next one.
#include <atomic>
#include <string>
#include <string_view>

class pelkBetfairFilter {
public:
    static constexpr int kFlagCount = 18;
    static constexpr const char* kSettingsKey = "filters";

    // Reply codes of save().
    static constexpr int kSaved = 0;
    static constexpr int kSaveFailed = 100;
    static constexpr int kFiltersEmpty = 101;
    static constexpr int kFiltersCorrupt = 102;

    pelkBetfairFilter();
    ~pelkBetfairFilter();
    pelkBetfairFilter(const pelkBetfairFilter&) = delete;
    pelkBetfairFilter& operator=(const pelkBetfairFilter&) = delete;

    // Every flag back to its default: all true but includeAllHorseRacing.
    void clear();
    // Rereads the stored filter document (the default document when none is
    // stored; nothing is stored here) and answers it inside the success
    // reply. A document that does not parse, or has no root, leaves the
    // defaults in force and is answered all the same.
    std::string load();
    // Reads the flags from `filters` and writes it unchanged to `path`,
    // replacing the file. Answers a reply with code 0, 100 (the file could
    // not be written), 101 (no root) or 102 (the text does not parse).
    // Nothing in the server calls it: the path is the caller's.
    std::string save(std::string path, std::string filters);

    // The default filter document: "<filters>", each flag's element in
    // table order, "</filters>".
    static std::string defaultDocument();

    // Menu entries of exchange "2" / "1".
    std::atomic<bool> includeAusExchange;
    std::atomic<bool> includeUKExchange;
    // Next-race search may answer with a race of exchange "2" / "1".
    std::atomic<bool> nextHorseRaceIncludeAus;
    std::atomic<bool> nextHorseRaceIncludeUK;
    // Horse races by venue country; all but AUS and NZL are exchange "1".
    std::atomic<bool> includeUKHorseRacing;
    std::atomic<bool> includeIREHorseRacing;
    std::atomic<bool> includeFRAHorseRacing;
    std::atomic<bool> includeGERHorseRacing;
    std::atomic<bool> includeITAHorseRacing;
    std::atomic<bool> includeUAEHorseRacing;
    std::atomic<bool> includeTURHorseRacing;
    std::atomic<bool> includeSGHorseRacing;
    std::atomic<bool> includeSWEHorseRacing;
    std::atomic<bool> includeUSHorseRacing;
    std::atomic<bool> includeAUSHorseRacing;
    std::atomic<bool> includeNZLHorseRacing;
    std::atomic<bool> includeRSAHorseRacing;
    // Stored and read back; nothing acts on it.
    std::atomic<bool> includeAllHorseRacing;

    // The flags in table order: element name, member and default.
    struct Flag {
        std::string_view name;
        std::atomic<bool> pelkBetfairFilter::*member;
        bool defaultValue;
    };
    static const Flag kFlags[kFlagCount];

private:
    struct Values {
        bool flag[kFlagCount];
    };
    static Values defaults();
    enum class Parse { ok, noRoot, corrupt };
    // The flags the document gives into `values`, which keeps what it held
    // unless the text parses and has a root.
    static Parse read(const std::string& text, Values& values);
    void store(const Values& values);
};
