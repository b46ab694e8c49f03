#include "exchange/market_book.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/doc/doc_iterator.h"

namespace {

template <size_t N>
bool named(const pelkQuickString& name, const char (&key)[N])
{
    return name.length == static_cast<int32_t>(N - 1) && std::memcmp(name.data, key, N - 1) == 0;
}

void readText(pelkXMLNode& node, std::string& out) { node.getValue(out, false); }

// The exchange writes "NaN" for a price it does not have; like any text
// where a number belongs it reads 0, and so does a number past the range.
void readDouble(pelkXMLNode& node, double& out)
{
    node.getValue(out);
    if (!std::isfinite(out))
        out = 0;
}

void readInt64(pelkXMLNode& node, int64_t& out)
{
    long value = 0;
    node.getValue(value);
    out = value;
}

// The common walk: every direct child is offered to `member` with the
// iterator standing on it; the read flag is set after each child. An
// exception ends the walk with the flag false. The iterator is left at its
// end on every path.
template <typename Member>
bool walkMembers(pelkXMLNodeIterator& members, bool& readFlag, Member member)
{
    try {
        for (; !members.end(); members++) {
            member(*members.first(), *members.second(), std::as_const(members));
            readFlag = true;
        }
    } catch (...) {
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
    if (list.capacity() != 0)
        return;
    const pelkQuickString& name = *at.first();
    size_t run = 0;
    for (pelkXMLNodeIterator next = at; !next.end() && sameName(*next.first(), name); next++)
        ++run;
    list.reserve(run);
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
            if (named(name, "price"))
                readDouble(node, price);
            else if (named(name, "size"))
                readDouble(node, size);
        });
}

// ---- ngStartingPrices --------------------------------------------------------

bool ngStartingPrices::fromJson(pelkXMLNodeIterator& members)
{
    clear();
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "nearPrice"))
                readDouble(node, nearPrice);
            else if (named(name, "farPrice"))
                readDouble(node, farPrice);
            else if (named(name, "backStakeTaken"))
                appendPriceSize(node, at, backStakeTaken);
            else if (named(name, "layLiabilityTaken"))
                appendPriceSize(node, at, layLiabilityTaken);
            else if (named(name, "actualSP"))
                readDouble(node, actualSP);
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
    clear();
    bestBackPrice = 0;
    bestLayPrice = kNoLayPrice;
    backBookPercentage = 0;
    layBookPercentage = 0;
    backTop10Size = 0;
    layTop10Size = 0;
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "availableToBack")) {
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

void ngExchangePrices::noteBack(const ngPriceSize& entry)
{
    if (entry.price > bestBackPrice) {
        bestBackPrice = entry.price;
        backBookPercentage = 100 / entry.price;
    }
    if (availableToBack.size() <= kTopEntries)
        backTop10Size += entry.size;
}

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
            if (named(name, "betId"))
                readText(node, betId);
            else if (named(name, "orderType"))
                readText(node, orderType);
            else if (named(name, "status"))
                readText(node, status);
            else if (named(name, "persistenceType"))
                readText(node, persistenceType);
            else if (named(name, "side"))
                readText(node, side);
            else if (named(name, "price"))
                readDouble(node, price);
            else if (named(name, "size"))
                readDouble(node, size);
            else if (named(name, "bspLiability"))
                readDouble(node, bspLiability);
            else if (named(name, "placedDate"))
                readText(node, placedDate);
            else if (named(name, "avgPriceMatched"))
                readDouble(node, avgPriceMatched);
            else if (named(name, "sizeMatched"))
                readDouble(node, sizeMatched);
            else if (named(name, "sizeRemaining"))
                readDouble(node, sizeRemaining);
            else if (named(name, "sizeLapsed"))
                readDouble(node, sizeLapsed);
            else if (named(name, "sizeCancelled"))
                readDouble(node, sizeCancelled);
            else if (named(name, "sizeVoided"))
                readDouble(node, sizeVoided);
        });
}

// ---- ngMatch -----------------------------------------------------------------

bool ngMatch::fromJson(pelkXMLNodeIterator& members)
{
    *this = ngMatch{};
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator&) {
            if (named(name, "betId"))
                readText(node, betId);
            else if (named(name, "matchId"))
                readText(node, matchId);
            else if (named(name, "side"))
                readText(node, side);
            else if (named(name, "price"))
                readDouble(node, price);
            else if (named(name, "size"))
                readDouble(node, size);
            else if (named(name, "matchDate"))
                readText(node, matchDate);
        });
}

