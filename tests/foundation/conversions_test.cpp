/*
 * Checks the As... conversions between texts, characters, integers, floating values and booleans,
 * along with the decimal readers, number bases, combined pairs and XML indentation. Most tests
 * walk a table of inputs and expected results, passing each input through several overloads.
 * Decimal reading is held to strtod instead, bit for bit, first on chosen texts and then on random
 * ones from fixed seeds, so a failure comes back on the next run. Out-of-range and malformed
 * inputs have defined results here, and callers may depend on them.
 */
#include "foundation/conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

const auto kNaN = std::numeric_limits<double>::quiet_NaN();
const auto kInf = std::numeric_limits<double>::infinity();

TEST(ReadNumbers, FollowsTheLibraryReadings)
{
    // One text with its reading in each type. The same row goes through the char, unsigned char
    // and std::string overloads, which must agree.
    struct Case {
        const char* text;
        int asInt;
        long asLong;
        double asDouble;
    };
    // Reading stops at the first character that does not fit the type, so "1e3" is 1 as an integer
    // but 1000 as a double. An int is the low 32 bits of the long reading: 12345678901 - 2 * 2^32
    // = 3755744309, which as a signed int is -539222987.
    const Case cases[] = {
        {"  42abc", 42, 42, 42.0},
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
        {"-17", -17, -17, -17.0},
        {"+8", 8, 8, 8.0},
        {"\t3.75", 3, 3, 3.75},
        {"1e3", 1, 1, 1000.0},
        {"12345678901", static_cast<int>(12345678901L), 12345678901L, 12345678901.0},
        {"99999999999999999999", -1, LONG_MAX, 1e20},  // strtol saturates; int keeps low bits
        {"-99999999999999999999", 0, LONG_MIN, -1e20},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text);
        EXPECT_EQ(AsInt(c.text), c.asInt) << c.text;
        EXPECT_EQ(AsInt(bytes), c.asInt) << c.text;
        EXPECT_EQ(AsInt(text), c.asInt) << c.text;
        EXPECT_EQ(AsLong(c.text), c.asLong) << c.text;
        EXPECT_EQ(AsLong(text), c.asLong) << c.text;
        EXPECT_EQ(AsLong(bytes), c.asLong) << c.text;
        EXPECT_DOUBLE_EQ(AsDouble(c.text), c.asDouble) << c.text;
        EXPECT_DOUBLE_EQ(AsDouble(text), c.asDouble) << c.text;
        EXPECT_FLOAT_EQ(AsFloat(text), static_cast<float>(c.asDouble)) << c.text;
    }
}

TEST(ReadNumbers, UnsignedReadingsKeepTheSignedBits)
{
    // The text is read as signed and its bits are kept: -1 becomes 2^32 - 1 here and 2^64 - 1 as
    // an unsigned long.
    EXPECT_EQ(AsUnsignedInt("-1"), 4294967295u);
    EXPECT_EQ(AsUnsignedInt(std::string("7")), 7u);
    EXPECT_EQ(AsUnsignedLong("-1"), ULONG_MAX);
    EXPECT_EQ(AsUnsignedLong(std::string("123")), 123ul);
}

TEST(ReadNumbers, NullTextsReadAsZeroOrFalse)
{
    // Typed null pointers, because a bare nullptr would not say which overload is meant.
    const char* none = nullptr;
    const unsigned char* noBytes = nullptr;
    EXPECT_EQ(AsInt(none), 0);
    EXPECT_EQ(AsInt(noBytes), 0);
    EXPECT_EQ(AsUnsignedInt(none), 0u);
    EXPECT_EQ(AsLong(noBytes), 0);
    EXPECT_EQ(AsUnsignedLong(none), 0u);
    EXPECT_EQ(AsFloat(none), 0.0f);
    EXPECT_EQ(AsDouble(noBytes), 0.0);
    EXPECT_FALSE(AsBool(none));
    EXPECT_FALSE(AsBool(noBytes));
    EXPECT_EQ(AsString(none), "");
    EXPECT_EQ(AsString(noBytes), "");
}

TEST(ReadNumbers, StringsStopAtTheirFirstNul)
{
    // The length 5 keeps the NUL and the digits after it inside the string. The literal is split
    // because "\034" would be a single octal escape.
    EXPECT_EQ(AsInt(std::string("12\0"
                                "34",
                                5)),
              12);
    EXPECT_DOUBLE_EQ(AsDouble(std::string("1.5\0"
                                          "9",
                                          5)),
                     1.5);
}

