// The bet tools list: the part of a market's bets that the exchange does
// not report. The instructions waiting with a tool attached, one element
// each (two for a one-cancels-other pair) as the tool's descriptor fills
// it (trading/tool_descriptor.h), then the bets in progress
// not yet linked to an exchange bet. An empty selection gives the long form
// of the bets view, a runner's key the one-line form of its ladder.
//
// Locks: the caller holds the market lock, which keeps the tool list still
// (every change to it runs under that lock). The in-progress walk takes the
// store's lock set (betsLock, progressLock, positionsLock, then toolsLock),
// all re-entrant, so a caller already holding betsLock may nest.
#include <exception>
#include <iostream>
#include <string>

#include "views/market_views.h"
#include "market/bet_tools.h"
#include "trading/tool_descriptor.h"
#include "trading/store_locks.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "market/market.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"

namespace {

using ovToolList::appendPlainPrice;
using ovToolList::appendSignedAmount;
using ovToolList::appendTwoDecimals;
using ovToolList::sideText;

class ToolsListWriter {
public:
    ToolsListWriter(pelkMarket& market, const std::string& selectionId)
        : mMarket(market),
          mSelectionId(selectionId),
          mLongForm(selectionId.empty()),
          mCurrency(market.mCurrencyCode.peek())
    {
    }

    std::string write()
    {
        for (auto tool = mMarket.tools.rbegin(); tool != mMarket.tools.rend(); ++tool)
            if (*tool && (mLongForm || (*tool)->mSelectionId == mSelectionId))
                writeInstruction(**tool);
        writeInProgress();
        return std::move(mOut);
    }

private:
    void appendAmount(std::string& out, double value) const
    {
        if (mLongForm)
            AppendMoney(out, value, mCurrency, -15, true, true);
        else
            appendTwoDecimals(out, value);
    }

    const std::string& runnerName(const std::string& key)
    {
        return mMarket.runners[key].name.peek();
    }

    // The long form's market elements, written at its first entry: most
    // polls list nothing.
    void appendPrefix()
    {
        if (mPrefix.empty())
            ovviews::appendBetMarketElements(mPrefix, mMarket);
        mOut += mPrefix;
    }

    static void appendKey(std::string& out, const pelkBetTools& tool)
    {
        out += 'L';
        AppendInteger(out, tool.mToolId);
    }

    // The instruction's items, as the first of its listed tools
    // (tool_descriptor.h) writes them.
    void writeInstruction(const pelkBetTools& tool)
    {
        for (const OVToolDescriptor* each : ovTools::listOrder()) {
            if (!(tool.*each->flag))
                continue;
            mItems[0].clear();
            mItems[1].clear();
            const int count = each->list(tool, mMarket, mItems);
            for (int i = 0; i < count; ++i)
                append(tool, mItems[i]);
            return;
        }
    }

    void append(const pelkBetTools& tool, const OVToolListItem& item)
    {
        if (mLongForm) {
            mOut += "<bet>";
            appendPrefix();
            mOut += "<betId>";
            appendKey(mOut, tool);
            mOut += item.keySuffix;
            mOut += "</betId><backOrLay>";
            mOut += item.side;
            mOut += "</backOrLay><runnerId>";
            mOut += tool.mSelectionId;
            mOut += "</runnerId><runnerName>";
            appendXMLCData(mOut, runnerName(tool.mSelectionId));
            mOut += "</runnerName><unplaced>true</unplaced><pl><![CDATA[";
            mOut += item.toolText;
            mOut += "]]></pl><stake>";
            if (item.amountWord != nullptr)
                mOut += item.amountWord;
            else
                appendAmount(mOut, item.amount);
            mOut += "</stake><price>";
            mOut += item.price;
            mOut += "</price></bet>";
        } else {
            mOut += "<bet><betId>";
            appendKey(mOut, tool);
            mOut += item.keySuffix;
            mOut += "</betId><betPlaced>false</betPlaced><backOrLay>";
            mOut += item.side;
            mOut += "</backOrLay><betLocked>dislock</betLocked><betText>";
            appendXMLCData(mOut, item.line);
            mOut += "</betText></bet>";
        }
    }

    void writeInProgress()
    {
        marketBets& store = *mMarket.bets;
        OVStoreLocks locks(mMarket, "getBetTools");
        for (pelkBetsInProgress* entry : store.inProgress) {
            if (entry == nullptr)
                continue;
            if (entry->marker != pelkBetsInProgress::kValidMarker) {
                reportStrayEntry();
                continue;
            }
            if (!mLongForm && entry->selectionId != mSelectionId)
                continue;
            if (store.betFind(entry) != nullptr)
                continue;
            writeEntry(*entry);
        }
    }

    static void reportStrayEntry()
    {
        try {
            std::cout << "gotcha" << std::endl;
        } catch (const std::exception&) {
            std::cout << "gotcha exception" << std::endl;
        }
    }

    void writeEntry(const pelkBetsInProgress& entry)
    {
        const char* lock = "dislock";
        if (mMarket.inPlayText == "true")
            lock = entry.locked != 0 ? "lock" : "unlock";
        if (mLongForm) {
            mOut += "<bet>";
            appendPrefix();
            mOut += "<betId>";
            mOut += entry.getKey();
            mOut += "</betId><backOrLay>";
            mOut += sideText(entry.betType);
            mOut += "</backOrLay><runnerId>";
            mOut += entry.selectionId;
            mOut += "</runnerId><runnerName>";
            appendXMLCData(mOut, runnerName(entry.selectionId));
            mOut += "</runnerName><unplaced>false</unplaced><lock>";
            mOut += lock;
            mOut += "</lock><pl>";
            appendSignedAmount(mOut, entry.betType != 0, entry.size * (entry.price - 1));
            mOut += "!</pl><stake>";
            appendAmount(mOut, entry.size);
            mOut += "</stake><price>";
            appendPlainPrice(mOut, entry.price);
            mOut += "</price></bet>";
        } else {
            mOut += "<bet><betId>";
            mOut += entry.getKey();
            mOut += "</betId><betPlaced>true</betPlaced><backOrLay>";
            mOut += sideText(entry.betType);
            mOut += "</backOrLay><betLocked>";
            mOut += lock;
            mOut += "</betLocked><betText><![CDATA[";
            appendAmount(mOut, entry.size);
            mOut += " @ ";
            appendPlainPrice(mOut, entry.price);
            mOut += "!]]></betText></bet>";
        }
    }

    pelkMarket& mMarket;
    const std::string& mSelectionId;
    const bool mLongForm;
    const std::string& mCurrency;  // the market's, kept still by its lock
    std::string mPrefix;
    std::string mOut;
    OVToolListItem mItems[2];
};

// A runner's one-line list is empty when none of its tools waits and no
// bet is in progress at all (an entry of another runner may still be a
// stray one to report, or one to link: that is the writer's walk).
bool nothingToList(pelkMarket& market, const std::string& selectionId)
{
    for (const std::shared_ptr<pelkBetTools>& tool : market.tools)
        if (tool && tool->mSelectionId == selectionId)
            return false;
    pelkLockHold progress(market.bets->progressLock, "getBetTools");
    return market.bets->inProgress.empty();
}

}  // namespace

std::string ovviews::getBetTools(pelkMarket* market, std::string selectionId)
{
    if (market == nullptr)
        return std::string();
    if (!selectionId.empty() && nothingToList(*market, selectionId))
        return std::string();
    return ToolsListWriter(*market, selectionId).write();
}