// ---- ngRunner ----------------------------------------------------------------

bool ngRunner::fromJson(pelkXMLNodeIterator& members)
{
    clear();
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "selectionId")) {
                readInt64(node, selectionId);
            } else if (named(name, "handicap")) {
                readDouble(node, handicap);
            } else if (named(name, "status")) {
                readText(node, status);
            } else if (named(name, "adjustmentFactor")) {
                readDouble(node, adjustmentFactor);
            } else if (named(name, "lastPriceTraded")) {
                readDouble(node, lastPriceTraded);
            } else if (named(name, "totalMatched")) {
                readDouble(node, totalMatched);
            } else if (named(name, "removalDate")) {
                readText(node, removalDate);
            } else if (named(name, "sp")) {
                readElement(node, sp);  // its result leaves the runner's flag alone
            } else if (named(name, "ex")) {
                readElement(node, ex);
            } else if (named(name, "orders")) {
                ngOrder order;
                if (readElement(node, order)) {
                    reserveRun(orders, at);
                    orders.push_back(std::move(order));
                }
            } else if (named(name, "matches")) {
                ngMatch match;
                if (readElement(node, match)) {
                    reserveRun(matches, at);
                    matches.push_back(std::move(match));
                }
            }
        });
}

void ngRunner::clear() { *this = ngRunner{}; }

void ngRunner::addOrder(std::unique_ptr<ngOrder> order) { appendOwned(orders, std::move(order)); }

void ngRunner::addMatch(std::unique_ptr<ngMatch> match) { appendOwned(matches, std::move(match)); }

bool ngRunner::isOutOfBook() const
{
    return status == "REMOVED" || status == "REMOVED_VACANT" || status == "HIDDEN";
}

// ---- ngMarketBook ------------------------------------------------------------

bool ngMarketBook::fromJson(pelkXMLNodeIterator& members)
{
    clear();
    return walkMembers(
        members, read,
        [this](const pelkQuickString& name, pelkXMLNode& node, const pelkXMLNodeIterator& at) {
            if (named(name, "marketId")) {
                readText(node, marketId);
            } else if (named(name, "isMarketDataDelayed")) {
                node.getValue(isMarketDataDelayed);
            } else if (named(name, "status")) {
                readText(node, status);
            } else if (named(name, "betDelay")) {
                node.getValue(betDelay);
            } else if (named(name, "bspReconciled")) {
                node.getValue(bspReconciled);
            } else if (named(name, "complete")) {
                node.getValue(complete);
            } else if (named(name, "inplay")) {
                node.getValue(inplay);
            } else if (named(name, "numberOfWinners")) {
                node.getValue(numberOfWinners);
            } else if (named(name, "numberOfRunners")) {
                node.getValue(numberOfRunners);
            } else if (named(name, "numberOfActiveRunners")) {
                node.getValue(numberOfActiveRunners);
            } else if (named(name, "lastMatchTime")) {
                readText(node, lastMatchTime);
            } else if (named(name, "totalMatched")) {
                readDouble(node, totalMatched);
            } else if (named(name, "totalAvailable")) {
                readDouble(node, totalAvailable);
            } else if (named(name, "crossMatching")) {
                node.getValue(crossMatching);
            } else if (named(name, "runnersVoidable")) {
                node.getValue(runnersVoidable);
            } else if (named(name, "version")) {
                readInt64(node, version);
            } else if (named(name, "runners")) {
                ngRunner runner;
                if (readElement(node, runner)) {
                    reserveRun(runners, at);
                    runners.push_back(std::move(runner));
                    addToTotals(runners.back());
                }
            }
        });
}

void ngMarketBook::addToTotals(const ngRunner& runner)
{
    if (runner.isOutOfBook())
        return;
    const auto counts = [](double percentage) {
        return std::isfinite(percentage) && percentage > 0;
    };
    if (counts(runner.ex.layBookPercentage))
        layBookTotal += runner.ex.layBookPercentage;
    if (counts(runner.ex.backBookPercentage))
        backBookTotal += runner.ex.backBookPercentage;
}

void ngMarketBook::clear() { *this = ngMarketBook{}; }

void ngMarketBook::addRunner(std::unique_ptr<ngRunner> runner)
{
    appendOwned(runners, std::move(runner));
}
