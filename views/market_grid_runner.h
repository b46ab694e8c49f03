#pragma once
// One runner's element of the market grid as the values it shows, the text
// of those values (a pure function of them), and a market's memo of the
// last texts, so a poll formats again only the runners whose values moved.
// The values are read and every sent copy updated on each poll before the
// memo is asked: a text is never older than its values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "views/exact_double.h"

class pelkMarket;

struct OVGridRunnerFigures {
    // The fields written, in the element's order.
    enum Due : uint32_t {
        kLtp = 1u << 0,
        kPercent = 1u << 1,
        kMatched = 1u << 2,
        kWithdrawn = 1u << 3,
        kLiabilityMoney = 1u << 4,   // the market's profit if it wins
        kLiabilityMarked = 1u << 5,  // the runner's own, marked "P"
        kHedgeMoney = 1u << 6,       // the green-up profit
        kHedgeZero = 1u << 7,        // a hedge that levels at nothing
        kHedgeLevel = 1u << 8,       // already level: the result, marked "!"
        kHedgedPrice = 1u << 9,
        kLock = 1u << 10,
        kLockActive = 1u << 11,
    };
    uint32_t due = 0;
    uint32_t pricesDue = 0;  // bit i: the price of slot i
    uint32_t moneyDue = 0;   // bit i: the money of slot i
    long percent = 0;
    OVExactDouble ltp;
    OVExactDouble matched;
    OVExactDouble liability;
    OVExactDouble hedge;
    OVExactDouble hedgedPrice;
    std::array<OVExactDouble, 10> prices{};
    std::array<OVExactDouble, 10> money{};

    bool operator==(const OVGridRunnerFigures&) const = default;
};

// Appends "<runner>..</runner>" for the figures; reads nothing else.
void formatGridRunner(std::string& out, const OVGridRunnerFigures& figures, const std::string& key,
                      std::string_view currency);

// A market's last runner texts, two places a runner (its full and its
// delta form). Under the market lock, like the runners it mirrors.
class OVGridTextMemo {
public:
    static OVGridTextMemo& of(pelkMarket& market);

    // Appends the runner's text, formatted again only when the figures,
    // the key or the currency differ from those kept at `place`.
    void append(std::string& out, std::size_t place, const OVGridRunnerFigures& figures,
                const std::string& key, std::string_view currency);
    // Drops the places from `places` on (a market with fewer runners).
    void keep(std::size_t places);

private:
    struct Entry {
        bool valid = false;
        std::string key;
        OVGridRunnerFigures figures;
        std::string text;
    };
    std::string mCurrency;
    std::vector<Entry> mEntries;
};
