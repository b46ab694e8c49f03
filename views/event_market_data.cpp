// ovviews::getEventMarketData: the event screen's one poll. Walks the listed
// markets in list order, each taken from the exchange client's cache under
// its own lock and released before the next: a market not yet cached is
// created and queued for its catalogue load, a loaded one is described once,
// a described one sends its live figures; the ladder market adds the status
// block, the event ladder and the bets of all listed markets.
//
// Locks: the application's current-market lock (followSecondMarket) alone,
// first and briefly; then one market lock at a time (the ladder market a
// second time for its bets text); inside a market, the store's betsLock
// across its bets text, the runners' bets texts and the event ladder (with
// the later store locks those take themselves), then, with betsLock let
// go, the application's status readers.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "views/market_views.h"
#include "views/bets_cache.h"
#include "views/view_services.h"
#include "views/countdown.h"
#include "views/event_ladder.h"
#include "views/event_market_data.h"
#include "views/runner_walk.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "exchange/throttle.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/escaping.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr const char* kTag = "getEventMarketData";
constexpr std::string_view kReplyHead = kOVRSuccessHead;

// A listed id as AsInt reads it (its leading digits), but 0 (no market)
// past the 64-bit range, where a wrapping read would find another market.
long long listedMarket(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

// An event data element with nothing in it, cut from the reply wherever it
// stands (an outside text may hold one too).
constexpr std::string_view kEmptyEventData = "<gsmEventData></gsmEventData>";

// Whether `text` holds kEmptyEventData: found through its 'v', a letter the
// reply's other tags hardly hold, so a 75 KB reply is passed over at
// memchr's pace instead of searched for the whole element.
bool holdsEmptyEventData(std::string_view text)
{
    constexpr size_t kV = kEmptyEventData.find('v');
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Every occurrence has its first 'v' at kV past its start.
    for (const char* at = begin + std::min(kV, text.size()); at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, 'v', static_cast<size_t>(end - at)));
        if (at == nullptr)
            return false;
        const size_t start = static_cast<size_t>(at - begin) - kV;
        if (text.substr(start, kEmptyEventData.size()) == kEmptyEventData)
            return true;
    }
    return false;
}

// The arguments of one poll, as the request handler read them.
struct EventPollRequest {
    bool delta = false;
    long long ladderMarketId = 0;
    int exchangeId = 0;
    std::string marketList;
    long long secondMarket = 0;
    std::string uniqueId;
    OVEventLadderRequest ladder;
};

class EventPoll {
public:
    EventPoll(pelkBetfairNg& client, EventPollRequest request)
        : mClient(client),
          mRequest(std::move(request)),
          mNow(pelkClock::now())
    {
    }

    std::string build()
    {
        // The size of this thread's last reply of the same kind (full or
        // delta, far apart): one allocation, no regrowth.
        thread_local size_t sizeHints[2] = {0, 0};
        size_t& sizeHint = sizeHints[mRequest.delta ? 1 : 0];
        std::string reply;
        reply.reserve(sizeHint);
        reply = kReplyHead;
        reply += ovviews::loginStatusXml();
        reply += "<gsmEventData>";
        setSecondMarket();
        walkList(reply);
        if (mLadderMarketMet)
            appendBetsPair();
        reply += mLadderText;
        reply += "</gsmEventData>";
        reply += mStatusText;
        if (holdsEmptyEventData(reply))
            replaceString(kEmptyEventData, "", reply);
        if (!mEventInfo.empty())
            reply += "<gsmEventInfo>" + mEventInfo + "</gsmEventInfo>";
        reply += "</OVR>";
        sizeHint = reply.size();
        return reply;
    }

private:
    // The second market follows the current one; both are the core's,
    // guarded by its current-market lock, taken before any market lock.
    void setSecondMarket()
    {
        const OVViewServices& app = OVViewServices::installed();
        app.followSecondMarket(mRequest.ladderMarketId, mRequest.secondMarket);
    }