TEST(ReadNumbers, DoublesAcceptWhatTheLibraryAccepts)
{
    EXPECT_TRUE(std::isinf(AsDouble("inf")));
    EXPECT_TRUE(std::isnan(AsDouble("nan")));
    // 1e300 fits a double but not a float, so narrowing gives infinity.
    EXPECT_TRUE(std::isinf(AsFloat("1e300")));
}

TEST(ReadNumbers, DoublesReadExactlyAsStrtodReadsThem)
{
    // Signs, blanks, hexadecimal, special words, overflow, underflow and malformed texts. "+-1"
    // holds no number and reads as 0, while "1e+" reads as 1 because its exponent has no digits.
    // The no-break space is not skipped as a blank; its literal is split from the "1", which the
    // hexadecimal escape would otherwise swallow.
    const char* texts[] = {
        "1.01",
        "1000",
        " \t\n\v\f\r2.5",
        "+3.45",
        "-0",
        "-0.0",
        "+-1",
        "-+1",
        ".5",
        "-.5",
        ".",
        "-",
        "+",
        "1e",
        "1e+",
        "1e-2x",
        "1E5",
        "0x1A",
        "-0x1p3",
        "0X",
        "inf",
        "-Infinity",
        "nan(1)",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "2.2250738585072011e-308",
        "0.1000000000000000055511151231257827",
        "9007199254740993",
        "123456789012345678901234567890",
        "1,5",
        ("\xC2\xA0"
         "1"),
        "00012.500",
        "1..2",
    };
    for (const char* text : texts) {
        const double expected = std::strtod(text, nullptr);
        const double got = AsDouble(text);
        // NaN equals nothing, itself included, so it needs its own test.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << text;
        } else {
            EXPECT_EQ(got, expected) << text;
            // -0.0 == 0.0 holds, so only the sign bit tells the two zeros apart.
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;
        }
    }
}

// The inline short-decimal reader: where it stops, whether it read a
// point, and a value bit-identical to strtod's for the bytes it read.
TEST(ShortDecimal, ReadsUpToFifteenDigitsAsStrtod)
{
    struct Case {
        const char* text;
        int stop;  // bytes read; -1 for no reading
        // Whether a point was read; compared only when there is a reading.
        bool point;
    };
    // The limit is fifteen digits, leading zeros included and the point not counted. Fifteen
    // digits make an integer below 2^53, which a double holds exactly, and the powers of ten up to
    // 10^15 are exact too, so a single division gives the correctly rounded value. "2.675" is 2675
    // / 1000.
    const Case cases[] = {
        {"0", 1, false},
        {"1.01", 4, true},
        {"2.5", 3, true},
        {"1000", 4, false},
        {"123.45", 6, true},
        {"1.", 2, true},
        {".5", 2, true},
        {"0.0", 3, true},
        {"000000000000001", 15, false},   // leading zeros count as digits
        {"0000000000000001", -1, false},  // 16 digits
        {"999999999999999", 15, false},   // the largest
        {"9999999999999999", -1, false},  // 16 nines: past 2^53
        {"99999999999999.9", 16, true},
        {"0.00000000000001", 16, true},   // 15 digits, 14 of fraction
        {"0.000000000000001", -1, true},  // 16 digits
        {".000000000000001", 16, true},   // a fraction of 15 digits
        {"2.675", 5, true},               // no exact double: rounds
        {"0.1", 3, true},
        {"4503599627370.497", -1, true},  // 16 digits
        {"1e5", 1, false},                // the exponent is the caller's
        {"1.5E-2", 3, true},
        {"1.2.3", 3, true},
        {"12abc", 2, false},
        {"7.x", 2, true},
        {"", -1, false},
        {".", -1, true},
        {"-1", -1, false},  // no sign: the caller's
        {"+1", -1, false},
        {" 1", -1, false},
        {"x1", -1, false},
    };
    // Alone (read a byte at a time) and followed by more text (a word at a
    // time where a word fits).
    for (const char* tail : {"", "}\xff\xfe\xfa"
                                 "9999999999999999"}) {
        // The longer tail begins with a byte that is neither a digit nor a point, so the expected
        // stop is the same with and without it.
        for (const Case& c : cases) {
            const std::string text = std::string(c.text) + tail;
            // No reading can give -1, since signs are refused, so a value still at -1 was not
            // written.
            double value = -1;
            // Starts as the opposite of the expected answer, so the reader has to set it in both
            // directions.
            bool point = !c.point;
            const char* stop =
                ReadShortDecimal(text.data(), text.data() + text.size(), value, point);
            if (c.stop < 0) {
                EXPECT_EQ(stop, nullptr) << c.text;
                EXPECT_EQ(value, -1) << c.text;  // untouched
                continue;
            }
            ASSERT_NE(stop, nullptr) << c.text;
            EXPECT_EQ(stop - text.data(), c.stop) << c.text;
            EXPECT_EQ(point, c.point) << c.text;
            // strtod gets only the bytes the reader took. Given the whole "1e5" it would return
            // 100000, where the reader stops after the 1.
            const std::string read(c.text, static_cast<size_t>(c.stop));
            // Comparing bits catches an error in the last place and a wrong sign of zero.
            EXPECT_EQ(std::bit_cast<uint64_t>(value),
                      std::bit_cast<uint64_t>(std::strtod(read.c_str(), nullptr)))
                << c.text;
        }
    }
    // The end given is where reading stops, whatever the bytes past it.
    const char digits[] = "12.5678";
    double value = 0;
    bool point = false;
    // The end lies after "12.5", so the digits 678 that follow must not be read.
    EXPECT_EQ(ReadShortDecimal(digits, digits + 4, value, point), digits + 4);
    EXPECT_EQ(value, 12.5);
}

