/*
 * Checks the lines that a pelkBet writes to the global trace. One bet is filled in and traced
 * twice into a file in a temporary home, first at level 2 and then at level 3, and the file is
 * read back without the line prefixes. The time zone is pinned because one of the lines is a
 * formatted date.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "market/bet.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_home.h"

namespace {

// The texts of the trace file's lines without their time and thread prefix.
std::vector<std::string> traceTexts(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        const auto prefixEnd = line.find("] ");
        // Adding 2 skips the bracket and the blank; a line without a prefix is kept whole, so it
        // still shows up in the comparison.
        texts.push_back(prefixEnd == std::string::npos ? line : line.substr(prefixEnd + 2));
    }
    return texts;
}

}  // namespace

TEST(BetTrace, OneLinePerFieldAboveLevelTwo)
{
    TempHome home;
    ScopedTZ zone("UTC0");
    const std::string path = home.file("trace.txt");
    gTrace.init(2, path.c_str());

    pelkBet bet;
    bet.betId = 1;
    bet.price = 3.5;
    bet.size = 10;
    bet.placed = true;
    bet.placedDate = 1604652577;  // Fri 06 Nov 2020 08:49:37 UTC
    bet.selectionId = "12345-0";
    bet.toolLink = 7;
    bet.trace("tester");
    EXPECT_TRUE(traceTexts(path).empty()) << "level 2 writes nothing";

    // The path is null this time, yet the lines are read from the same file as before: the call
    // has to raise the level and leave the output where it was.
    gTrace.init(3, nullptr);
    bet.trace("tester");
    // Fields not set above appear with their defaults. The bet id 1 is written as sixteen hex
    // digits, lowest byte first.
    const std::vector<std::string> expected = {
        "Bet Trace called by tester",
        "apiCalls: 0",
        "returnedByGetMUBets: 1",
        "betType: 0",
        "Price: 3.5",
        "Size: 10",
        "Locked: 0",
        "Market Id: 0",
        "placed: true",
        "placedDate: Fri 06 Nov 2020 08:49",
        "bet id: 0100000000000000",
        "averagePriceMatched: 0",
        "status: 0",
        "matchedSize: 0",
        "unmatchedSize: 0",
        "selectionId12345-0",
        "isOK2Display(): true",
    };
    EXPECT_EQ(traceTexts(path), expected);
}