    void walkList(std::string& reply)
    {
        const std::string& list = mRequest.marketList;
        size_t start = 0;
        while (true) {
            const size_t comma = list.find(',', start);
            const size_t end = comma == std::string::npos ? list.size() : comma;
            // A market listed twice is served once: a second visit would
            // add its bets again and nest a second ladder and status block.
            const long long number = listedMarket(list.substr(start, end - start));
            if (mListed.insert(number).second)
                visit(number, reply);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }

    void visit(long long number, std::string& reply)
    {
        // Not a market number: nothing to find, nothing to create.
        if (number <= 0)
            return;
        OVMarketHold market(mClient.marketFind(kTag, number, mRequest.exchangeId, false));
        if (!market) {
            follow(number);
            return;
        }
        market->lastSportsPoll = mNow;
        if (market->eventCatalogueToLoad)
            return;
        if (!market->eventShown) {
            if (market->catalogueOrder.empty())
                return;
            describe(*market.get());
            market->eventShown = true;
            return;
        }
        live(*market.get(), reply);
    }

    // A market not in the cache: passed over when the exchange closed it,
    // else created and marked for the background markets worker's load.
    void follow(long long number)
    {
        if (const std::shared_ptr<pelkMarket> closed =
                mClient.closedMarketList().marketFind(number, mRequest.exchangeId)) {
            pelkLockHold hold(closed->marketLock, kTag);
            if (closed->statusCode == pelkMarket::kStatusClosed)
                return;
        }
        OVMarketHold created(mClient.marketFind(kTag, number, mRequest.exchangeId, true));
        if (created)
            created->eventCatalogueToLoad = true;
    }

    // The grid of the market was polled less than 5 seconds ago by another window.
    bool openOnAnotherTab(const pelkMarket& market) const
    {
        return mNow - market.lastBrowserPoll < 5 && market.pollingTabId != mRequest.uniqueId;
    }

    void describe(pelkMarket& market)
    {
        std::string& out = mEventInfo;
        out += "<gsmMarket><gsmMarketId>" + std::to_string(market.marketId)
               + "</gsmMarketId><gsmExchangeId>" + std::to_string(market.exchangeId)
               + "</gsmExchangeId>";
        appendXMLCDataElement(out, "gsmMarketName", market.mName.peek());
        out += "<gsmMarketState>open</gsmMarketState>";
        market.set_gsmMarketOpenOnAnotherTab(openOnAnotherTab(market));
        out += "<gsmMarketOpenOnAnotherTab>"
               + AsTrueFalseString(market.get_gsmMarketOpenOnAnotherTab())
               + "</gsmMarketOpenOnAnotherTab><gsmSelectionCount>"
               + std::to_string(market.runners.size()) + "</gsmSelectionCount>";
        for (const auto& [priority, key] : market.catalogueOrder) {
            const auto runner = market.runners.find(key);
            if (runner == market.runners.end())
                continue;
            out += "<gsmRunner><gsmRunnerId>" + eventRunnerId(market, key) + "</gsmRunnerId>";
            appendXMLCDataElement(out, "gsmRunnerName", runner->second.name.peek());
            out += "<gsmRunnerNumber>" + std::to_string(runner->second.stallDraw.peek())
                   + "</gsmRunnerNumber></gsmRunner>";
        }
        out += "</gsmMarket>";
    }

    // One look at the bets for the whole market: its bets text, the
    // runners' bets texts and the event ladder all read the store held
    // still under betsLock, the lists refreshed once. The status block
    // comes after betsLock is let go: the application's readers take their
    // own locks, which no store lock may be held around.
    void live(pelkMarket& market, std::string& reply)
    {
        ovviews::prepareBets(market);  // with no store lock held
        const bool ladderMarket = market.marketId == mRequest.ladderMarketId;
        {
            pelkLockHold bets(market.bets->betsLock, kTag);
            addDisplayedRunners(market);
            OVBetListsCache::Pinned pinned(market);
            addBets(market);
            OVEventLiveRequest request;
            request.delta = mRequest.delta;
            request.openOnAnotherTab = openOnAnotherTab(market);
            if (ladderMarket)
                request.ladderKey = std::to_string(mRequest.ladder.selectionId) + "-"
                                    + std::to_string(mRequest.ladder.asianLineId);
            pelkRunners* runner =
                appendEventMarketLive(mClient, market, request, reply, mLadderText);
            if (!ladderMarket)
                return;
            mLadderMarketMet = true;
            resetEventLadder(market, runner, mRequest.ladder);
            if (runner != nullptr)
                appendEventLadder(market, *runner, mRequest.ladder, mLadderText);
        }
        appendStatus(market);
    }

    // The market's unmatched and matched bets join those of the other
    // listed markets: its bets text with the two unmatched tags taken out,
    // up to the first "<matched>" and from there to the next "</matched>".
    // Only the lists are read: the text goes on after the matched list's
    // own "</matched>", which no taken-out tag can reach across, and this
    // poll keeps nothing of what follows it (positions, wallets).
    void addBets(pelkMarket& market)
    {
        std::string& bets = mBets;
        readBetLists(market, bets);
        replaceString("<unmatched>", "", bets);
        replaceString("</unmatched>", "", bets);
        const size_t matched = bets.find("<matched>");
        if (matched == std::string::npos) {
            mUnmatchedAll += bets;
            return;
        }
        mUnmatchedAll.append(bets, 0, matched);
        const size_t from = matched + std::string_view("<matched>").size();
        const size_t end = bets.find("</matched>", from);
        mMatchedAll.append(bets, from, end == std::string::npos ? std::string::npos : end - from);
    }

    // The bets view's lists and tools text (ovviews::getBetsPieces without
    // its tail). Lists still up to date are read as they are kept; only
    // stale ones need the bets view to write them, tail and all. Under
    // betsLock, the lists pinned.
    static void readBetLists(pelkMarket& market, std::string& bets)
    {
        OVBetListsCache& lists = OVBetListsCache::of(market);
        if (lists.textsAt != lists.changes()) {
            ovviews::OVBetsPieces pieces;
            ovviews::getBetsPieces(market, pieces);
            bets.assign(*pieces.unmatched);
            bets += pieces.tools;
            bets += *pieces.matched;
            return;
        }
        bets.assign(lists.unmatched);
        bets += ovviews::getBetTools(&market, std::string());
        bets += "</unmatched>";
        bets += lists.matched;
    }

    // The bets view's tail asks the market for each runner of the display
    // order, which adds one it lacks: so does this poll, before its look at
    // the bet lists (which compares the runners' names), and lists it then.
    static void addDisplayedRunners(pelkMarket& market)
    {
        OVRunnerWalk walk(market.runners);
        for (const auto& [position, key] : market.displayOrder)
            walk.at(key);
    }

    void appendStatus(pelkMarket& market)
    {
        std::string& out = mStatusText;
        const OVViewServices& app = OVViewServices::installed();
        double uk = 0;
        double other = 0;
        mClient.getBalances(uk, other);
        out += "<ukWallet>";
        AppendMoney(out, uk, std::string_view(), 15, true, true);
        out += "</ukWallet>";
        appendXMLElement(out, "currencyCode", mClient.currencyCode());
        out += "<loginStatus>";
        out += mClient.isLoggedIn() ? "login" : "logout";
        out += "</loginStatus><operatingMode>";
        out += app.operatingMode();
        out += "</operatingMode><trainingWallet>";
        AppendMoney(out, app.trainingWallet(), std::string_view(), 15, true, true);
        out += "</trainingWallet>";
        appendXMLElement(out, "marketState", market.get_mMarketStatusString());

        int calls = 0;
        double average = 0;
        mClient.throttle()->getStats(market.marketId, calls, average);
        const long api =
            std::isfinite(average) && std::fabs(average) < 1e15 ? static_cast<long>(average) : 0;
        const char* light = api > 1000 ? "red" : api > 500 ? "yellow" : "green";
        out += "<rpm>";
        AppendInteger(out, calls);
        out += "</rpm><api>";
        AppendInteger(out, api);
        out += "</api><apiLights>";
        out += light;
        out += "</apiLights>";
        appendXMLElement(out, "uniqueId", app.activeWindow());

        appendCountdown(out, market, mNow, market.inPlayText == "true");
    }

    // The bets of all listed markets, sent when they differ from what the
    // ladder market last sent (always in a full reply).
    void appendBetsPair()
    {
        const std::string bets =
            "<unmatched>" + mUnmatchedAll + "</unmatched><matched>" + mMatchedAll + "</matched>";
        OVMarketHold market(
            mClient.marketFind(kTag, mRequest.ladderMarketId, mRequest.exchangeId, false));
        if (!market) {
            mStatusText += bets;
            return;
        }
        if (!mRequest.delta || bets != market->betsSent) {
            mStatusText += bets;
            market->betsSent = bets;
            OVBetListsCache::of(*market.get()).ladderSent.valid = false;
        }
    }

    pelkBetfairNg& mClient;
    const EventPollRequest mRequest;
    const time_t mNow;
    std::string mEventInfo;
    std::string mLadderText;
    std::string mStatusText;
    std::string mUnmatchedAll;
    std::string mMatchedAll;
    std::string mBets;  // one market's lists, room kept for the next
    bool mLadderMarketMet = false;
    std::set<long long> mListed;
};

}  // namespace

std::string ovviews::getEventMarketData(bool delta, int rowCount, std::string ladderHedge,
                                        int topRow, long long ladderMarketId, int exchangeId,
                                        int selectionId, int asianLineId, std::string marketList,
                                        long long secondMarket, std::string uniqueId)
{
    EventPollRequest request;
    request.delta = delta;
    request.ladderMarketId = ladderMarketId;
    request.exchangeId = exchangeId;
    request.marketList = std::move(marketList);
    request.secondMarket = secondMarket;
    request.uniqueId = std::move(uniqueId);
    request.ladder.delta = delta;
    request.ladder.rowCount = rowCount;
    request.ladder.ladderHedge = std::move(ladderHedge);
    request.ladder.topRow = topRow;
    request.ladder.selectionId = selectionId;
    request.ladder.asianLineId = asianLineId;
    try {
        const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
        return EventPoll(*client, std::move(request)).build();
    } catch (const std::exception& error) {
        // Every market lock was released on the way out.
        if (gTrace.beginLine(3))
            gTrace << kTag << " " << error.what() << std::endl;
        return std::string(kReplyHead) + loginStatusXml() + "</OVR>";
    }
}
