/*
 * Turns the parsed JSON of one listMarketBook reply into nested records and derives price and book
 * figures along the way. A record's fromJson resets the record, then gives walkMembers a lambda
 * that sorts each child by name: nested objects and list elements go down into their own fromJson
 * through readElement, and plain values go to readField. Kept prices feed the best price,
 * percentage and top ten size of ngExchangePrices, and a finished runner then feeds the totals of
 * ngMarketBook. Nothing here locks, so a record must be filled by one thread at a time.
 */
#include "exchange/market_book.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "exchange/json_read.h"
#include "foundation/doc/doc_iterator.h"

namespace {

using ngJson::field;
using ngJson::named;
using ngJson::readField;

// The common walk: every direct child is offered to `member` with the
// iterator standing on it; the read flag is set after each child. An
// exception ends the walk with the flag false. The iterator is left at its
// end on every path.
template <typename Member>
bool walkMembers(pelkXMLNodeIterator& members, bool& readFlag, Member member)
{
    // Callers reset the flag before the walk, so an empty object returns false. An object holding
    // just unknown names returns true, since the flag follows the visit and not a match.
    try {
        for (; !members.end(); members++) {
            // The callback gets the iterator as const, so it can copy it to look ahead but cannot
            // move the walk.
            member(*members.first(), *members.second(), std::as_const(members));
            readFlag = true;
        }
    } catch (...) {
        // A throw on the third of five children gives false although two were read. Their values
        // stay in the record, so callers must go by the flag.
        readFlag = false;
        while (!members.end())
            members++;
    }
    return readFlag;
}

// Reads one list element (an object) into a fresh record.
template <typename Record>
bool readElement(pelkXMLNode& node, Record& record)
{
    pelkXMLNodeIterator children(&node);
    return record.fromJson(children);
}

// Lengths are compared first and memcmp is skipped for empty names, so the data pointer of an
// empty name is never used.
bool sameName(const pelkQuickString& a, const pelkQuickString& b)
{
    return a.length == b.length
           && (a.length == 0 || std::memcmp(a.data, b.data, static_cast<size_t>(a.length)) == 0);
}

// A JSON array is a run of same-named children: before a list takes its
// first element it makes room for the whole run, one allocation per list.
template <typename Record>
void reserveRun(std::vector<Record>& list, const pelkXMLNodeIterator& at)
{
    // Capacity also tells of an earlier reserve, so the run is counted once per list and not for
    // each element. A list emptied by its clear() keeps its capacity and is not counted again.
    if (list.capacity() != 0)
        return;
    const pelkQuickString& name = *at.first();
    size_t run = 0;
    // Counts from the current element on a copy of the iterator, which leaves the walk where it
    // is. With four runners of which the first failed to read, the count starts at the second and
    // reserves 3.
    for (pelkXMLNodeIterator next = at; !next.end() && sameName(*next.first(), name); next++)
        ++run;
    list.reserve(run);
}

// One element of a list into a fresh record, kept when it reads. True when
// it was kept; a failure to make room throws to the caller's walk.
template <typename Record>
bool appendRecord(pelkXMLNode& node, const pelkXMLNodeIterator& at, std::vector<Record>& list)
{
    // A new local record for each element means that a failed read leaves nothing behind in the
    // list. An empty object counts as failed and is dropped.
    Record record;
    if (!readElement(node, record))
        return false;
    // If memory runs out from here on, the parent's walk catches it and the whole parent reads
    // false, unlike in appendPriceSize.
    reserveRun(list, at);
    list.push_back(std::move(record));
    return true;
}

// The price lists of "sp" and "ex": an element that fails to be kept is
// dropped and the walk goes on with the next. True when it was kept.
bool appendPriceSize(pelkXMLNode& node, const pelkXMLNodeIterator& at,
                     std::vector<ngPriceSize>& list)
{
    ngPriceSize entry;
    if (!readElement(node, entry))
        return false;
    try {
        reserveRun(list, at);
        list.push_back(entry);
    } catch (...) {
        return false;
    }
    return true;
}

// The contents are moved into the list and the emptied original is freed when the pointer goes out
// of scope.
template <typename Record>
void appendOwned(std::vector<Record>& list, std::unique_ptr<Record> record)
{
    if (record)
        list.push_back(std::move(*record));
}

}  // namespace

// ---- ngPriceSize -------------------------------------------------------------

bool ngPriceSize::fromJson(pelkXMLNodeIterator& members)
{
    *this = ngPriceSize{};
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator&) {
            readField(name, node, field("price", price), field("size", size));
        });
}

