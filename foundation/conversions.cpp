/*
 * Turns texts, characters, numbers and booleans into one another through overload families that
 * funnel into a few private helpers. Integer texts end in readLong, decimal texts in readDouble,
 * boolean words in readBool, and floating-point values bound for an integer type pass a
 * range-checked step first. In the other direction integers go through digits and floating-point
 * values through printfDouble. The helpers keep no state, so the calls need no order.
 */
#include "foundation/conversions.h"

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/text.h"

namespace {

// The atoi/atol/atof readings, built on strtol/strtod so that overflow is
// defined (strtol saturates; the int reading keeps its low 32 bits).
long readLong(const char* text) { return text == nullptr ? 0 : std::strtol(text, nullptr, 10); }

// Narrowing comes after strtol's saturation: "4294967297" gives 1, and a text beyond the range of
// long saturates to 9223372036854775807, whose low 32 bits read as -1.
int readInt(const char* text) { return static_cast<int>(readLong(text)); }

// The blanks strtod itself skips in the C locale: space and the codes from tab to carriage return.
bool isCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ReadShortDecimal's number unless an exponent follows it.
bool readShortDecimal(const char* p, const char* end, double& out)
{
    bool point = false;
    const char* stop = ReadShortDecimal(p, end, out, point);
    // On "1e3" the short reader stops at the 'e' with 1 in `out`; refusing it here sends the text
    // to from_chars, which reads 1000.
    return stop && !(stop < end && (*stop == 'e' || *stop == 'E'));
}

// strtod's reading, with the common plain decimal form read by from_chars
// (correctly rounded like strtod, and much faster); hexadecimal, "inf",
// "nan", junk and out-of-range values go to strtod itself.
double readDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    const char* start = text;
    while (isCBlank(*start))
        ++start;
    const bool negative = *start == '-';
    // The sign is taken off by hand because from_chars accepts no '+'; it is put back on the
    // magnitude, so "-0" still gives negative zero.
    const char* number = start + ((*start == '-' || *start == '+') ? 1 : 0);
    const bool decimal = (*number >= '0' && *number <= '9') || *number == '.';
    // from_chars would read "0x10" as 0 and stop at the 'x', where strtod reads 16, so hexadecimal
    // must not enter the fast path.
    const bool hex = number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    if (decimal && !hex) {
        double magnitude = 0.0;
        // Trailing text does not matter, as with strtod: "3.5kg" gives 3.5. A number out of range
        // fails here and falls through to strtod, which gives infinity or a value at or near zero.
        if (ReadPlainDecimal(number, number + std::strlen(number), magnitude))
            return negative ? -magnitude : magnitude;
    }
    return std::strtod(text, nullptr);
}

bool readBool(const char* text)
{
    // A string_view must not be built from a null pointer, so this test comes first.
    if (text == nullptr)
        return false;
    const std::string_view word(text);
    return IsEqualIgnoreCase(word, "true") || IsEqualIgnoreCase(word, "yes") || word == "1";
}

const char* chars(const unsigned char* text) { return reinterpret_cast<const char*>(text); }

// Truncating float-to-integer steps; NaN and values the step cannot hold give 0.
int int32Step(double value)
{
    // The bounds are open and one beyond the int range because the cast truncates: -2147483648.5
    // still fits as -2147483648. NaN fails both comparisons and so gives 0.
    return (value > -2147483649.0 && value < 2147483648.0) ? static_cast<int>(value) : 0;
}

