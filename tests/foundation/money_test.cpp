/*
 * Pins the exact text, or the exact double, that the money, rounding and hex helpers return. The
 * formatting tables are walked by loops whose messages name the failing row, so a new case is just
 * another row. Two rounding rules stand side by side: AsDecimal turns 0.125 into 0.13, while
 * AsTwoPlaceDecimal gives 0.12, so one cannot replace the other. The hex readers also differ in
 * how they count a character that is no digit, 255 in some and 0 in others, and several expected
 * values follow from that.
 */
#include "foundation/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Rounding to hundredths comes before the other options: 1234.996 with wholeFrom 999 becomes
// 1235.00 and prints as 1235. NaN and the infinities count as zero.
TEST(AsDecimal, RoundsHalfUpOnHundredths)
{
    struct Case {
        double value;
        bool twoPlaces;
        // From this magnitude on, sign aside, decimals are cut off, not rounded: with 20, 25.5
        // gives 25 while 19.99 keeps its decimals. -1 turns this off.
        long wholeFrom;
        bool blankZero;
        std::string expected;
    };
    const Case cases[] = {
        {1234.5, true, -1, false, "1234.50"},
        {1234.5, false, -1, false, "1234.5"},
        {3.0, false, -1, false, "3"},
        {3.0, true, -1, false, "3.00"},
        {1.999, false, -1, false, "2"},
        {0.05, true, -1, false, "0.05"},
        {0.05, false, -1, false, "0.05"},
        {0.1, false, -1, false, "0.1"},
        {0.001, true, -1, false, "0.00"},
        {-0.001, true, -1, false, "-0.00"},
        {-0.001, false, -1, false, "-0"},
        {-2.5, false, -1, false, "-2.5"},
        {0.125, true, -1, false, "0.13"},
        {0.0, true, -1, false, "0.00"},
        {0.0, false, -1, false, "0"},
        {0.0, true, -1, true, " "},
        {-0.0, false, -1, true, " "},
        {1234.56, true, 999, false, "1234"},
        {1234.996, true, 999, false, "1235"},
        {998.5, true, 999, false, "998.50"},
        {1.5, true, 1, false, "1"},
        {0.5, true, 1, false, "0.50"},
        {25.5, true, 20, false, "25"},
        {19.99, true, 20, false, "19.99"},
        {-1000.0, true, 999, false, "-1000"},
        {1e17, true, -1, false, "100000000000000000.00"},
        {1e22, false, -1, false, "1" + std::string(22, '0')},
        {-1e22, true, 100, false, "-1" + std::string(22, '0')},
        {kNaN, true, -1, false, "0.00"},
        {kInf, false, -1, false, "0"},
        {-kInf, true, -1, true, " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsDecimal(c.value, c.twoPlaces, c.wholeFrom, c.blankZero), c.expected)
            << c.value << " twoPlaces " << c.twoPlaces << " wholeFrom " << c.wholeFrom;
}

TEST(AsMoney, WritesCurrencyAndNumberInOneCDATASection)
{
    struct Case {
        double value;
        std::string currency;
        // Zero gives the bare number, a positive width the wrapped one. A negative width wraps
        // only text shorter than its magnitude, so -999.50 is wrapped at -8 but not at -7, and
        // amounts of 1000 or more then come out whole and bare.
        int width;
        bool grouping;
        // When false, the value is cut toward zero before the test for zero, so -0.9 gives a
        // space. When true, 0.001 is not zero and prints as 0.00.
        bool decimals;
        std::string expected;
    };
    const std::string pound = "\xC2\xA3";
    const Case cases[] = {
        {1234.5, pound, 15, true, true, "<![CDATA[" + pound + "1,234.50]]>"},
        {-1234.5, pound, 15, true, true, "<![CDATA[-" + pound + "1,234.50]]>"},
        {1234567.89, "$", 10, true, true, "<![CDATA[$1,234,567.89]]>"},
        {-123.0, "$", 10, true, true, "<![CDATA[-$123.00]]>"},
        {1234.5, pound, -15, true, true, "1234"},
        {999.99, pound, -15, true, true, "<![CDATA[" + pound + "999.99]]>"},
        {-1000.0, pound, -15, true, true, "-1000"},
        {-999.5, "$", -8, true, true, "<![CDATA[-$999.50]]>"},
        {-999.5, "$", -7, true, true, "-999.50"},  // 7 characters: not shorter than 7
        {0.0, pound, 15, true, true, " "},
        {0.4, pound, 15, true, false, " "},
        {-0.9, pound, 15, true, false, " "},
        {12.99, "", 8, false, false, "<![CDATA[12]]>"},
        {12.99, "", 0, false, false, "12"},
        {-1234.9, "$", 15, true, false, "<![CDATA[-$1,234]]>"},
        {-1234.9, "$", 0, false, false, "-1234"},
        {1234.5, "$", 0, true, true, "1,234.50"},
        {0.001, "$", 15, false, true, "<![CDATA[$0.00]]>"},
        {kNaN, "$", 15, true, true, " "},
        {kInf, "$", -15, true, true, " "},
        {-kInf, "$", 15, true, false, " "},
        {1e20, "$", 15, true, false, "<![CDATA[$100,000,000,000,000,000,000]]>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsMoney(c.value, c.currency, c.width, c.grouping, c.decimals), c.expected)
            << c.value << " width " << c.width;
}

TEST(AsHTMLMoney, PutsTheCurrencyInFrontWithoutCDATA)
{
    struct Case {
        double value;
        // A positive width limits the number's text here: 1,234.50 has 8 characters, so 15 admits
        // the currency and 5 does not. AsMoney differs: there 1234567.89 gets its currency at
        // width 10.
        int width;
        bool grouping;
        bool decimals;
        std::string expected;
    };
    const std::string pound = "\xC2\xA3";
    const Case cases[] = {
        {1234.5, 15, true, true, pound + "1,234.50"},
        {1234.5, 5, true, true, "1,234.50"},
        {-1234.5, 15, true, true, "-" + pound + "1,234.50"},
        {123456.0, -15, false, true, pound + "123456.00"},  // negative width: always
        {5.0, 0, true, true, "5.00"},
        {0.0, 15, true, true, " "},
        {kNaN, 15, true, true, " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsHTMLMoney(c.value, pound, c.width, c.grouping, c.decimals), c.expected)
            << c.value << " width " << c.width;
}

TEST(AsTwoPlaceDecimal, RoundsAsTheLibraryPrints)
{
    const std::pair<double, double> cases[] = {
        {2.345, 2.35},   {1.005, 1.0}, {0.125, 0.12}, {0.375, 0.38},
        {-2.345, -2.35}, {12.0, 12.0}, {2.675, 2.67},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(AsTwoPlaceDecimal(value), expected) << value;
    EXPECT_EQ(AsTwoPlaceDecimal(1e300), std::strtod("1e300", nullptr));
    EXPECT_TRUE(std::isnan(AsTwoPlaceDecimal(kNaN)));
    EXPECT_EQ(AsTwoPlaceDecimal(kInf), kInf);
    // -0.0 equals 0.0 under ==, so only the sign bit shows that the minus survives.
    EXPECT_TRUE(std::signbit(AsTwoPlaceDecimal(-0.001)));
}

// Stakes, prices and odd values alike: the same double as printf "%.2f"
// read back by strtod, bit for bit (ties on the hundredth included).
TEST(AsTwoPlaceDecimal, EqualsPrintfReadBack)
{
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> stakes(-1000.0, 1000.0);
    std::uniform_int_distribution<int> exponents(-12, 40);
    // Room for the largest double below: 309 digits, the point, two decimals and the terminator
    // make 313 bytes.
    char text[400];
    const auto expected = [&](double value) {
        std::snprintf(text, sizeof text, "%.2f", value);
        return std::strtod(text, nullptr);
    };
    for (int i = 0; i < 200000; ++i) {
        const double stake = stakes(random);
        const double wide = stake * std::pow(10.0, exponents(random));
        const double tie = std::round(stake * 1000) / 1000;  // many end in 5
        for (const double value : {stake, wide, tie}) {
            const double got = AsTwoPlaceDecimal(value);
            const double want = expected(value);
            // Compares bytes, since == would accept 0.0 for -0.0, and stops at the first mismatch.
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << value;
        }
    }
    for (const double value : {0.0, -0.0, 0.005, 0.015, 1e-300, 1.7976931348623157e308})
        EXPECT_EQ(AsTwoPlaceDecimal(value), expected(value)) << value;
}

TEST(Hex, WritesBytesAsDigitPairs)
{
    const unsigned char two[] = {0x01, 0xAB};
    EXPECT_EQ(AsHexString(two, 2), "01AB");
    EXPECT_EQ(AsHexString(two, 0), "");
    EXPECT_EQ(AsHexString(two, -1), "");
    EXPECT_EQ(AsHexString(nullptr, 4), "");
    unsigned char many[150];
    for (int i = 0; i < 150; ++i)
        many[i] = static_cast<unsigned char>(i);
    // Output stops after 100 bytes, so the last two pairs are bytes 98 and 99, 62 and 63 in hex.
    const std::string digits = AsHexString(many, 150);
    EXPECT_EQ(digits.size(), 200u);
    EXPECT_EQ(digits.substr(196), "6263");
    // Bytes go out in memory order, which puts the lowest first on a little-endian machine.
    const long long betId = 0x0102030405060708LL;
    EXPECT_EQ(AsHexString(&betId, 8), "0807060504030201");
    // The length 3 keeps the leading zero byte, and the split literal keeps the a from joining the
    // hex escape before it.
    EXPECT_EQ(pelkToHex(std::string("\x00\xFF"
                                    "a",
                                    3)),
              "00FF61");
    EXPECT_EQ(pelkToHex(""), "");
}

TEST(Hex, ReadsDigits)
{
    EXPECT_EQ(HexToNibble('0'), 0);
    EXPECT_EQ(HexToNibble('9'), 9);
    EXPECT_EQ(HexToNibble('a'), 10);
    EXPECT_EQ(HexToNibble('F'), 15);
    EXPECT_EQ(HexToNibble('g'), 255);
    EXPECT_EQ(HexToNibble('\xC1'), 255);
    EXPECT_EQ(pelkAsNibble('c'), 12);
    EXPECT_EQ(pelkAsNibble('C'), 12);
    EXPECT_EQ(pelkAsNibble('G'), 0);
    EXPECT_EQ(pelkAsNibble(0), 0);
    EXPECT_EQ(pelkAsNibble(-200), 0);
    // Cut to one byte this would be 'A' and give 10, so the whole int must be tested.
    EXPECT_EQ(pelkAsNibble('A' + 256), 0);

    EXPECT_EQ(AsIntFromHex("1a"), 26);
    // The space counts as a digit worth 255: 1 * 256 + 10 * 16 + 255 = 671.
    EXPECT_EQ(AsIntFromHex("1A "), 671);
    EXPECT_EQ(AsIntFromHex(""), 0);
    EXPECT_EQ(AsIntFromHex("FFFFFFFF"), -1);
    EXPECT_EQ(AsIntFromHex("100000001"), 1);
}

TEST(Hex, WritesTheLowFourBitsAsOneUpperCaseDigit)
{
    EXPECT_EQ(NibbleToHex(0), '0');
    EXPECT_EQ(NibbleToHex(10), 'A');
    EXPECT_EQ(NibbleToHex(0xFF), 'F');
    for (unsigned value = 0; value < 512; ++value)
        EXPECT_EQ(HexToNibble(NibbleToHex(value)), value & 0x0F) << value;
}

TEST(Hex, ReadsDigitPairs)
{
    struct Case {
        const char* text;
        // Digits to read, with 0 for the whole text and the text's end as the limit. A digit
        // without a partner is dropped, so 3 of 414243 gives A; a negative length gives nothing.
        int length;
        std::string expected;
    };
    const Case cases[] = {
        {"41", 0, "A"},     {"414", 0, "A"},         {"4G", 0, "\x40"}, {"414243", 4, "AB"},
        {"414243", 3, "A"}, {"41", 1, ""},           {"41", -2, ""},    {"4142", 10, "AB"},
        {"", 0, ""},        {"0a0B", 0, "\x0A\x0B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pelkFromHex(c.text, c.length), c.expected) << c.text << " " << c.length;
    EXPECT_EQ(pelkFromHex(nullptr, 0), "");
}

TEST(Hex, WritesDigitPairsIntoABuffer)
{
    struct Case {
        std::string text;
        int capacity;
        std::string expected;  // the 8 bytes of the buffer, filled with '*' first
    };
    // Here a missing partner counts as 255 instead of being dropped: 4 gives (4 * 16 + 255) mod
    // 256 = 63, or 0x3F.
    const Case cases[] = {
        {"0102030405060708090A", 8, "\x01\x02\x03\x04\x05\x06\x07\x08"},
        {"4", 8, "\x3F*******"},
        {"zz41", 8,
         "\xEF"
         "A******"} /* (16 * 255 + 255) mod 256 */,
        {"414243", 2, "AB******"},
        {"414243", 0, "********"},
        {"414243", -3, "********"},
        {"", 8, "********"},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // Bytes still holding a star were not written, which shows that no terminator follows the
        // data.
        std::fill(buffer, buffer + 8, '*');
        AsBinary(c.text, buffer, c.capacity);
        EXPECT_EQ(std::string(buffer, 8), c.expected) << c.text;
    }
    AsBinary("41", nullptr, 8);
}

}  // namespace