// ---- ngStartingPrices --------------------------------------------------------

bool ngStartingPrices::fromJson(pelkXMLNodeIterator& members)
{
    // Also empties the two price lists. The walk appends to them, so without this a second read
    // would add to the entries of the first.
    clear();
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            // The results of appendPriceSize are ignored here, so a dropped price leaves the read
            // flag true.
            if (named(name, "backStakeTaken"))
                appendPriceSize(node, at, backStakeTaken);
            else if (named(name, "layLiabilityTaken"))
                appendPriceSize(node, at, layLiabilityTaken);
            else
                readField(name, node, field("nearPrice", nearPrice), field("farPrice", farPrice),
                          field("actualSP", actualSP));
        });
}

void ngStartingPrices::clear() { *this = ngStartingPrices{}; }

void ngStartingPrices::addBackStakeTaken(std::unique_ptr<ngPriceSize> entry)
{
    appendOwned(backStakeTaken, std::move(entry));
}

void ngStartingPrices::addLayLiabilityTaken(std::unique_ptr<ngPriceSize> entry)
{
    appendOwned(layLiabilityTaken, std::move(entry));
}

// ---- ngExchangePrices --------------------------------------------------------

bool ngExchangePrices::fromJson(pelkXMLNodeIterator& members)
{
    // clear() leaves the derived figures alone, so they are reset one by one below; noteBack and
    // noteLay compare with them and add to them.
    clear();
    bestBackPrice = 0;
    // Starts high because noteLay looks for a lower price. Starting from 0, a lay price of 2.5
    // would never be taken.
    bestLayPrice = kNoLayPrice;
    backBookPercentage = 0;
    layBookPercentage = 0;
    backTop10Size = 0;
    layTop10Size = 0;
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "availableToBack")) {
                // Only a kept price may reach noteBack: after a dropped one, back() would be the
                // entry before it, whose size would be added twice.
                if (appendPriceSize(node, at, availableToBack))
                    noteBack(availableToBack.back());
            } else if (named(name, "availableToLay")) {
                if (appendPriceSize(node, at, availableToLay))
                    noteLay(availableToLay.back());
            } else if (named(name, "tradedVolume")) {
                appendPriceSize(node, at, tradedVolume);
            }
        });
}

// Keeps the highest price whatever the order of the list: 1.9, 2 and 1.95 leave 2 as the best and
// 100 / 2 = 50 as the percentage. A price of 0 never exceeds the starting 0, so it is not divided
// by.
void ngExchangePrices::noteBack(const ngPriceSize& entry)
{
    if (entry.price > bestBackPrice) {
        bestBackPrice = entry.price;
        backBookPercentage = 100 / entry.price;
    }
    // The entry is already in the list, so size() is its own position: the tenth is still added,
    // the eleventh is not. Entries count in reply order, not by price.
    if (availableToBack.size() <= kTopEntries)
        backTop10Size += entry.size;
}

// The mirror of noteBack, keeping the lowest price: 2.5 and then 2 give 40 and then 50 as the
// percentage.
void ngExchangePrices::noteLay(const ngPriceSize& entry)
{
    if (entry.price < bestLayPrice) {
        bestLayPrice = entry.price;
        layBookPercentage = 100 / entry.price;
    }
    if (availableToLay.size() <= kTopEntries)
        layTop10Size += entry.size;
}

void ngExchangePrices::clear()
{
    read = false;
    availableToBack.clear();
    availableToLay.clear();
    tradedVolume.clear();
}

// Adds to the list alone. The best price, percentage and top ten size are updated only by
// fromJson, so they do not reflect an entry added this way.
void ngExchangePrices::addAvailableToBack(std::unique_ptr<ngPriceSize> entry)
{
    appendOwned(availableToBack, std::move(entry));
}

void ngExchangePrices::addAvailableToLay(std::unique_ptr<ngPriceSize> entry)
{
    appendOwned(availableToLay, std::move(entry));
}

void ngExchangePrices::addTradedVolume(std::unique_ptr<ngPriceSize> entry)
{
    appendOwned(tradedVolume, std::move(entry));
}

// ---- ngOrder -----------------------------------------------------------------

