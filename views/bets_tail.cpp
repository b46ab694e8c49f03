/*
 * Joins the runners' kept texts into one and builds it again only after a change. A walk calls
 * begin(), add() for each runner, then end(); text() belongs after end(), as until then entries of
 * dropped runners may remain. Each change takes a fresh number, which text() compares with that of
 * its last build.
 */
#include "views/bets_tail.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::string_view kOpen = "<profitAndLoss>";
constexpr std::string_view kBetween = "</profitAndLoss><projectedSP>";
constexpr std::string_view kClose = "</projectedSP>";

}  // namespace

uint64_t OVBetsTail::nextChange()
{
    // Shared by all tails, so no number is handed out twice; the first is 1, leaving 0 to mean
    // never built.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void OVBetsTail::begin(std::string_view currency)
{
    mWalked = 0;
    if (currency == mCurrency)
        return;
    mCurrency = currency;
    clear();
}

void OVBetsTail::end()
{
    // Growth already moved the number in add(); here 5 kept and 3 walked drops 2.
    if (mEntries.size() <= mWalked)
        return;
    mEntries.resize(mWalked);
    changed();
}

void OVBetsTail::clear()
{
    mEntries.clear();
    changed();
}

void OVBetsTail::build(std::string& out) const
{
    std::size_t bytes = kOpen.size() + kBetween.size() + kClose.size();
    for (const Kept& entry : mEntries)
        bytes += entry.profitAndLoss.size() + entry.projected.size();
    out.clear();
    out.reserve(bytes);
    out += kOpen;
    // Two passes, as all profit and loss texts precede the projected ones.
    for (const Kept& entry : mEntries)
        out += entry.profitAndLoss;
    out += kBetween;
    for (const Kept& entry : mEntries)
        out += entry.projected;
    out += kClose;
}

const std::string& OVBetsTail::text()
{
    if (mTextAt == mChanges) {
#ifdef OV_VIEW_MEMO_CHECK
        std::string fresh;
        build(fresh);
        if (fresh != mText) {
            std::fprintf(stderr, "bets tail: kept\n%s\ndiffers from\n%s\n", mText.c_str(),
                         fresh.c_str());
            std::abort();
        }
#endif
        return mText;
    }
    build(mText);
    // Set after build(), so a throw there leaves the text stale.
    mTextAt = mChanges;
    ++mBuilds;
    return mText;
}

#ifdef OV_VIEW_MEMO_CHECK
void OVBetsTail::checkKept(const Entry& kept, const Entry& fresh)
{
    if (fresh.profitAndLoss == kept.profitAndLoss && fresh.projected == kept.projected)
        return;
    std::fprintf(stderr, "bets tail memo: kept\n%s%s\ndiffers from\n%s%s\n",
                 kept.profitAndLoss.c_str(), kept.projected.c_str(), fresh.profitAndLoss.c_str(),
                 fresh.projected.c_str());
    std::abort();
}
#endif
