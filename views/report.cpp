// OVReport: templates, rows and the filled report block and page.
#include "views/report.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "views/view_services.h"

namespace {

// Placeholder for the asset base. It is filled when reset prepares the templates, before any
// market data is known, while the body mark below waits for fullHtml.
constexpr std::string_view kPathMark = "__REPLACE_PATH__";
constexpr std::string_view kBodyMark = "__REPLACE_REPORT_BODY__";

// Every asset sits under the asset base; with the default (empty) base the
// addresses are relative to the server that serves the page. The page links
// only what the front end ships: its own style sheet, logo and icon.
constexpr const char kPageTemplate[] =
    "<!DOCTYPE html>\n"
    "<html lang='en'>\n"
    "<head>\n"
    "<meta charset='utf-8' />\n"
    "<title>Closed Market Report</title>\n"
    "<meta content='width=device-width, initial-scale=1' name='viewport' />\n"
    "<link href='__REPLACE_PATH__/assets/layouts/layout/css/custom-cmr.css' rel='stylesheet' "
    "type='text/css' />\n"
    "<link rel='icon' type='image/png' href='__REPLACE_PATH__/graphics/ovsrv.png' />\n"
    "</head>\n"
    "<body class='page-header-fixed page-content-white'>\n"
    "<div class='page-container'>\n"
    "<div class='page-content-wrapper'>\n"
    "<div class='page-content'>\n"
    "<img src='__REPLACE_PATH__/assets/layouts/layout/img/logocmr.png' alt='Orvello' "
    "style='width:185px;height:92px; margin-bottom:20px;' />\n"
    "__REPLACE_REPORT_BODY__\n"
    "</div>\n"
    "</div>\n"
    "</div>\n"
    "</body>\n"
    "</html>\n";

// The settlement block that asHtml fills. The header cells fix the column order for the rows built
// elsewhere: the runner addRunner writes If Win, If Lose, Settled, Result, and addBet writes its
// five cells in the order of the second table. Change a column here and in the row builder
// together.
constexpr const char kBodyTemplate[] =
    "<div class='row'>\n"
    "<div class='col-md-12'>\n"
    "<div class='portlet box green-jungle'>\n"
    "<div class='portlet-title'><div class='caption'>Orvello Market Settlement</div></div>\n"
    "<div class='portlet-body'>\n"
    "<h3 class='page-title'> __REPLACE_MARKET_NAME__ <br/><small><i>Created "
    "__REPLACE_MARKET_DATE__ at __REPLACE_MARKET_TIME__ (commission not included)</i></small>"
    "</h3>\n"
    "<h1 class='__REPLACE_AMOUNT_STYLE__ result'>__REPLACE_AMOUNT__</h1>\n"
    "&nbsp;&nbsp;<a href='/index.html' class='btn green-jungle'> Back to "
    "Orvello <i class='fa fa-arrow-right'></i></a>\n"
    "</div>\n"
    "</div>\n"
    "</div>\n"
    "</div>\n"
    "<div class='row'>\n"
    "<div class='col-md-6'>\n"
    "<div class='portlet box blue-hoki'>\n"
    "<div class='portlet-title'><div class='caption'>Closed Market Report</div></div>\n"
    "<div class='portlet-body'><div class='table-scrollable'>\n"
    "<table class='table table-striped table-hover'>\n"
    "<thead><tr><th> Selection </th><th> If Win </th><th> If Lose </th><th> Settled </th>"
    "<th> Result </th></tr></thead>\n"
    "<tbody>__REPLACE_MARKET_SUMMARY__</tbody>\n"
    "</table>\n"
    "</div></div>\n"
    "</div>\n"
    "</div>\n"
    "<div class='col-md-6'>\n"
    "<div class='portlet box blue-hoki'>\n"
    "<div class='portlet-title'><div class='caption'>Bets Placed</div></div>\n"
    "<div class='portlet-body'><div class='table-scrollable'>\n"
    "<table class='table table-striped table-hover'>\n"
    "<thead><tr><th> Placed </th><th> Selection </th><th> Odds </th>"
    "<th> Stake / <i>(Liability)</i> </th><th> Status </th></tr></thead>\n"
    "<tbody>__REPLACE_MARKET_BETS__</tbody>\n"
    "</table>\n"
    "</div></div>\n"
    "</div>\n"
    "</div>\n"
    "</div>\n";

using Fill = std::pair<std::string_view, const std::string*>;

// One pass over the template: each placeholder found there is replaced by
// its value, and values are never searched again (a name that holds a
// placeholder shows as written).
std::string fillTemplate(std::string_view text, std::initializer_list<Fill> fills)
{
    // A fill's value is held by pointer, so it must be non-null and live until the call returns. A
    // placeholder must not be empty, since it would match at the same place forever. With text
    // "a#b" and "#" standing for "7", the first round appends "a" and "7" and moves to 2, and the
    // second finds nothing and appends "b".
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const Fill* hit = nullptr;
        size_t hitAt = std::string_view::npos;
        for (const Fill& fill : fills) {
            const size_t found = text.find(fill.first, at);
            // A placeholder that is not found gives npos, which is never below hitAt, so hit stays
            // null when none is left. The earliest match wins, whatever the order of the list.
            if (found < hitAt) {
                hitAt = found;
                hit = &fill;
            }
        }
        if (!hit) {
            // The rest goes out unchanged, including marks not in the list. That lets reset fill
            // the path and leave the other marks for a later pass.
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, hitAt - at));
        out += *hit->second;
        // Continues behind the placeholder in the template, not in the output, which is what keeps
        // inserted values from being searched.
        at = hitAt + hit->first.size();
    }
    return out;
}