long int64Step(double value)
{
    // 2^63 is exact as a double but one too large for long, hence the strict upper bound; -2^63
    // itself fits and is let in.
    return (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
               ? static_cast<long>(value)
               : 0;
}

unsigned long uint64Step(double value)
{
    // Values between -1 and 0 truncate to 0, so they pass; from -1 down the result is 0 by the
    // range test, not a wrapped number.
    return (value > -1.0 && value < 18446744073709551616.0) ? static_cast<unsigned long>(value) : 0;
}

// Takes the sign apart from the magnitude so that signed and unsigned callers share it. Base 10 is
// written here, the other accepted bases by digitsInBase.
std::string digits(unsigned long magnitude, bool negative, int base)
{
    if (base < 2 || base > 26)
        return {};
    if (base != 10)
        return pelk_detail::digitsInBase(magnitude, negative, base);
    // The longest result is a sign and 20 digits, 21 characters; to_chars adds no terminator, so
    // the string is cut at the pointer it returns.
    char text[24];
    char* at = text;
    if (negative)
        *at++ = '-';
    at = std::to_chars(at, text + sizeof text, magnitude).ptr;
    return std::string(text, at);
}

// The magnitude in unsigned arithmetic holds the most negative value too.
std::string signedDigits(long value, int base)
{
    const bool negative = value < 0;
    const auto bits = static_cast<unsigned long>(value);
    // Unsigned subtraction undoes the wrap: -5 is held as 2^64 - 5, and 0 minus that is 5 modulo
    // 2^64.
    return digits(negative ? 0UL - bits : bits, negative, base);
}

std::string printfDouble(double value, bool fixed)
{
    const char* format = fixed ? "%f" : "%e";
    char buffer[64];
    // snprintf returns the length the whole text needs even when it cuts it short. "%f" of the
    // largest double takes 316 characters, so the second pass into a string of the right size is
    // really used.
    const int needed = std::snprintf(buffer, sizeof buffer, format, value);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(needed));
    // One extra place for the terminator snprintf writes; the resize below takes it off again.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<size_t>(needed));
    return text;
}

// Reads "first-second": exactly two pieces at "-", else 0 and 0.
template <typename Number, typename Read>
Number readCombined(const std::string& text, Number& second, Read read)
{
    const std::vector<std::string> pieces = SplitString(text, "-");
    if (pieces.size() != 2) {
        second = 0;
        return 0;
    }
    second = read(pieces[1].c_str());
    return read(pieces[0].c_str());
}

}  // namespace

bool ReadPlainDecimal(const char* begin, const char* end, double& out)
{
    // The short reader takes up to 15 digits without an exponent; from_chars takes longer numbers
    // and exponents. Use `out` only on true: "1e999" fails after the short reader has already put
    // 1 there.
    return readShortDecimal(begin, end, out) || std::from_chars(begin, end, out).ec == std::errc();
}

// --- int ---
int AsInt(const char* text) { return readInt(text); }
int AsInt(const unsigned char* text) { return readInt(chars(text)); }
int AsInt(std::string text) { return readInt(text.c_str()); }
// The character '7' gives 55, whereas the text "7" gives 7.
int AsInt(char c) { return c; }
int AsInt(unsigned char c) { return c; }
int AsInt(int value) { return value; }
// Keeps the low 32 bits: 4294967301 gives 5. The floating-point overloads give 0 for a value
// outside the int range instead.
int AsInt(long value) { return static_cast<int>(value); }
int AsInt(unsigned int value) { return static_cast<int>(value); }
int AsInt(unsigned long value) { return static_cast<int>(value); }
int AsInt(float value) { return int32Step(value); }
int AsInt(double value) { return int32Step(value); }
int AsInt(bool value) { return value ? 1 : 0; }

// --- unsigned int ---
unsigned int AsUnsignedInt(const char* text) { return static_cast<unsigned int>(readInt(text)); }
unsigned int AsUnsignedInt(const unsigned char* text) { return AsUnsignedInt(chars(text)); }
unsigned int AsUnsignedInt(const std::string& text) { return AsUnsignedInt(text.c_str()); }
// Where plain char is signed, a char of -1 gives 4294967295, while the unsigned char overload
// gives 255 for the same byte.
unsigned int AsUnsignedInt(char c) { return static_cast<unsigned int>(static_cast<int>(c)); }
unsigned int AsUnsignedInt(unsigned char c) { return c; }
unsigned int AsUnsignedInt(int value) { return static_cast<unsigned int>(value); }
unsigned int AsUnsignedInt(long value) { return static_cast<unsigned int>(value); }
unsigned int AsUnsignedInt(unsigned int value) { return value; }
unsigned int AsUnsignedInt(unsigned long value) { return static_cast<unsigned int>(value); }
// Goes through the 64-bit step and then keeps the low 32 bits, so -1.0 gives 4294967295 and
// 4294967296.0 gives 0; only values outside the long range are turned to 0 by the step.
unsigned int AsUnsignedInt(float value) { return static_cast<unsigned int>(int64Step(value)); }
unsigned int AsUnsignedInt(double value) { return static_cast<unsigned int>(int64Step(value)); }
unsigned int AsUnsignedInt(bool value) { return value ? 1U : 0U; }

