// The helpers every browser reply uses, against what a user would write with
// the standard library: splitting a query, writing an int, reading a price.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/conversions.h"
#include "foundation/text.h"

namespace {

// Joins 40 parameters with 39 ampersands, from "param0=value%200" to "param39=value%201443". No
// separator leads or trails, so a split on '&' yields 40 non-empty pieces.
std::string longQuery()
{
    std::string query;
    for (int i = 0; i < 40; ++i) {
        if (i > 0)
            query += '&';
        query += "param" + std::to_string(i) + "=value%20" + std::to_string(i * 37);
    }
    return query;
}

void splitQueryOurs(benchmark::State& state)
{
    // Built once before the loop, so only the splitting is timed.
    const std::string query = longQuery();
    for (auto _ : state) {
        std::vector<std::string> pieces = SplitString(query, "&");
        benchmark::DoNotOptimize(pieces.data());
    }
}

void splitQueryPeer(benchmark::State& state)
{
    const std::string query = longQuery();
    for (auto _ : state) {
        std::vector<std::string> pieces;
        std::string_view rest(query);
        // Each pass copies the text before the next '&', then the loop step drops that text and
        // the separator. For "a=1&b=2", at is 3, "a=1" is stored and rest becomes "b=2".
        for (size_t at; (at = rest.find('&')) != std::string_view::npos; rest.remove_prefix(at + 1))
            pieces.emplace_back(rest.substr(0, at));
        // The last parameter has no '&' after it, so the loop ends without storing it.
        pieces.emplace_back(rest);
        benchmark::DoNotOptimize(pieces.data());
    }
}

// Mixes zero, negatives, short values and the largest 32-bit int, so digit counts and signs vary
// between calls. The & 7 index relies on there being eight entries.
const int kInts[] = {0, 7, -42, 1234567, 2147483647, -98765, 350, 12};

void intToTextOurs(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        std::string text = AsString(kInts[i++ & 7]);
        benchmark::DoNotOptimize(text.data());
    }
}

void intToTextPeer(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        std::string text = std::to_string(kInts[i++ & 7]);
        benchmark::DoNotOptimize(text.data());
    }
}

// Prices as text, some without a decimal point. Again eight entries, to match the & 7 index.
const std::string kPrices[] = {"1.01", "2.5", "3.45", "1000", "17.5", "1.99", "6.4", "990"};

void priceFromTextOurs(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        double price = AsDouble(kPrices[i++ & 7]);
        benchmark::DoNotOptimize(price);
    }
}

void priceFromTextPeer(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = kPrices[i++ & 7];
        double price = 0;
        // from_chars takes an explicit end pointer and ignores the locale. It leaves price
        // untouched when nothing parses, so the result would then stay at the initial 0.
        std::from_chars(text.data(), text.data() + text.size(), price);
        benchmark::DoNotOptimize(price);
    }
}

BENCHMARK(splitQueryOurs)->Name("split_long_query/ours");
BENCHMARK(splitQueryPeer)->Name("split_long_query/peer");
BENCHMARK(intToTextOurs)->Name("int_to_text/ours");
BENCHMARK(intToTextPeer)->Name("int_to_text/peer");
BENCHMARK(priceFromTextOurs)->Name("price_from_text/ours");
BENCHMARK(priceFromTextPeer)->Name("price_from_text/peer");

}  // namespace
