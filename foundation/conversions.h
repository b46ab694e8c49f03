#pragma once
// Conversions between texts, characters, integers, floating-point numbers
// and booleans. They never fail and never throw: text without a number reads
// as 0 (as atoi/atol/atof read it), anything but "true", "yes" or "1" reads
// as false, a null text as 0, false or "", and a base outside 2..26 gives "".
// A double that a conversion step cannot hold (NaN, out of range) gives 0.
// No state: callable from any thread. Relies on the C locale.
//
// The tree's one reader of each kind of number text: integers through AsInt
// and AsLong (strtol's reading, overflow defined: never std::atoi, whose
// overflow is undefined), decimals through AsDouble(const char*) (strtod's
// reading, with a fast path for the plain decimals of exchange replies).
#include <cstdint>
#include <string>

int AsInt(const char* text);
int AsInt(const unsigned char* text);
int AsInt(std::string text);
int AsInt(char c);  // the character's code, not a digit
int AsInt(unsigned char c);
int AsInt(int value);
int AsInt(long value);
int AsInt(unsigned int value);
int AsInt(unsigned long value);
int AsInt(float value);
int AsInt(double value);
int AsInt(bool value);

unsigned int AsUnsignedInt(const char* text);
unsigned int AsUnsignedInt(const unsigned char* text);
unsigned int AsUnsignedInt(const std::string& text);
unsigned int AsUnsignedInt(char c);
unsigned int AsUnsignedInt(unsigned char c);
unsigned int AsUnsignedInt(int value);
unsigned int AsUnsignedInt(long value);
unsigned int AsUnsignedInt(unsigned int value);
unsigned int AsUnsignedInt(unsigned long value);
unsigned int AsUnsignedInt(float value);
unsigned int AsUnsignedInt(double value);
unsigned int AsUnsignedInt(bool value);

long AsLong(const char* text);
long AsLong(const unsigned char* text);
long AsLong(const std::string& text);
long AsLong(char c);
long AsLong(unsigned char c);
long AsLong(int value);
long AsLong(long value);
long AsLong(unsigned int value);
long AsLong(unsigned long value);
long AsLong(float value);
long AsLong(double value);
long AsLong(bool value);

unsigned long AsUnsignedLong(const char* text);
unsigned long AsUnsignedLong(const unsigned char* text);
unsigned long AsUnsignedLong(const std::string& text);
unsigned long AsUnsignedLong(char c);
unsigned long AsUnsignedLong(unsigned char c);
unsigned long AsUnsignedLong(int value);
unsigned long AsUnsignedLong(long value);
unsigned long AsUnsignedLong(unsigned int value);
unsigned long AsUnsignedLong(unsigned long value);
unsigned long AsUnsignedLong(float value);
unsigned long AsUnsignedLong(double value);
unsigned long AsUnsignedLong(bool value);

float AsFloat(const char* text);
float AsFloat(const unsigned char* text);
float AsFloat(const std::string& text);
float AsFloat(char c);
float AsFloat(unsigned char c);
float AsFloat(int value);
float AsFloat(long value);
float AsFloat(unsigned int value);
float AsFloat(unsigned long value);
float AsFloat(float value);
float AsFloat(double value);
float AsFloat(bool value);

double AsDouble(const char* text);
// The one fast reader of a plain decimal magnitude ("12", "3.5", "1e3": no
// sign, no blanks) at the start of [begin, end), rounded as strtod rounds
// it; false when no such number starts there.
bool ReadPlainDecimal(const char* begin, const char* end, double& out);
// ReadPlainDecimal's common case, inline for a parser that meets the
// number anyway: digits with an optional fraction ("12", "3.5", "1.", ".5")
// of 1 to 15 digits in all make an exact integer below 2^53 and the power of
// ten is exact, so one division rounds exactly as strtod does. Reads the
// longest such prefix of [p, end) and returns where it stopped, `point` set
// when it read a '.'; null when there are no digits or more than 15. What
// follows is not looked at: before an exponent the value is not the
// number's.
inline const char* ReadShortDecimal(const char* p, const char* end, double& out, bool& point)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    uint64_t digits = 0;
    int count = 0;
    for (; p < end && digit(*p); ++p, ++count)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    int fraction = 0;
    point = p < end && *p == '.';
    if (point)
        for (++p; p < end && digit(*p); ++p, ++fraction)
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    count += fraction;
    if (count == 0 || count > 15)
        return nullptr;
    out = fraction ? static_cast<double>(digits) / powers[fraction] : static_cast<double>(digits);
    return p;
}
double AsDouble(const unsigned char* text);
double AsDouble(const std::string& text);
double AsDouble(char c);
double AsDouble(unsigned char c);
double AsDouble(int value);
double AsDouble(long value);
double AsDouble(unsigned int value);
double AsDouble(unsigned long value);
double AsDouble(float value);
double AsDouble(double value);
double AsDouble(bool value);

bool AsBool(const char* text);  // "true", "yes" or "1", any case, untrimmed
bool AsBool(const unsigned char* text);
bool AsBool(std::string text);
bool AsBool(char c);  // false for '0' and NUL only
bool AsBool(unsigned char c);
bool AsBool(int value);
bool AsBool(long value);
bool AsBool(unsigned int value);
bool AsBool(unsigned long value);
bool AsBool(float value);  // NaN is true
bool AsBool(double value);
bool AsBool(bool value);

std::string AsString(const char* text);
std::string AsString(const unsigned char* text);
std::string AsString(std::string text);
std::string AsString(char c);  // one character, NUL included
std::string AsString(unsigned char c);
std::string AsString(bool value);  // "1" or "0"
std::string AsTrueFalseString(bool value);
// printf "%f" when `fixed`, else "%e".
std::string AsString(double value, bool fixed);
std::string AsString(float value, bool fixed);
// Digits in base 2..26 (base 16 "0-9A-F", base 26 "A".."Z"); negative values
// get a minus sign; "" for another base.
std::string AsString(int value, int base = 10);
std::string AsString(long value, int base = 10);
std::string AsString(long long value, int base = 10);  // exchange ids
std::string AsString(unsigned int value, int base = 10);
std::string AsString(unsigned long value, int base = 10);

// "first-second" in decimal, e.g. the runner key "12345-0".
std::string AsCombinedString(int first, int second);
std::string AsCombinedString(long first, int second);
// Reads "first-second" back: exactly two pieces at "-", else 0 and 0.
int FromCombinedString(const std::string& text, int& second);
long FromCombinedString(const std::string& text, long& second);

// Reads a digit text in base <= 10, 16 or 26, modulo 2^32; nothing is rejected.
int stringToBaseInteger(std::string text, int base);

// Puts a line feed and tab indentation before each opening tag.
std::string xmlPretyPrint(const std::string& text);