// --- long ---
long AsLong(const char* text) { return readLong(text); }
long AsLong(const unsigned char* text) { return readLong(chars(text)); }
long AsLong(const std::string& text) { return readLong(text.c_str()); }
long AsLong(char c) { return c; }
long AsLong(unsigned char c) { return c; }
long AsLong(int value) { return value; }
long AsLong(long value) { return value; }
long AsLong(unsigned int value) { return value; }
long AsLong(unsigned long value) { return static_cast<long>(value); }
long AsLong(float value) { return int64Step(value); }
long AsLong(double value) { return int64Step(value); }
long AsLong(bool value) { return value ? 1L : 0L; }

// --- unsigned long ---
unsigned long AsUnsignedLong(const char* text)
{
    // Inherits strtol's signed range: "-1" wraps to 18446744073709551615, and larger positive
    // texts stop at 9223372036854775807.
    return static_cast<unsigned long>(readLong(text));
}
unsigned long AsUnsignedLong(const unsigned char* text) { return AsUnsignedLong(chars(text)); }
unsigned long AsUnsignedLong(const std::string& text) { return AsUnsignedLong(text.c_str()); }
unsigned long AsUnsignedLong(char c) { return static_cast<unsigned long>(static_cast<long>(c)); }
unsigned long AsUnsignedLong(unsigned char c) { return c; }
unsigned long AsUnsignedLong(int value)
{
    return static_cast<unsigned long>(static_cast<long>(value));
}
unsigned long AsUnsignedLong(long value) { return static_cast<unsigned long>(value); }
unsigned long AsUnsignedLong(unsigned int value) { return value; }
unsigned long AsUnsignedLong(unsigned long value) { return value; }
// Unlike the integer overloads, which wrap negatives, -1.0 gives 0 here.
unsigned long AsUnsignedLong(float value) { return uint64Step(value); }
unsigned long AsUnsignedLong(double value) { return uint64Step(value); }
unsigned long AsUnsignedLong(bool value) { return value ? 1UL : 0UL; }

// --- float ---
float AsFloat(const char* text) { return static_cast<float>(readDouble(text)); }
float AsFloat(const unsigned char* text) { return AsFloat(chars(text)); }
float AsFloat(const std::string& text) { return AsFloat(text.c_str()); }
float AsFloat(char c) { return c; }
float AsFloat(unsigned char c) { return c; }
float AsFloat(int value) { return static_cast<float>(value); }
float AsFloat(long value) { return static_cast<float>(value); }
float AsFloat(unsigned int value) { return static_cast<float>(value); }
float AsFloat(unsigned long value) { return static_cast<float>(value); }
float AsFloat(float value) { return value; }
float AsFloat(double value) { return static_cast<float>(value); }
float AsFloat(bool value) { return value ? 1.0F : 0.0F; }

// --- double ---
double AsDouble(const char* text) { return readDouble(text); }
double AsDouble(const unsigned char* text) { return readDouble(chars(text)); }
double AsDouble(const std::string& text) { return readDouble(text.c_str()); }
double AsDouble(char c) { return c; }
double AsDouble(unsigned char c) { return c; }
double AsDouble(int value) { return value; }
double AsDouble(long value) { return static_cast<double>(value); }
double AsDouble(unsigned int value) { return value; }
double AsDouble(unsigned long value) { return static_cast<double>(value); }
double AsDouble(float value) { return value; }
double AsDouble(double value) { return value; }
double AsDouble(bool value) { return value ? 1.0 : 0.0; }