const char* colourClass(const std::string& colour)
{
    // Only the exact text "green" gives the green class; an empty or unknown colour shows red.
    return colour == "green" ? "font-green-jungle" : "font-red-thunderbird";
}

}  // namespace

std::string ovReportAssetBase()
{
    // Used as stored. The templates put a slash right after the mark, so a base "/static" gives
    // "/static/graphics/ovsrv.png"; a base ending in a slash would double it.
    return OVViewServices::installed().setting(OVReport::kAssetBaseSetting);
}

std::string ovReportOrigin()
{
    // Works on a copy, so the stored setting stays as it is. A control character anywhere rejects
    // the whole value rather than being cut out, and bytes from 0x80 up pass because the loop
    // reads them as unsigned.
    std::string origin = OVViewServices::installed().setting(OVReport::kOriginSetting);
    // "*" would let any site read the account's results.
    if (origin == "*")
        origin.clear();
    // A line break would start a header of its own.
    for (const unsigned char c : origin)
        if (c < 0x20 || c == 0x7f)
            return {};
    return origin;
}

bool OVReportHelper::operator<(const OVReportHelper& other) const
{
    const bool won = mResult == "Won";
    const bool otherWon = other.mResult == "Won";
    // Winners come first whatever their names: a won "Zed" precedes a lost "Ace". Within one group
    // capitals sort before small letters, and two equal rows compare false both ways, as std::sort
    // requires.
    if (won != otherWon)
        return won;
    return mRunnerName < other.mRunnerName;
}

// Reads the asset base through the installed view services, so these must be in place before a
// report is constructed.
OVReport::OVReport() { reset(); }

void OVReport::reset()
{
    const std::string base = ovReportAssetBase();
    // The base is fixed into the templates here; a later change of the setting shows only after
    // another reset or in a new report.
    mPageTemplate = fillTemplate(kPageTemplate, {{kPathMark, &base}});
    mBodyTemplate = fillTemplate(kBodyTemplate, {{kPathMark, &base}});
    mMarketName.clear();
    mSummary.clear();
    mBetRows.clear();
}

void OVReport::setMarket(const std::string& name, const std::string& amount,
                         const std::string& profitOrLoss, const std::string& date,
                         const std::string& time)
{
    mMarketName = name;
    mAmount = amount;
    mMarketDate = date;
    mMarketTime = time;
    mAmountStyle = profitOrLoss == "profit" ? "font-green-meadow" : "font-red-thunderbird";
}

