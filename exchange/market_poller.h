#pragma once
// ngMarket: the book poller of one followed market. Each poll claims one of
// five slots, reads its listMarketBook reply into a book of its own and
// publishes it, immutable and shared, as the newest. Readers copy the newest
// book's pointer under the slot lock and read it without any lock; polls
// never wait for readers, and a reader never sees a book being written.
//
// Ownership: the client's poller map holds shared pointers; a user copies
// one under the client's poller lock and uses it after. The poller is used
// only while its client is held (a user reaches it through a client it
// holds), and calls nothing that could build a client. Its end drops
// nothing: the client drops the market's pacers when it is finished with
// the market.
//
// Thread-safe: any number of threads may poll and read at once.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "exchange/market_book.h"

class pelkBetfairNg;
class pelkHTTPRequest;
class pelkXMLDoc;

class ngMarket {
public:
    static constexpr int kSlots = 5;
    // A claim older than this (ngClock milliseconds) may be taken over.
    static constexpr uint64_t kReclaimAfterMs = 15'000;

    // One poll's hold on a slot: the slot and the ngClock reading that
    // stamped it.
    struct Claim {
        int slot = -1;
        uint64_t stamp = 0;
        int64_t askedMs = 0;  // pelkClock's monotonic reading at the claim
    };

    explicit ngMarket(pelkBetfairNg& client);
    ngMarket(const ngMarket&) = delete;
    ngMarket& operator=(const ngMarket&) = delete;

    // No book, all slots free, current slot 0, no market.
    void clear();
    // clear(), then the market: exchange id "." market number.
    void setMarketId(const std::string& marketNumber, int exchangeId);

    // With slot -1 (what every caller passes): the newest complete book, or
    // null while there is none; slot is set to its number (-1 when none).
    // With a slot of 0 to 4: that slot's last published book, if any.
    std::shared_ptr<const ngMarketBook> getCurrentMarketBook(int& slot) const;

    // One listMarketBook call into a free slot. The caller takes the
    // request from the pool and hands it back; it is not released here.
    // 0 a new book is the newest; -2 no request; -3 no reply; -4 no book in
    // the reply, or one that read as false; -7 no free slot (nothing sent);
    // -8 the slot was taken over while the reply was on its way (dropped).
    int pollMarket(pelkHTTPRequest* request, bool virtualise);

    // The steps of a poll around the network, public so that books can be
    // published without it. claimSlot: 0, or -7 when no slot is free.
    int claimSlot(Claim& claim);
    // Reads the reply's first market book (the root's "anon" child) and
    // publishes it under the claim: 0, -4 or -8 as pollMarket.
    int publishReply(const Claim& claim, pelkXMLDoc& reply);
    // Gives the slot back unless another poll has taken it over.
    void releaseClaim(const Claim& claim);

    // The exact listMarketBook body of this market.
    std::string requestBody(bool virtualise) const;

    std::string exchangeMarketId() const;
    int exchangeId() const;
    // The market number (the exchange market id after "<exchange>."); 0
    // when no market is set.
    long marketNumber() const;
    // ngClock reading of the newest book; 0 while there is none.
    uint64_t lastBookTime() const;

private:
    pelkBetfairNg& mClient;

    // Guards every member below; never held across the network, pacing or
    // a reply's reading.
    mutable std::mutex mSlotLock;
    int mCurrentSlot = 0;
    uint64_t mLastBookMs = 0;
    int mExchangeId = 0;
    std::string mExchangeMarketId;
    std::array<std::shared_ptr<const ngMarketBook>, kSlots> mBooks;
    std::array<uint64_t, kSlots> mInFlight{};
};
