#pragma once
// The tool panels' records of a followed market
// (trading/tool_commands*.cpp, tick_offset_tool.cpp). Each setter reads the
// two texts by their leading digits, changes nothing for a market not
// followed and holds the market lock from its look-up: call with no market
// or store lock held.
#include <string>

class OVAutoHedge;
class OVChaser;
class OVFillOrKill;
class OVOCO;
class OVStopEntry;
class OVStopLoss;
class OVTickOffset;
class pelkBetTools;
class pelkMarket;

namespace ovtrading {

// Defaults only: each replaces the market's record.
void setFillOrKill(const std::string& exchangeId, const std::string& marketId,
                   const OVFillOrKill& settings);
void setTickOffset(const std::string& exchangeId, const std::string& marketId,
                   const OVTickOffset& settings);
void setChaser(const std::string& exchangeId, const std::string& marketId,
               const OVChaser& settings);
void setStopLoss(const std::string& exchangeId, const std::string& marketId,
                 const OVStopLoss& settings);
// Replace the record and attach instructions.
void setOco(const std::string& exchangeId, const std::string& marketId, const OVOCO& settings);
void setStopEntry(const std::string& exchangeId, const std::string& marketId,
                  const OVStopEntry& settings);
// Attaches instructions only.
void setAutoHedge(const std::string& exchangeId, const std::string& marketId,
                  const OVAutoHedge& settings);
// Gives a new, not yet attached instruction the closing order of the
// market's tick-offset default when that default is active or `force`, and
// the bet widens the runner's position. False only when the runner is not
// in the market. The caller holds the market lock and no store lock; this
// takes the store's.
bool applyTickOffsetTool(pelkMarket* market, pelkBetTools* tool, bool force);

}  // namespace ovtrading
