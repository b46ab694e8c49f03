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
        text += "{\"price\":" + twoDecimals(start + step * i)
                + ",\"size\":" + twoDecimals(2 + (i * 37 + seed) % 500 + 0.17) + "}";
    }
    return text + "]";
}
