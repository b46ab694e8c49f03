#pragma once
// The settlement report of a closed market: one HTML block with the
// market's title, its result, a row per runner and a row per matched bet,
// and the page that carries one or more blocks.
//
// A report is a plain value: copied whole into the application's report
// map and out of it, owning all its texts. No locks: the map's owner guards
// it (OVApp::mReportsMutex).
//
// Asset addresses come from the setting "reportAssetBaseUrl" (empty: the
// server's own origin, so the page loads nothing from elsewhere).
#include <map>
#include <string>
#include <vector>

// One runner row. Ordered winners first, then by name byte-wise.
class OVReportHelper {
public:
    bool operator<(const OVReportHelper& other) const;

    std::string mSelectionId;
    std::string mRunnerName;
    std::string mIfWin;  // money texts without sign; colours "green" or "red"
    std::string mIfWinColour;
    std::string mSettled;
    std::string mSettledColour;
    std::string mIfLose;
    std::string mIfLoseColour;
    std::string mResult;  // "Won" or "Lost"
};

class OVReport {
public:
    static constexpr const char* kAssetBaseSetting = "reportAssetBaseUrl";
    static constexpr const char* kOriginSetting = "reportOrigin";

    OVReport();

    // Fresh templates with the asset base filled in; header and rows empty.
    void reset();
    // profitOrLoss "profit" gives the green style, anything else the red.
    void setMarket(const std::string& name, const std::string& amount,
                   const std::string& profitOrLoss, const std::string& date,
                   const std::string& time);
    // Texts are taken as HTML already: callers escape names.
    void addRunner(const std::string& selectionId, const std::string& name,
                   const std::string& ifWin, const std::string& ifWinColour,
                   const std::string& settled, const std::string& settledColour,
                   const std::string& ifLose, const std::string& ifLoseColour, bool won);
    // side "back" or "lay".
    void addBet(const std::string& selectionId, const std::string& side, const std::string& odds,
                const std::string& stake, const std::string& liability, const std::string& placed,
                bool won);
    // The report block. Appends to mSummary: call once per object.
    std::string asHtml();
    // The page around `body`.
    std::string fullHtml(const std::string& body) const;

    std::string mPageTemplate;
    std::string mMarketName;
    std::string mAmount;
    std::string mMarketDate;
    std::string mMarketTime;
    std::string mAmountStyle;
    std::string mBodyTemplate;
    std::string mSummary;
    std::map<std::string, std::string> mBetRows;
    std::map<std::string, std::string> mRunnerNames;
    std::vector<OVReportHelper> mRunnerRecords;

private:
    // The formatting form: one runner row appended to mSummary.
    void addRunner(const OVReportHelper& record);
};

// "" unless one was stored: the setting's value.
std::string ovReportAssetBase();
// The cross-origin header value to send, "" for none (empty or "*").
std::string ovReportOrigin();
