#pragma once
// One runner's element of the event poll after its bets text, split in two:
// the figures the live view computes (running every change mark and sent
// copy as it goes) and their text, a pure function of the figures and the
// market's currency. The market keeps each runner's last figures and text,
// so a poll that finds a runner's figures unchanged appends the kept text
// instead of formatting it again. Nothing is keyed on a version: the
// figures are read live on every poll, and equal figures give equal text.
//
// Locks: all under the market lock, which guards the kept texts.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class pelkMarket;

// A double compared by its bits: 0 and -0 may print apart, and a NaN
// equals itself (it prints the same every time).
struct OVEventExact {
    double value = 0;
    bool operator==(const OVEventExact& other) const
    {
        return std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(other.value);
    }
};

// A hedge's three elements: the price, the hedge (blank without a stake,
// "0.00" when level) and its colour. What is not due stays zero or empty.
struct OVEventHedgeFigures {
    bool priceDue = false;
    OVEventExact price;
    bool valueDue = false;
    bool noStake = false;
    OVEventExact value;
    bool colourDue = false;
    std::string colour;
    bool operator==(const OVEventHedgeFigures&) const = default;
};

// Everything the runner's text shows after its bets; each element only when
// due (what is not due stays zero or empty, so it cannot tell two texts apart).
struct OVEventRunnerFigures {
    static constexpr size_t kSlots = 6;

    bool profitDue = false;
    OVEventExact profit;
    bool volumeDue = false;
    OVEventExact volume;
    bool ltpDue = false;
    OVEventExact ltp;
    bool ltpColourDue = false;
    std::string ltpColour;
    bool backPercentDue = false;
    std::string backPercent;
    bool layPercentDue = false;
    std::string layPercent;
    bool nameDue = false;
    std::string name;  // with "(W) " in front for a removed runner
    OVEventHedgeFigures hedge;
    OVEventHedgeFigures scroll;
    std::array<bool, kSlots> priceDue{};
    std::array<bool, kSlots> amountDue{};
    std::array<OVEventExact, kSlots> prices{};
    std::array<OVEventExact, kSlots> amounts{};
    bool operator==(const OVEventRunnerFigures&) const = default;
};

// The text of the figures, appended to `out`.
void formatEventRunner(const OVEventRunnerFigures& figures, const std::string& currency,
                       std::string& out);

// The market's kept texts, two per runner position in the market's runner
// map (bounded by its runner count; a position that holds another runner
// later is still only a key compared by value).
class OVEventRunnerTexts {
public:
    // The market's texts for this currency, built on first use; the market
    // holds them in eventTextMemo. Under the market lock.
    static OVEventRunnerTexts& of(pelkMarket& market, const std::string& currency, size_t runners);

    // Appends the text of `figures` for the runner at `position`: the kept
    // one when its figures are equal, else a fresh one that is then kept.
    // Full and delta replies keep theirs apart (they differ, and a window
    // asks for both in turn).
    void append(size_t position, bool full, const OVEventRunnerFigures& figures, std::string& out);

    // Appends the id text of the runner at `position`: the kept one when it
    // was written for this market number and runner key, else what
    // `write(out)` appends, which is then kept.
    template <typename Write>
    void appendId(size_t position, long long marketId, const std::string& key, Write write,
                  std::string& out)
    {
        Kept& kept = at(position);
        if (kept.idValid && kept.idMarket == marketId && kept.idKey == key) {
#ifdef OV_VIEW_MEMO_CHECK
            std::string fresh;
            write(fresh);
            checkKept(kept.idText, fresh);
#endif
            out += kept.idText;
            return;
        }
        const size_t start = out.size();
        write(out);
        kept.idText.assign(out, start);
        kept.idKey = key;
        kept.idMarket = marketId;
        kept.idValid = true;
    }

private:
    struct Text {
        bool valid = false;
        OVEventRunnerFigures figures;
        std::string text;
    };
    struct Kept {
        Text texts[2];  // full, delta
        bool idValid = false;
        long long idMarket = 0;
        std::string idKey;
        std::string idText;
    };
    Kept& at(size_t position);
    // Aborts, printing both, when a kept text differs from a fresh one.
    static void checkKept(const std::string& kept, const std::string& fresh);

    std::string mCurrency;
    std::vector<Kept> mKept;
};
