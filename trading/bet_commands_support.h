#pragma once
// What the browser's bet and tool commands share: the followed market held
// for the length of one command, the replies, and the in-progress entry an
// instruction shows until the exchange reports its bet.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ovr_reply.h"

class pelkBet;
class pelkBetfairNg;
class pelkBetTools;
class pelkMarket;

namespace ovcommands {

inline constexpr const char* kReplyDone = OVRsuccess;
inline constexpr const char* kReplyNoMarket = ovFixedReply<-1, "Market not found">;
inline constexpr const char* kReplyNoBet = ovFixedReply<-2, "Bet not found">;
inline constexpr const char* kReplyComplete = ovFixedReply<-4, "Bet matched or cancelled">;

// Exchange statuses of a bet that can still be changed.
inline bool isOpen(int status) { return status == 4 || status == 5; }

// The followed market of the two numbers, locked by this thread through
// the exchange client's look-up (never created) and released under the
// same tag when the object goes. The client is held too, so the market's
// cache outlives the command.
class HeldMarket {
public:
    HeldMarket(const char* tag, long long marketId, int exchangeId);
    ~HeldMarket();
    HeldMarket(const HeldMarket&) = delete;
    HeldMarket& operator=(const HeldMarket&) = delete;

    explicit operator bool() const { return mMarket != nullptr; }
    pelkMarket& operator*() const { return *mMarket; }
    pelkMarket* operator->() const { return mMarket; }
    pelkMarket* get() const { return mMarket; }
    pelkBetfairNg& client() const { return *mClient; }

private:
    const char* mTag;
    std::shared_ptr<pelkBetfairNg> mClient;
    pelkMarket* mMarket = nullptr;
};

// A new instruction for the market of `market`, nothing requested yet.
std::shared_ptr<pelkBetTools> newInstruction(const pelkMarket& market);

// Fills the instruction's own entry from the bet (runner, side,
// persistence, bet id 0) at `price` and `size`, shown until now + the
// market's bet delay + 9 s, and lists it in the store. The caller holds the
// market lock and betsLock; progressLock is taken here.
void listInProgress(pelkMarket& market, pelkBetTools& tool, const pelkBet& bet, double price,
                    double size);

// A count of ladder steps from the browser's text: its whole integer value
// (a text past the int range must not wrap to a small count, or one of the
// other sign), bounded to one ladder length either way.
int64_t ladderStepsOf(const std::string& text);

// One copy of the template per runner of the market, in key order, each
// with its own number and that runner's key (none for no runners).
std::vector<std::shared_ptr<pelkBetTools>> perRunner(const pelkMarket& market,
                                                     const pelkBetTools& model);

}  // namespace ovcommands
