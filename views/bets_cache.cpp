#include "views/bets_cache.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "market/market.h"
#include "market/market_bets.h"

uint64_t OVBetListsCache::nextChange()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

OVBetListsCache& OVBetListsCache::of(pelkMarket& market)
{
    if (!market.betListsCache)
        market.betListsCache = std::make_shared<OVBetListsCache>();
    return *static_cast<OVBetListsCache*>(market.betListsCache.get());
}

OVBetListsCache::Pinned::Pinned(pelkMarket& market)
    : mLists(OVBetListsCache::of(market))
{
    mLists.refresh(market);
    mLists.mPinned = true;
}

OVBetListsCache::Runner& OVBetListsCache::runner(const std::string& key)
{
    const auto found = mNextRunner != runners.end() && mNextRunner->first == key
                           ? mNextRunner
                           : runners.try_emplace(key).first;
    mNextRunner = std::next(found);
    return found->second;
}

bool OVBetListsCache::Bet::sameAs(const pelkBet& bet, bool nowShown) const
{
    return betId == bet.betId && price == bet.price && size == bet.size
           && unmatchedSize == bet.unmatchedSize && matchedSize == bet.matchedSize
           && averagePriceMatched == bet.averagePriceMatched && winAmount == bet.winAmount
           && status == bet.status && betType == bet.betType && locked == bet.locked
           && refreshed == bet.refreshed && placed == bet.placed && shown == nowShown
           && apiCalls == bet.apiCalls && toolLink == bet.toolLink
           && selectionId == bet.selectionId;
}

namespace {

// Calls `piece` with each text the lists show of the market, in order: its
// name, currency and in-play text, then each runner's key and name.
template <typename Piece>
void forMarketTexts(const pelkMarket& market, Piece&& piece)
{
    piece(market.mName.peek());
    piece(market.mCurrencyCode.peek());
    piece(market.inPlayText);
    for (const auto& [key, runner] : market.runners) {
        piece(key);
        piece(runner.name.peek());
    }
}

// Whether `kept` is the market's texts, each ended by a NUL: compared in
// place, as every poll asks it and the answer is nearly always yes.
bool sameMarketTexts(const pelkMarket& market, std::string_view kept)
{
    bool same = true;
    forMarketTexts(market, [&](std::string_view text) {
        same = same && kept.size() > text.size() && kept.compare(0, text.size(), text) == 0
               && kept[text.size()] == '\0';
        if (same)
            kept.remove_prefix(text.size() + 1);
    });
    return same && kept.empty();
}

}  // namespace

bool OVBetListsCache::refresh(pelkMarket& market)
{
    bool changed = false;
    if (!sameMarketTexts(market, mMarketTexts)) {
        mMarketTexts.clear();
        forMarketTexts(market, [this](std::string_view text) {
            mMarketTexts += text;
            mMarketTexts += '\0';
        });
        changed = true;
    }

    const marketBets& store = *market.bets;
    size_t at = 0;
    for (const auto& [id, owned] : store.betsById) {
        pelkBet* bet = owned.get();
        if (bet == nullptr)
            continue;
        // The unmatched list asks this of every unmatched bet; asking here
        // too keeps its allowances taken as they were.
        const bool shown = bet->status == 4 && bet->isOK2Display();
        if (at < mBets.size() && mBets[at].sameAs(*bet, shown)) {
            ++at;
            continue;
        }
        Bet now{bet->betId,
                bet->price,
                bet->size,
                bet->unmatchedSize,
                bet->matchedSize,
                bet->averagePriceMatched,
                bet->winAmount,
                bet->status,
                bet->betType,
                bet->locked,
                bet->refreshed,
                bet->placed,
                shown,
                bet->apiCalls,
                bet->toolLink,
                bet->selectionId};
        if (at == mBets.size())
            mBets.push_back(std::move(now));
        else
            mBets[at] = std::move(now);
        changed = true;
        ++at;
    }
    if (at != mBets.size()) {
        mBets.resize(at);
        changed = true;
    }

    at = 0;
    for (const auto& [time, id] : store.matchesByTime) {
        const std::pair<long long, long long> match{static_cast<long long>(time), id};
        if (at < mMatches.size()) {
            if (mMatches[at] != match) {
                mMatches[at] = match;
                changed = true;
            }
        } else {
            mMatches.push_back(match);
            changed = true;
        }
        ++at;
    }
    if (at != mMatches.size()) {
        mMatches.resize(at);
        changed = true;
    }

    // The unmatched list names a moved bet's old id; links are only added
    // (and all go with the store's clear), so their count tells a change.
    if (store.movedFrom.size() != mMovedFrom) {
        mMovedFrom = store.movedFrom.size();
        changed = true;
    }

    if (changed)
        mChanges = nextChange();
    return changed;
}
