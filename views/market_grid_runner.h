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

// A bet of the market's hedge block, as calculateHedge gave it.
struct OVGridHedgeBet {
    long long marketId = 0;
    int exchangeId = 0;
    std::string side;  // "back" or "lay"
    OVExactDouble stake;
    OVExactDouble price;

    bool operator==(const OVGridHedgeBet&) const = default;
};

// Appends "<runner>..</runner>" for the figures; reads nothing else.
void formatGridRunner(std::string& out, const OVGridRunnerFigures& figures, const std::string& key,
                      std::string_view currency);
// Appends "<bet>..</bet>" for the hedge bet of runner `key`; reads nothing else.
void formatGridHedgeBet(std::string& out, const OVGridHedgeBet& bet, const std::string& key);

// A market's last grid texts: two runner texts a runner (its full and its
// delta form) and two hedge bets (at the last traded price and at the
// offset from it), by place in the display order. Under the market lock,
// like the runners it mirrors.
class OVGridTextMemo {
public:
    static OVGridTextMemo& of(pelkMarket& market);

    // Appends the text of the values, formatted again only when they, the
    // key or the currency differ from those kept at `place`.
    void appendRunner(std::string& out, std::size_t place, const OVGridRunnerFigures& figures,
                      const std::string& key, std::string_view currency);
    void appendHedgeBet(std::string& out, std::size_t place, const OVGridHedgeBet& bet,
                        const std::string& key);
    // Drops the places of runners from `runners` on.
    void keep(std::size_t runners);

private:
    template <typename Figures>
    struct Entry {
        bool valid = false;
        std::string key;
        Figures figures;
        std::string text;
    };
    template <typename Figures, typename Format>
    static void append(std::vector<Entry<Figures>>& entries, std::string& out, std::size_t place,
                       const Figures& figures, const std::string& key, Format format);

    std::string mCurrency;  // of every valid runner text
    std::vector<Entry<OVGridRunnerFigures>> mRunners;
    std::vector<Entry<OVGridHedgeBet>> mHedgeBets;
};