// The settled pair comes before the ifLose pair, unlike the table's columns. All are strings, so
// the compiler won't notice a swap.
void OVReport::addRunner(const std::string& selectionId, const std::string& name,
                         const std::string& ifWin, const std::string& ifWinColour,
                         const std::string& settled, const std::string& settledColour,
                         const std::string& ifLose, const std::string& ifLoseColour, bool won)
{
    // Filled by position: this list must follow the member order of OVReportHelper.
    mRunnerRecords.push_back({selectionId, name, ifWin, ifWinColour, settled, settledColour, ifLose,
                              ifLoseColour, won ? "Won" : "Lost"});
    // Starts the runner with no bets. Add a runner before its bets, or the rows already collected
    // under its id are lost.
    mBetRows[selectionId].clear();
    mRunnerNames[selectionId] = name;
}

// Called by asHtml in sorted order, since rows land in mSummary in the order of the calls.
void OVReport::addRunner(const OVReportHelper& record)
{
    const bool won = record.mResult == "Won";
    mSummary += "<tr><td>" + record.mRunnerName;
    mSummary += "</td><td><b><span class='" + std::string(colourClass(record.mIfWinColour)) + "'>"
                + record.mIfWin;
    mSummary += "</span></b></td><td><b><span class='"
                + std::string(colourClass(record.mIfLoseColour)) + "'>" + record.mIfLose;
    mSummary += "</span></b></td><td><b><span class='"
                + std::string(colourClass(record.mSettledColour)) + "'>" + record.mSettled;
    mSummary += std::string("</span></b></td><td><span class='label label-sm ")
                + (won ? "label-win" : "label-danger") + "'>" + record.mResult;
    mSummary += "</span></td></tr>";
    mRunnerNames[record.mSelectionId] = record.mRunnerName;
}

void OVReport::addBet(const std::string& selectionId, const std::string& side,
                      const std::string& odds, const std::string& stake,
                      const std::string& liability, const std::string& placed, bool won)
{
    std::string lowerSide = side;
    // The lowered side becomes the end of the label's style class. The lambda takes an unsigned
    // char because tolower is undefined for negative values.
    std::transform(lowerSide.begin(), lowerSide.end(), lowerSide.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto name = mRunnerNames.find(selectionId);
    // The name is looked up now, not when the report is written; an id without a runner leaves the
    // cell empty.
    std::string row = "<tr><td>" + placed + "</td><td>"
                      + (name == mRunnerNames.end() ? std::string() : name->second);
    row += "</td><td><span class='label label-sm label-" + lowerSide + "'>"
           + (side == "back" ? "Back" : "Lay &nbsp;");
    // Opens the bracket that both branches below close: stake 10.00 with liability 20.00 reads
    // 10.00 (20.00).
    row += "</span>&nbsp;" + odds + "</td><td>" + stake + "&nbsp;<i>(" + liability;
    row += won ? ")</i></td><td><span class='label label-sm label-win'>Won"
               : ")</i></td><td><span class='label label-sm label-danger'>Lost";
    row += "</span></td></tr>";
    // Rows of one selection keep the order of the addBet calls.
    mBetRows[selectionId] += row;
}

std::string OVReport::asHtml()
{
    // Sorting first gives both tables the same runner order, so bets appear grouped by runner and
    // not by time placed. Bets under an id with no runner record are not shown.
    std::sort(mRunnerRecords.begin(), mRunnerRecords.end());
    std::string bets;
    for (const OVReportHelper& record : mRunnerRecords) {
        addRunner(record);
        if (const auto rows = mBetRows.find(record.mSelectionId); rows != mBetRows.end())
            bets += rows->second;
    }
    return fillTemplate(mBodyTemplate, {{"__REPLACE_MARKET_NAME__", &mMarketName},
                                        {"__REPLACE_MARKET_DATE__", &mMarketDate},
                                        {"__REPLACE_MARKET_TIME__", &mMarketTime},
                                        {"__REPLACE_AMOUNT_STYLE__", &mAmountStyle},
                                        {"__REPLACE_AMOUNT__", &mAmount},
                                        {"__REPLACE_MARKET_SUMMARY__", &mSummary},
                                        {"__REPLACE_MARKET_BETS__", &bets}});
}

std::string OVReport::fullHtml(const std::string& body) const
{
    // The body goes in as it is, so several blocks can be joined and passed together.
    return fillTemplate(mPageTemplate, {{kBodyMark, &body}});
}
