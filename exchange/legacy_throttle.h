#pragma once
// The legacy call-rate table: rows of call rates keyed by the lower-cased
// names of an earlier generation of exchange calls and call groups. The
// start-up loads the built-in text; nothing paces by it.
//
// Thread-safe: the table is read and written under the legacy lock
// (PELKBaseMutex::tinstance()). A row pointer from getApiCall stays valid
// until the next load.
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <vector>

struct bfApiCall {
    // Columns of rates.
    enum Column {
        kMaxPerSecond = 0,
        kDefaultPerSecond = 1,
        kWiFi = 2,
        k3G = 3,
        kMaxPerMarket = 4,
        kDefaultPerMarket = 5,
        kWeight = 8,
        kWeightWithoutMarket = 9,
    };

    std::vector<std::string> groups;  // lower-cased names of rows of the same table
    std::array<int, 10> rates{};
    std::map<int, long> marketTimes;  // market -> last call, ms
    long lastTime = 0;
};

class bfThrottle {
public:
    // The rate columns in use: 1 (the default columns) until a load yields
    // rows, then 0 (the maximum columns).
    static std::atomic<int> setting;

    bfThrottle() = default;
    bfThrottle(const bfThrottle&) = delete;
    bfThrottle& operator=(const bfThrottle&) = delete;

    // Loads the built-in text; true when it yielded rows.
    bool loadDefaultThrottle();
    // Loads a table from `text` (its first line, the version, is removed
    // from the caller's text); true when it yielded rows. The previous rows
    // are dropped either way.
    bool init(std::string& text);
    // When loaded, selects the maximum columns.
    void setThrottle();
    // The row of that key, created empty when absent.
    bfApiCall* getApiCall(const std::string& name);

    int version() const;
    bool isLoaded() const;
    size_t size() const;

    static const char* const kDefaultText;

private:
    // The waiting operation and its slot search are not built (nothing
    // would call them), nor the members only they use.
    std::map<std::string, bfApiCall> mCalls;
    int mVersion = 0;
    bool mLoaded = false;
};

// 0 for an empty text, else the text's leading number.
int getInt(const std::string& text);

// gThrottle: a constant handle on the process's one table, which is created
// on first use and never destroyed (detached threads may outlive main).
class bfThrottleHandle {
public:
    static bfThrottle& instance();
    bool loadDefaultThrottle() const { return instance().loadDefaultThrottle(); }
    bool init(std::string& text) const { return instance().init(text); }
    void setThrottle() const { instance().setThrottle(); }
    bfApiCall* getApiCall(const std::string& name) const { return instance().getApiCall(name); }
    operator bfThrottle&() const { return instance(); }
};

inline constexpr bfThrottleHandle gThrottle{};
