#pragma once
// The exchange client's configuration: "exchange.conf" in the data
// directory, `key=value` lines with "#" comments and blank lines. It holds
// the two endpoint hosts, the five identity hosts and the two application
// keys; nothing is built in.
//
// A file that cannot be trusted or read whole is refused: every value stays
// empty and error() says why, naming the file, the line and the remedy but
// never a value (the file holds the keys). The object is a plain value,
// built once per client and read-only after that.
#include <array>
#include <string>

class ngExchangeConfig {
public:
    // The jurisdictions whose identity hosts the file names, in file order.
    static constexpr std::array<const char*, 5> kJurisdictions = {"uk", "italy", "spain", "romania",
                                                                  "sweden"};

    // pelkDataDirectory() + "exchange.conf"; empty when no home is known.
    static std::string defaultPath();
    // Reads the file at defaultPath(); a refusal is also traced (without
    // any value).
    static ngExchangeConfig load();
    // Reads the file at `path`.
    static ngExchangeConfig loadFile(const std::string& path);

    bool ok() const { return mError.empty(); }
    // Empty when the file was taken; else the reason it was refused.
    const std::string& error() const { return mError; }

    // "https://host[:port]" of exchange 1 or 2; empty for any other id.
    const std::string& endpoint(int exchangeId) const;
    // "host[:port]" of a jurisdiction ("uk", "italy", ...; exact, lower
    // case); empty for any other text.
    const std::string& identityHost(const std::string& jurisdiction) const;
    const std::string& tradingKey() const { return mTradingKey; }
    const std::string& trainingKey() const { return mTrainingKey; }

private:
    class Reader;

    std::array<std::string, 2> mEndpoints;
    std::array<std::string, kJurisdictions.size()> mIdentityHosts;
    std::string mTradingKey;
    std::string mTrainingKey;
    // A configuration no file was read into is refused too.
    std::string mError = "no exchange configuration has been read";
};