TEST(ShortDecimal, RandomDecimalsReadAsStrtod)
{
    // A fixed seed gives the same texts on each run.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 200000; ++i) {
        const int count = 1 + static_cast<int>(random() % 15);
        std::string text;
        // Leading zeros now and then, digits otherwise uniform.
        const int zeros = random() % 4 == 0 ? static_cast<int>(random() % count) : 0;
        for (int d = 0; d < count; ++d)
            text += d < zeros ? '0' : static_cast<char>('0' + random() % 10);
        // Positions run from 0 to count + 1. For three digits, 0 puts the point in front, 3 puts
        // it at the end, and 4 is past the text and leaves it without a point.
        const auto at = static_cast<size_t>(random() % (count + 2));
        if (at <= text.size())
            text.insert(at, ".");
        // Then any bytes, the first neither a digit nor a point (a byte past
        // 0xF9 carries when a word's bytes are added to).
        std::string tail;
        // Counting down to 0 inclusive gives 1 to 12 bytes, so tail[0] below exists.
        for (int n = static_cast<int>(random() % 12); n >= 0; --n)
            tail += static_cast<char>(random() % 256);
        // Redrawn until it cannot continue the number; otherwise the reader would rightly go past
        // the end of `text`.
        while (std::isdigit(static_cast<unsigned char>(tail[0])) || tail[0] == '.')
            tail[0] = static_cast<char>(random() % 256);
        // Taken from `text` alone: a tail starting with "e5" would be an exponent to strtod.
        const double expected = std::strtod(text.c_str(), nullptr);
        // Without the tail the number ends at the buffer's end; with it, more bytes follow.
        for (const std::string& all : {text, text + tail}) {
            double value = -1;
            bool point = false;
            const char* read = ReadShortDecimal(all.data(), all.data() + all.size(), value, point);
            // The reader must take exactly the generated number, neither stopping early nor
            // touching the tail.
            ASSERT_EQ(read, all.data() + text.size()) << text;
            ASSERT_EQ(point, text.find('.') != std::string::npos) << text;
            ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
        }
    }
}