bool ngOrder::fromJson(pelkXMLNodeIterator& members)
{
    *this = ngOrder{};
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator&) {
            readField(name, node, field("betId", betId), field("orderType", orderType),
                      field("status", status), field("persistenceType", persistenceType),
                      field("side", side), field("price", price), field("size", size),
                      field("bspLiability", bspLiability), field("placedDate", placedDate),
                      field("avgPriceMatched", avgPriceMatched), field("sizeMatched", sizeMatched),
                      field("sizeRemaining", sizeRemaining), field("sizeLapsed", sizeLapsed),
                      field("sizeCancelled", sizeCancelled), field("sizeVoided", sizeVoided));
        });
}

// ---- ngMatch -----------------------------------------------------------------

bool ngMatch::fromJson(pelkXMLNodeIterator& members)
{
    *this = ngMatch{};
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator&) {
            readField(name, node, field("betId", betId), field("matchId", matchId),
                      field("side", side), field("price", price), field("size", size),
                      field("matchDate", matchDate));
        });
}

// ---- ngRunner ----------------------------------------------------------------

bool ngRunner::fromJson(pelkXMLNodeIterator& members)
{
    // Resets sp and ex too, as they are read only when the reply has them. A runner without "ex"
    // therefore keeps a best lay price of 0, while one with "ex" but no lay prices has
    // kNoLayPrice.
    clear();
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "sp"))
                readElement(node, sp);  // its result leaves the runner's flag alone
            else if (named(name, "ex"))
                readElement(node, ex);
            else if (named(name, "orders"))
                appendRecord(node, at, orders);
            else if (named(name, "matches"))
                appendRecord(node, at, matches);
            else
                readField(name, node, field("selectionId", selectionId),
                          field("handicap", handicap), field("status", status),
                          field("adjustmentFactor", adjustmentFactor),
                          field("lastPriceTraded", lastPriceTraded),
                          field("totalMatched", totalMatched), field("removalDate", removalDate));
        });
}

void ngRunner::clear() { *this = ngRunner{}; }

void ngRunner::addOrder(std::unique_ptr<ngOrder> order) { appendOwned(orders, std::move(order)); }

void ngRunner::addMatch(std::unique_ptr<ngMatch> match) { appendOwned(matches, std::move(match)); }

bool ngRunner::isOutOfBook() const
{
    // The match is exact and case-sensitive. A runner whose status was not in the reply has an
    // empty one and counts as in the book.
    return status == "REMOVED" || status == "REMOVED_VACANT" || status == "HIDDEN";
}

// ---- ngMarketBook ------------------------------------------------------------

bool ngMarketBook::fromJson(pelkXMLNodeIterator& members)
{
    // Zeroes the totals, which addToTotals only adds to, and askedMs, which therefore has to be
    // set after the read.
    clear();
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "runners")) {
                // The runner is complete at this point, so it makes no difference whether its
                // status came before or after its prices in the reply.
                if (appendRecord(node, at, runners))
                    addToTotals(runners.back());
            } else {
                readField(
                    name, node, field("marketId", marketId),
                    field("isMarketDataDelayed", isMarketDataDelayed), field("status", status),
                    field("betDelay", betDelay), field("bspReconciled", bspReconciled),
                    field("complete", complete), field("inplay", inplay),
                    field("numberOfWinners", numberOfWinners),
                    field("numberOfRunners", numberOfRunners),
                    field("numberOfActiveRunners", numberOfActiveRunners),
                    field("lastMatchTime", lastMatchTime), field("totalMatched", totalMatched),
                    field("totalAvailable", totalAvailable), field("crossMatching", crossMatching),
                    field("runnersVoidable", runnersVoidable), field("version", version));
            }
        });
}

// Adds one runner's share to each side. Best back prices of 2, 4 and 4 give 50 + 25 + 25 = 100 in
// backBookTotal.
void ngMarketBook::addToTotals(const ngRunner& runner)
{
    if (runner.isOutOfBook())
        return;
    // A lay price that reads as 0 makes the percentage 100 / 0, which is infinite. Without the
    // finite test one such runner would spoil the sum of the whole book.
    const auto counts = [](double percentage) {
        return std::isfinite(percentage) && percentage > 0;
    };
    // The sides are tested apart, so a runner with back prices but no lay prices still counts in
    // the back total.
    if (counts(runner.ex.layBookPercentage))
        layBookTotal += runner.ex.layBookPercentage;
    if (counts(runner.ex.backBookPercentage))
        backBookTotal += runner.ex.backBookPercentage;
}

void ngMarketBook::clear() { *this = ngMarketBook{}; }

// Leaves both book totals as they are; only fromJson adds a runner to them.
void ngMarketBook::addRunner(std::unique_ptr<ngRunner> runner)
{
    appendOwned(runners, std::move(runner));
}