// --- bool ---
bool AsBool(const char* text) { return readBool(text); }
bool AsBool(const unsigned char* text) { return readBool(chars(text)); }
bool AsBool(std::string text) { return readBool(text.c_str()); }
// Judges the character alone, so 'f' and 'n' are true although the texts "f" and "n" are false.
bool AsBool(char c) { return c != '0' && c != '\0'; }
bool AsBool(unsigned char c) { return AsBool(static_cast<char>(c)); }
bool AsBool(int value) { return value != 0; }
bool AsBool(long value) { return value != 0; }
bool AsBool(unsigned int value) { return value != 0; }
bool AsBool(unsigned long value) { return value != 0; }
bool AsBool(float value) { return value != 0.0F; }
// Negative zero compares equal to zero and so is false.
bool AsBool(double value) { return value != 0.0; }
bool AsBool(bool value) { return value; }

// --- texts ---
std::string AsString(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}
std::string AsString(const unsigned char* text) { return AsString(chars(text)); }
std::string AsString(std::string text) { return text; }
std::string AsString(char c) { return std::string(1, c); }
std::string AsString(unsigned char c) { return std::string(1, static_cast<char>(c)); }
std::string AsString(bool value) { return value ? "1" : "0"; }
std::string AsTrueFalseString(bool value) { return value ? "true" : "false"; }
// 1.5 gives "1.500000" when fixed and "1.500000e+00" otherwise.
std::string AsString(double value, bool fixed) { return printfDouble(value, fixed); }
std::string AsString(float value, bool fixed) { return printfDouble(value, fixed); }
std::string AsString(int value, int base) { return signedDigits(value, base); }
std::string AsString(long value, int base) { return signedDigits(value, base); }
std::string AsString(long long value, int base) { return signedDigits(value, base); }
std::string AsString(unsigned int value, int base) { return digits(value, false, base); }
std::string AsString(unsigned long value, int base) { return digits(value, false, base); }

std::string AsCombinedString(int first, int second)
{
    return AsString(first) + "-" + AsString(second);
}

std::string AsCombinedString(long first, int second)
{
    return AsString(first) + "-" + AsString(second);
}

int FromCombinedString(const std::string& text, int& second)
{
    // AsInt is overloaded and cannot be passed by name to the template, so the lambda picks the
    // const char* form. "12345-0" returns 12345 with 0 in `second`.
    return readCombined(text, second, [](const char* piece) { return AsInt(piece); });
}

long FromCombinedString(const std::string& text, long& second)
{
    return readCombined(text, second, [](const char* piece) { return AsLong(piece); });
}

int stringToBaseInteger(std::string text, int base)
{
    // Unsigned sums make overflow wrap modulo 2^32 instead of being undefined; the cast at the end
    // reads the result as signed, so "FFFFFFFF" in base 16 gives -1.
    uint32_t result = 0;
    uint32_t weight = 1;
    // Works from the last character, whose weight is 1: "FF" in base 16 is 15 + 15 * 16 = 255, and
    // "BC" in base 26 is 2 + 1 * 26 = 28, since 'A' counts as 0. An empty text gives 0.
    for (auto at = text.rbegin(); at != text.rend(); ++at) {
        const int code = ToUpper(*at);
        int digit;
        if (base == 16)
            digit = code <= '9' ? code - '0' : code - 'A' + 10;
        else if (base == 26)
            digit = code - 'A';
        else
            digit = code - '0';
        result += static_cast<uint32_t>(digit) * weight;
        weight *= static_cast<uint32_t>(base);
    }
    return static_cast<int>(result);
}

// Copies every character and only adds breaks before opening tags; closing tags lower the depth
// and stay on their line. "<a><b>x</b></a>" becomes a line feed, "<a>", a line feed, a tab and
// "<b>x</b></a>".
std::string xmlPretyPrint(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Comments and CDATA sections start with "<!" and have no closing tag to match, so they
        // leave the depth alone.
        if (text[i] == '<' && next != '!') {
            if (next == '/') {
                --depth;
            } else {
                out += '\n';
                // Surplus closing tags can take the depth below 0, which the cast to size_t would
                // turn into a huge count.
                if (depth > 0)
                    out.append(static_cast<size_t>(depth), '\t');
                ++depth;
            }
        }
        out += text[i];
    }
    return out;
}
