#pragma once
// Pieces of synthetic market book replies, shared by the book benchmarks so
// that they time the same bytes.
#include <string>

// `value` with two decimals, as the exchange writes prices and sizes.
std::string twoDecimals(double value);

// `"name":[{"price":..,"size":..},...]`: `levels` entries from `start` in
// steps of `step`; `seed` varies the sizes between runners.
std::string priceLadder(const char* name, int levels, double start, double step, int seed);
