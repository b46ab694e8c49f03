// Decoding a browser parameter and writing a price as money or a decimal,
// against what a user would pick: libcurl's unescape and printf/to_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "foundation/escaping.h"
#include "foundation/money.h"

#if OV_HAVE_CURL
#include <curl/curl.h>
#endif

namespace {

// Percent-encoded input that decodes to "1.234567890|Back all £5.50 @ 3.45, keep". The pound sign
// takes two escapes, %C2%A3, because it is two bytes in UTF-8.
const std::string kParameter = "1.234567890%7CBack%20all%20%C2%A35.50%20%40%203.45%2C%20keep";

void unescapeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        std::string decoded = CGIUnescape(kParameter);
        benchmark::DoNotOptimize(decoded.data());
    }
}

#if OV_HAVE_CURL
void unescapePeer(benchmark::State& state)
{
    // One handle serves the whole run, so its setup and cleanup stay outside the timed loop.
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        int length = 0;
        char* raw = curl_easy_unescape(curl, kParameter.data(), static_cast<int>(kParameter.size()),
                                       &length);
        // The copy must come before curl_free, which releases the buffer libcurl allocated. It
        // also leaves the caller with a std::string, as in unescapeOurs.
        std::string decoded(raw, static_cast<size_t>(length));
        curl_free(raw);
        benchmark::DoNotOptimize(decoded.data());
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(unescapePeer)->Name("unescape_parameter/peer");
#endif
BENCHMARK(unescapeOurs)->Name("unescape_parameter/ours");

// The loops pick an entry with i++ & 7, which wraps 8 back to 0. That works only while the table
// holds exactly eight prices, so change the mask along with the size.
const double kPrices[] = {1.01, 2.5, 3.45, 1000.0, 17.5, 1.99, 6.4, 1234.56};

void decimalOurs(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        std::string text = AsDecimal(kPrices[i++ & 7], true, -1, false);
        benchmark::DoNotOptimize(text.data());
    }
}

void decimalPeer(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        char buffer[32];
        // to_chars writes no terminating zero, so the returned end pointer marks where the text
        // stops. 2.5 becomes "2.50".
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, kPrices[i++ & 7],
                                       std::chars_format::fixed, 2)
                             .ptr;
        std::string text(buffer, end);
        benchmark::DoNotOptimize(text.data());
    }
}

void moneyOurs(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        std::string text = AsMoney(kPrices[i++ & 7], "\xC2\xA3", 15, true, true);
        benchmark::DoNotOptimize(text.data());
    }
}

// The same CDATA text with printf and a hand-written grouping step.
void moneyPeer(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        char number[32];
        const int length = std::snprintf(number, sizeof number, "%.2f", kPrices[i++ & 7]);
        std::string grouped(number, static_cast<size_t>(length));
        // Starts three digits left of the decimal point and moves left, so an insertion never
        // shifts a position still to be visited. "1234.56" has length 7, giving at = 1 and
        // "1,234.56"; "17.50" gives -1 and skips the loop.
        for (int at = length - 6; at > 0; at -= 3)
            grouped.insert(static_cast<size_t>(at), 1, ',');
        std::string text = "<![CDATA[\xC2\xA3" + grouped + "]]>";
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(decimalOurs)->Name("price_as_decimal/ours");
BENCHMARK(decimalPeer)->Name("price_as_decimal/peer");
BENCHMARK(moneyOurs)->Name("price_as_money/ours");
BENCHMARK(moneyPeer)->Name("price_as_money/peer");

}  // namespace
