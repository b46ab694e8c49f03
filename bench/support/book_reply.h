#pragma once
// Pieces of synthetic market book replies, shared by the book benchmarks so
// that they time the same bytes.
#include <functional>
#include <string>

// `value` with two decimals, as the exchange writes prices and sizes.
std::string twoDecimals(double value);

// `"name":[{"price":..,"size":..},...]`: `levels` entries from `start` in
// steps of `step`; `seed` varies the sizes between runners.
std::string priceLadder(const char* name, int levels, double start, double step, int seed);

// A listMarketBook reply: a JSON array holding one book of 40 runners, with
// `levels` price levels a side (and as many of traded volume when `traded`).
// `extra(runner, bestBack)`, when given, adds members after a runner's "ex".
std::string bookReply(int levels, bool traded,
                      const std::function<std::string(int, double)>& extra = {});
