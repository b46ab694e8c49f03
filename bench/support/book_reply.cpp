/*
 * Builds a made-up market book as JSON text by plain concatenation. bookReply writes a fixed
 * market head, then derives each runner's best price from its index and has priceLadder spread it
 * into back, lay and optional traded levels, with twoDecimals formatting the numbers. Nothing is
 * random, so equal arguments give equal bytes as long as `extra` does too.
 */
#include "bench/support/book_reply.h"

#include <cstdio>

std::string twoDecimals(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string priceLadder(const char* name, int levels, double start, double step, int seed)
{
    std::string text = std::string("\"") + name + "\":[";
    for (int i = 0; i < levels; ++i) {
        if (i)
            text += ',';
        // For a seed of zero or more, sizes stay within 2.17 and 501.17: level 1 with seed 7 gives
        // 2 + 44 + 0.17 = 46.17.
        text += "{\"price\":" + twoDecimals(start + step * i)
                + ",\"size\":" + twoDecimals(2 + (i * 37 + seed) % 500 + 0.17) + "}";
    }
    return text + "]";
}

std::string bookReply(int levels, bool traded, const std::function<std::string(int, double)>& extra)
{
    // The head below spells this count out twice as 40; change them together.
    constexpr int kRunners = 40;
    std::string text =
        R"([{"marketId":"1.234567890","isMarketDataDelayed":false,"status":"OPEN","betDelay":0,)"
        R"("bspReconciled":false,"complete":true,"inplay":false,"numberOfWinners":1,)"
        R"("numberOfRunners":40,"numberOfActiveRunners":40,"lastMatchTime":"2026-12-14T15:30:01.123Z",)"
        R"("totalMatched":123456.78,"totalAvailable":98765.43,"crossMatching":true,)"
        R"("runnersVoidable":false,"version":4567890123,"runners":[)";
    for (int r = 0; r < kRunners; ++r) {
        if (r)
            text += ',';
        const double best = 2.0 + r * 0.5;
        text += R"({"selectionId":)" + std::to_string(10000000 + r)
                + R"(,"handicap":0.0,"status":"ACTIVE","lastPriceTraded":)" + twoDecimals(best)
                + R"(,"totalMatched":)" + twoDecimals(1000 + r * 13.5) + R"(,"ex":{)"
                + priceLadder("availableToBack", levels, best, -0.01, r) + ","
                + priceLadder("availableToLay", levels, best + 0.02, 0.02, r + 7);
        if (traded) {
            text += ',';  // appended apart: GCC 12 warns falsely (-Wrestrict) on "," + text
            text += priceLadder("tradedVolume", levels, best - 0.5, 0.01, r + 3);
        }
        text += "}";
        // Its text goes in verbatim after "ex" closes, so it must bring its own leading comma.
        if (extra)
            text += extra(r, best);
        text += "}";
    }
    return text + "]}]";
}
