#pragma once
// The market the front end shows first, with its lock. The lock also guards
// the application object's navigation state (active menu, sub-menus, last
// menu, menu parent event); it is not re-entrant.
#include <mutex>
#include <string>

class OVInitialMarket {
public:
    OVInitialMarket();
    ~OVInitialMarket();
    OVInitialMarket(const OVInitialMarket&) = delete;
    OVInitialMarket& operator=(const OVInitialMarket&) = delete;

    std::mutex mMutex;
    std::string mUsername;
    std::string mMarket;    // market number
    std::string mExchange;  // exchange id
    std::string mEvent;     // event id
    std::string mMarketName;
};
