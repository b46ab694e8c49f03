/*
 * Checks two helpers against tables of addresses: one finds where a scheme ends, the other tells
 * whether an address starts with http: or https:. A failing row prints its address, so a new case
 * needs only a new row.
 */
#include "net/web_address.h"

#include <gtest/gtest.h>

#include <string>

TEST(WebAddress, SchemeEndsAtTheFirstColonBeforeAnyPathPart)
{
    constexpr size_t none = std::string_view::npos;
    const struct {
        const char* address;
        size_t end;
    } cases[] = {
        {"http://a", 4}, {"https:x", 5},   {"javascript:x", 10}, {":x", 0},          {"/a:b", none},
        {"a/b:c", none}, {"?q=a:b", none}, {"#a:b", none},       {"relative", none}, {"", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressSchemeEnd(c.address), c.end) << c.address;
}

TEST(WebAddress, OnlyHttpAndHttpsAreWebSchemes)
{
    const struct {
        const char* address;
        bool exact;
        bool anyCase;
    } cases[] = {
        {"http://host/a", true, true},  {"https://host/a", true, true},
        {"http:", true, true},          {"HTTPS://host", false, true},
        {"Http://host", false, true},   {"httpx://host", false, false},
        {"ftp://host", false, false},   {"javascript:alert(1)", false, false},
        {"/http://host", false, false}, {"host/http:", false, false},
        {"http", false, false},         {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasWebScheme(c.address, false), c.exact) << c.address;
        EXPECT_EQ(hasWebScheme(c.address, true), c.anyCase) << c.address;
    }
}