// The whole plain reader (short decimals, then the library's correctly
// rounded reading) against strtod on every plain form: many digits,
// exponents, values near the limits and past them.
TEST(ReadNumbers, RandomPlainDecimalsReadAsStrtod)
{
    std::mt19937_64 random(42);
    // Gives 0 to `most` digits. Empty runs are wanted: they produce texts such as "", "." or "e7",
    // which hold no number.
    const auto digitRun = [&random](int most) {
        std::string run;
        for (int n = static_cast<int>(random() % (most + 1)); n > 0; --n)
            run += static_cast<char>('0' + random() % 10);
        return run;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text = digitRun(25);
        if (random() % 2)
            text += "." + digitRun(25);
        // About a third of the texts get an exponent of 0 to 399, enough to overflow to infinity
        // or underflow to zero.
        if (random() % 3 == 0) {
            text += random() % 2 ? 'e' : 'E';
            // 0 leaves the exponent unsigned, 1 writes a minus and 2 a plus.
            const int sign = static_cast<int>(random() % 3);
            if (sign)
                text += sign == 1 ? '-' : '+';
            text += std::to_string(random() % 400);
        }
        // The sign is kept apart from `text`, because the plain reader below is given the unsigned
        // form.
        const std::string signedText = (random() % 2 ? "-" : "") + text;
        const double expected = std::strtod(signedText.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<uint64_t>(AsDouble(signedText.c_str())),
                  std::bit_cast<uint64_t>(expected))
            << signedText;
        double value = -1;
        // A refusal is no failure here, but a text the reader accepts must match strtod exactly.
        if (ReadPlainDecimal(text.data(), text.data() + text.size(), value)) {
            ASSERT_EQ(std::bit_cast<uint64_t>(value),
                      std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
                << text;
        }
    }
    // Values at the rounding borders. 1.7976931348623158e308 still rounds down to the largest
    // double, while 1.8e308 overflows. The texts near 2.47e-324 lie on either side of half the
    // smallest subnormal, so one gives 0 and the next the subnormal. 9007199254740993 is 2^53 + 1,
    // halfway between two doubles, and goes to the even one, 2^53. The text ending in 3125 is
    // exactly 1 + 2^-53, again a tie, and gives 1; the one ending in 3124 lies just below it.
    for (const char* text :
         {"1.7976931348623157e308", "1.7976931348623158e308", "1.8e308", "2.2250738585072014e-308",
          "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
          "9007199254740992.5", "9007199254740993", "0.5000000000000000000001",
          "1.00000000000000011102230246251565404236316680908203125",
          "1.00000000000000011102230246251565404236316680908203124"})
        EXPECT_EQ(std::bit_cast<uint64_t>(AsDouble(text)),
                  std::bit_cast<uint64_t>(std::strtod(text, nullptr)))
            << text;
}

TEST(AsBool, AcceptsOnlyTheTrueWords)
{
    // The whole text must match and letter case does not count. Blanks are not trimmed, so "1 " is
    // false, and a number other than 1 is false as well.
    const std::pair<const char*, bool> cases[] = {
        {"TRUE", true}, {"Yes", true}, {"1", true}, {"true", true}, {" true", false}, {"y", false},
        {"on", false},  {"2", false},  {"", false}, {"1 ", false},  {"truex", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AsBool(text), expected) << text;
        EXPECT_EQ(AsBool(std::string(text)), expected) << text;
    }
}

TEST(CharacterSources, ConvertTheCodeNotADigit)
{
    // A single character counts as its code: '7' is 55, where the text "7" reads as 7.
    EXPECT_EQ(AsInt('7'), 55);
    EXPECT_EQ(AsInt(static_cast<char>(-1)), -1);
    EXPECT_EQ(AsInt(static_cast<unsigned char>(255)), 255);
    // A plain char is signed here, so -1 is extended to 32 one bits; the unsigned char 200 on the
    // next line is widened with zeros and stays 200.
    EXPECT_EQ(AsUnsignedInt(static_cast<char>(-1)), 4294967295u);
    EXPECT_EQ(AsUnsignedInt(static_cast<unsigned char>(200)), 200u);
    EXPECT_EQ(AsLong(static_cast<char>(-2)), -2);
    EXPECT_EQ(AsUnsignedLong(static_cast<char>(-1)), ULONG_MAX);
    EXPECT_EQ(AsUnsignedLong(static_cast<unsigned char>(128)), 128ul);
    EXPECT_EQ(AsDouble('A'), 65.0);
    EXPECT_EQ(AsFloat(static_cast<unsigned char>(200)), 200.0f);
    // A character is tested by other rules than a text: 'n' is true because it is neither '0' nor
    // NUL.
    EXPECT_TRUE(AsBool('n'));
    EXPECT_FALSE(AsBool('0'));
    EXPECT_FALSE(AsBool('\0'));
    EXPECT_FALSE(AsBool(static_cast<unsigned char>('0')));
    EXPECT_TRUE(AsBool(static_cast<unsigned char>(200)));
}

TEST(IntegerSources, KeepOrExtendTheirBits)
{
    // Narrowing keeps the low 32 bits, so the leading 1 of the nine hexadecimal digits is lost.
    EXPECT_EQ(AsInt(0x1'2345'6789L), 0x2345'6789);
    EXPECT_EQ(AsInt(4294967295u), -1);
    EXPECT_EQ(AsInt(0xFFFF'FFFF'FFFF'FFFEul), -2);
    EXPECT_EQ(AsUnsignedInt(-1), 4294967295u);
    EXPECT_EQ(AsUnsignedInt(-1L), 4294967295u);
    EXPECT_EQ(AsUnsignedInt(0x1'0000'0005ul), 5u);
    EXPECT_EQ(AsLong(-5), -5L);
    // The source's signedness decides how it widens: unsigned 4294967295 keeps its value, while
    // the int -5 above stays -5.
    EXPECT_EQ(AsLong(4294967295u), 4294967295L);
    EXPECT_EQ(AsLong(ULONG_MAX), -1L);
    EXPECT_EQ(AsUnsignedLong(-1), ULONG_MAX);
    EXPECT_EQ(AsUnsignedLong(-1L), ULONG_MAX);
    EXPECT_EQ(AsUnsignedLong(4294967295u), 4294967295ul);
    EXPECT_EQ(AsDouble(4294967295u), 4294967295.0);
    // 2^64 - 1 has more bits than a double holds, so it rounds up to 2^64.
    EXPECT_EQ(AsDouble(ULONG_MAX), 18446744073709551616.0);
    EXPECT_EQ(AsFloat(ULONG_MAX), 18446744073709551616.0f);
    // 2^24 + 1 lies halfway between two floats and goes to the even one, 2^24.
    EXPECT_EQ(AsFloat(16777217), 16777216.0f);
    EXPECT_TRUE(AsBool(1));
    EXPECT_FALSE(AsBool(0L));
    // Tested at full width: the low 32 bits of 2^32 are zero, so narrowing first would give false.
    EXPECT_TRUE(AsBool(0x1'0000'0000ul));
    EXPECT_FALSE(AsBool(0u));
    EXPECT_EQ(AsInt(true), 1);
    EXPECT_EQ(AsDouble(false), 0.0);
    EXPECT_EQ(AsUnsignedLong(true), 1ul);
}

TEST(FloatingSources, TruncateTowardZeroOrGiveZero)
{
    struct Case {
        double value;
        int asInt;
        unsigned int asUnsignedInt;
        long asLong;
        unsigned long asUnsignedLong;
    };
    // The fraction is dropped before the range is checked, so -2147483648.9 still fits an int.
    // Past the range, as with NaN and the infinities, the result is 0. An unsigned int is the low
    // 32 bits of the long reading: -2.9 becomes -2 and then 4294967294, and 2^32 + 7 becomes 7. An
    // unsigned long instead gives 0 for negative values. 2^63 is already too large for a long,
    // though it fits an unsigned long.
    const Case cases[] = {
        {2.9, 2, 2u, 2, 2ul},
        {-2.9, -2, 4294967294u, -2, 0ul},
        {-1.5, -1, 4294967295u, -1, 0ul},
        {-0.5, 0, 0u, 0, 0ul},
        {2147483647.9, 2147483647, 2147483647u, 2147483647, 2147483647ul},
        {-2147483648.9, INT_MIN, 2147483648u, -2147483648L, 0ul},
        {2147483648.0, 0, 2147483648u, 2147483648L, 2147483648ul},
        {4294967296.0 + 7, 0, 7u, 4294967303L, 4294967303ul},
        {9223372036854775808.0, 0, 0u, 0, 9223372036854775808ul},
        {-9223372036854775808.0, 0, 0u, LONG_MIN, 0ul},
        {18446744073709551616.0, 0, 0u, 0, 0ul},
        {kNaN, 0, 0u, 0, 0ul},
        {kInf, 0, 0u, 0, 0ul},
        {-kInf, 0, 0u, 0, 0ul},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsInt(c.value), c.asInt) << c.value;
        EXPECT_EQ(AsUnsignedInt(c.value), c.asUnsignedInt) << c.value;
        EXPECT_EQ(AsLong(c.value), c.asLong) << c.value;
        EXPECT_EQ(AsUnsignedLong(c.value), c.asUnsignedLong) << c.value;
    }
    EXPECT_EQ(AsInt(-2.9f), -2);
    EXPECT_EQ(AsUnsignedInt(-1.5f), 4294967295u);
    EXPECT_EQ(AsLong(1e30f), 0);
    // 1e19 lies between 2^63 and 2^64, so it fits only the unsigned type. The expected value is a
    // cast because the nearest float is not exactly 1e19.
    EXPECT_EQ(AsUnsignedLong(1e19f), static_cast<unsigned long>(1e19f));
    EXPECT_EQ(AsInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(FloatingSources, WidenRoundAndTestForZero)
{
    EXPECT_EQ(AsFloat(0.1), 0.1f);
    // Widening is exact and keeps the float's rounding, so the result differs from the double 0.1.
    EXPECT_EQ(AsDouble(0.1f), static_cast<double>(0.1f));
    EXPECT_EQ(AsFloat(2.5f), 2.5f);
    EXPECT_EQ(AsDouble(2.5), 2.5);
    // NaN is not equal to zero and so counts as true; -0.0 below is equal to zero and counts as
    // false.
    EXPECT_TRUE(AsBool(kNaN));
    EXPECT_TRUE(AsBool(0.001));
    EXPECT_FALSE(AsBool(-0.0));
    EXPECT_FALSE(AsBool(0.0f));
}

TEST(AsString, WritesTextsCharactersAndBooleans)
{
    EXPECT_EQ(AsString("abc"), "abc");
    EXPECT_EQ(AsString(reinterpret_cast<const unsigned char*>("x y")), "x y");
    EXPECT_EQ(AsString(std::string("copy")), "copy");
    EXPECT_EQ(AsString('q'), "q");
    // A NUL character gives a string of length one, not an empty one, so the expected value needs
    // an explicit count.
    EXPECT_EQ(AsString('\0'), std::string(1, '\0'));
    EXPECT_EQ(AsString(static_cast<unsigned char>(0xC8)), "\xC8");
    EXPECT_EQ(AsString(true), "1");
    EXPECT_EQ(AsString(false), "0");
    EXPECT_EQ(AsTrueFalseString(true), "true");
    EXPECT_EQ(AsTrueFalseString(false), "false");
}

TEST(AsString, WritesDoublesInFixedOrExponentForm)
{
    // Both forms write six decimals; the flag picks fixed (true) or exponent (false).
    EXPECT_EQ(AsString(2.5, true), "2.500000");
    EXPECT_EQ(AsString(2.5, false), "2.500000e+00");
    EXPECT_EQ(AsString(0.1, true), "0.100000");
    EXPECT_EQ(AsString(1234.5, false), "1.234500e+03");
    EXPECT_EQ(AsString(2.5f, true), "2.500000");
    EXPECT_EQ(AsString(-1e-300, false), "-1.000000e-300");
    const std::string huge = AsString(1e300, true);
    // 10^300 has 301 digits before the point; the point and six decimals add 7. The middle digits
    // are not compared, since the nearest double is not exactly 10^300.
    EXPECT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(huge.substr(0, 2), "10");
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
    EXPECT_EQ(AsString(kInf, true), "inf");
}

TEST(AsString, WritesIntegersInABase)
{
    EXPECT_EQ(AsString(-255, 10), "-255");
    EXPECT_EQ(AsString(255, 16), "FF");
    EXPECT_EQ(AsString(5, 2), "101");
    // Base 26 writes letters alone, with A as 0, so 27 = 1 * 26 + 1 is "BB". Base 16 uses the
    // usual digits, then A to F.
    EXPECT_EQ(AsString(0, 26), "A");
    EXPECT_EQ(AsString(27, 26), "BB");
    EXPECT_EQ(AsString(0, 10), "0");
    // Bases 1, 27 and 0 are refused with an empty string.
    EXPECT_EQ(AsString(5, 1), "");
    EXPECT_EQ(AsString(5, 27), "");
    // The magnitude 2^31 does not fit an int, so simply negating the value would overflow.
    EXPECT_EQ(AsString(INT_MIN, 10), "-2147483648");
    // Other bases also write a minus and the magnitude, not the two's complement bits, which would
    // be "80000000" without the sign.
    EXPECT_EQ(AsString(INT_MIN, 16), "-80000000");
    EXPECT_EQ(AsString(LONG_MIN), "-9223372036854775808");
    EXPECT_EQ(AsString(LONG_MAX), "9223372036854775807");
    EXPECT_EQ(AsString(4294967295u), "4294967295");
    EXPECT_EQ(AsString(ULONG_MAX, 16), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(AsString(ULONG_MAX, 0), "");
    EXPECT_EQ(AsString(-12L, 26), "-M");
}

TEST(CombinedString, JoinsAndSplitsPairs)
{
    EXPECT_EQ(AsCombinedString(1234567890L, 1), "1234567890-1");
    EXPECT_EQ(AsCombinedString(12345, 0), "12345-0");
    // Negative numbers can be joined, but such a text does not read back: "-12-3" below gives 0
    // and 0.
    EXPECT_EQ(AsCombinedString(-4, -5), "-4--5");

    struct Case {
        std::string text;
        long first;
        long second;
    };
    // A pair needs exactly one dash. With none, or with two as in "1-2-3", both numbers are 0; an
    // empty second part reads as 0 and leaves the first intact.
    const Case cases[] = {
        {"12-3", 12, 3}, {"12-", 12, 0}, {"12", 0, 0},    {"-12-3", 0, 0},
        {"", 0, 0},      {"a-b", 0, 0},  {"1-2-3", 0, 0}, {"9876543210-7", 9876543210L, 7},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so a 0 shows that the second number was written even for a
        // malformed text.
        int second = 99;
        // The type of `second` picks the overload. The int one keeps the low 32 bits of the first
        // number: 9876543210 becomes 1286608618.
        EXPECT_EQ(FromCombinedString(c.text, second), static_cast<int>(c.first)) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
        long longSecond = 99;
        EXPECT_EQ(FromCombinedString(c.text, longSecond), c.first) << c.text;
        EXPECT_EQ(longSecond, c.second) << c.text;
    }
}

TEST(StringToBaseInteger, ReadsDigitsWithoutChecking)
{
    struct Case {
        std::string text;
        int base;
        int expected;
    };
    // Digits are not checked against the base: "G" is 16 even in base 16. In base 26 the letters
    // start at A = 0, so "BA" is 1 * 26 + 0. A character below '0' counts negative: '-' is 45 - 48
    // = -3, so "-1" gives -3 * 10 + 1 = -29. "FFFFFFFF" is 2^32 - 1, which as an int is -1.
    const Case cases[] = {
        {"ff", 16, 255},
        {"FF", 16, 255},
        {"BA", 26, 26},
        {"", 16, 0},
        {"101", 2, 5},
        {"255", 10, 255},
        {"2F", 16, 47},
        {"A", 26, 0},
        {"12", 8, 10},
        {"G", 16, 16},
        {"FFFFFFFF", 16, -1},
        {"100000000", 16, 0},  // wraps modulo 2^32
        {"-1", 10, static_cast<int>(static_cast<unsigned>('-' - '0') * 10u + 1u)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringToBaseInteger(c.text, c.base), c.expected) << c.text << " base " << c.base;
    // Any base and any bytes are total.
    EXPECT_EQ(stringToBaseInteger("\xFF\x80zz", 0), stringToBaseInteger("\xFF\x80zz", 0));
    // No value is expected: a hundred digits in a negative base wrap many times, and the call only
    // has to return.
    stringToBaseInteger(std::string(100, '9'), -7);
}

TEST(XmlPrettyPrint, IndentsOpeningTags)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // An opening tag goes on a new line with one tab per open level: in the second case a has
    // none, b one and c two. Closing tags stay on their line and reduce the depth, and a comment
    // neither breaks the line nor adds a level. A '<' at the very end of the text is treated as an
    // opening tag.
    const Case cases[] = {
        {"<a><b>x</b></a>", "\n<a>\n\t<b>x</b></a>"},
        {"<a><b><c/></b></a>", "\n<a>\n\t<b>\n\t\t<c/></b></a>"},
        {"<!-- c --><a/>", "<!-- c -->\n<a/>"},
        {"</a></b><c>", "</a></b>\n<c>"},  // depth below zero: no tabs
        {"text<", "text\n<"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmlPretyPrint(c.text), c.expected) << c.text;
}

}  // namespace
