#include "foundation/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kBlank = " ";
constexpr std::string_view kOpenCData = "<![CDATA[";
constexpr std::string_view kCloseCData = "]]>";

std::string printfText(const char* format, double value)
{
    char buffer[400];  // "%.2f" of the largest double needs 313 bytes
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The digits of a non-negative integral double at `at`; exact for every
// such double, as "%.0f" writes them. Returns the end.
char* wholeDigits(char* at, char* end, double integral)
{
    if (integral < 9007199254740992.0)  // 2^53: exact as an integer
        return std::to_chars(at, end, static_cast<unsigned long long>(integral)).ptr;
    return std::to_chars(at, end, integral, std::chars_format::fixed, 0).ptr;
}

// AsDecimal's text of a finite, non-zero value at `at`; returns the end.
// The buffer holds the longest (a sign and 309 digits of the largest double).
char* decimalChars(char* at, char* end, double value, bool twoPlaces, long wholeFrom)
{
    const double magnitude = std::fabs(value);
    if (value < 0.0)
        *at++ = '-';
    const double hundredths = std::floor(100.0 * magnitude + 0.5);
    long cents = 0;
    if (hundredths < 9.0e18) {
        const auto n = static_cast<long>(hundredths);
        at = std::to_chars(at, end, n / 100).ptr;
        cents = n % 100;
    } else {
        at = wholeDigits(at, end, std::floor(magnitude));  // hundredths are beyond precision
    }
    if (wholeFrom != -1 && magnitude >= static_cast<double>(wholeFrom)) {
        cents = 0;
        twoPlaces = false;
    }
    const bool leadingZero = cents < 10;
    if (!twoPlaces) {
        while (cents > 0 && cents % 10 == 0)
            cents /= 10;
    }
    if (cents > 0 || twoPlaces) {
        *at++ = '.';
        if (leadingZero)
            *at++ = '0';
        at = std::to_chars(at, end, cents).ptr;
    }
    return at;
}

// Room for any number text of this file, grouped: a sign, 309 digits, 102
// commas and three decimals.
constexpr size_t kNumberRoom = 440;

// The number of both money texts, before the currency, at `at` (room for
// kNumberRoom bytes); returns the end, null when the text is the blank.
char* moneyChars(char* at, double value, bool grouping, bool decimals)
{
    if (!std::isfinite(value))
        return nullptr;
    char plain[kNumberRoom];
    char* plainEnd = nullptr;
    if (decimals) {
        if (value == 0.0)
            return nullptr;
        plainEnd = decimalChars(plain, plain + sizeof plain, value, true, -1);
    } else {
        const double whole = std::trunc(value);
        if (whole == 0.0)
            return nullptr;
        char* digits = plain;
        if (whole < 0.0)
            *digits++ = '-';
        plainEnd = wholeDigits(digits, plain + sizeof plain, std::fabs(whole));
    }
    if (!grouping) {
        std::memcpy(at, plain, static_cast<size_t>(plainEnd - plain));
        return at + (plainEnd - plain);
    }
    const char* from = plain;
    if (*from == '-')
        *at++ = *from++;
    const char* point =
        static_cast<const char*>(std::memchr(from, '.', static_cast<size_t>(plainEnd - from)));
    const char* wholeEnd = point != nullptr ? point : plainEnd;
    long left = wholeEnd - from;
    while (from < wholeEnd) {
        *at++ = *from++;
        --left;
        if (left > 0 && left % 3 == 0)
            *at++ = ',';
    }
    std::memcpy(at, wholeEnd, static_cast<size_t>(plainEnd - wholeEnd));
    return at + (plainEnd - wholeEnd);
}

}  // namespace

void AppendDecimal(std::string& out, double value, bool twoPlaces, long wholeFrom, bool blankZero)
{
    if (value == 0.0 || !std::isfinite(value)) {
        out += blankZero ? kBlank : (twoPlaces ? "0.00" : "0");
        return;
    }
    char text[kNumberRoom];
    const char* end = decimalChars(text, text + sizeof text, value, twoPlaces, wholeFrom);
    out.append(text, static_cast<size_t>(end - text));
}

std::string AsDecimal(double value, bool twoPlaces, long wholeFrom, bool blankZero)
{
    std::string text;
    AppendDecimal(text, value, twoPlaces, wholeFrom, blankZero);
    return text;
}

void AppendMoney(std::string& out, double value, std::string_view currency, int width,
                 bool grouping, bool decimals)
{
    if (width < 0 && (value >= 1000.0 || value <= -1000.0) && std::isfinite(value)) {
        AppendDecimal(out, value, true, 999, false);
        return;
    }
    char text[kNumberRoom];
    const char* end = moneyChars(text, value, grouping, decimals);
    if (end == nullptr) {
        out += kBlank;
        return;
    }
    const auto length = static_cast<size_t>(end - text);
    const bool addCurrency =
        width > 0 || (width < 0 && static_cast<long>(length) < -static_cast<long>(width));
    if (!addCurrency) {
        out.append(text, length);
        return;
    }
    const bool negative = text[0] == '-';
    out += kOpenCData;
    if (negative)
        out += '-';
    out += currency;
    out.append(text + (negative ? 1 : 0), length - (negative ? 1 : 0));
    out += kCloseCData;
}

std::string AsMoney(double value, std::string currency, int width, bool grouping, bool decimals)
{
    std::string text;
    AppendMoney(text, value, currency, width, grouping, decimals);
    return text;
}

std::string AsHTMLMoney(double value, std::string currency, int width, bool grouping, bool decimals)
{
    char text[kNumberRoom];
    const char* end = moneyChars(text, value, grouping, decimals);
    if (end == nullptr)
        return kBlank;
    const auto length = static_cast<size_t>(end - text);
    if (length >= static_cast<unsigned int>(width))
        return std::string(text, length);
    const bool negative = text[0] == '-';
    std::string out = negative ? "-" : "";
    out += currency;
    out.append(text + (negative ? 1 : 0), length - (negative ? 1 : 0));
    return out;
}

double AsTwoPlaceDecimal(double value)
{
    // Away from a tie on the hundredth: below 1e12 the product is within
    // 2^-14 of the exact one, so it rounds to the same whole number of
    // hundredths as printf does, and that number over 100 is the double
    // nearest its text, as strtod reads it (both correctly rounded; the
    // signs of zero included). Near a tie the text route decides.
    const double hundredths = value * 100.0;
    if (std::fabs(hundredths) < 1e12) {
        const double whole = std::round(hundredths);
        if (std::fabs(hundredths - whole) < 0.499)
            return whole / 100.0;
    }
    if (!std::isfinite(value))
        return std::strtod(printfText("%.2f", value).c_str(), nullptr);
    // to_chars with a precision writes what printf does (the exact value,
    // rounded to nearest, ties to even) and from_chars reads as strtod
    // does, without the format parse or the locale.
    char buffer[400];  // "%.2f" of the largest double needs 313 bytes
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    double rounded = 0;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

std::string AsHexString(const void* data, int count)
{
    if (data == nullptr || count <= 0)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t n = count > 100 ? 100 : static_cast<size_t>(count);
    std::string text(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = NibbleToHex(bytes[i] >> 4);
        text[2 * i + 1] = NibbleToHex(bytes[i]);
    }
    return text;
}

std::string pelkToHex(const std::string& text)
{
    std::string digits(2 * text.size(), '0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        digits[2 * i] = NibbleToHex(byte >> 4);
        digits[2 * i + 1] = NibbleToHex(byte);
    }
    return digits;
}

char NibbleToHex(unsigned value) { return "0123456789ABCDEF"[value & 0x0F]; }

uint8_t HexToNibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    return 255;
}

int pelkAsNibble(int c)
{
    if (c < 0 || c > 127 || c == 0)
        return 0;
    const uint8_t nibble = HexToNibble(static_cast<char>(c));
    return nibble == 255 ? 0 : nibble;
}

std::string pelkFromHex(const char* text, int length)
{
    std::string bytes;
    if (text == nullptr)
        return bytes;
    long remaining = length == 0 ? static_cast<long>(std::strlen(text)) : length;
    for (const char* at = text; at[0] != '\0' && at[1] != '\0' && remaining >= 2; at += 2) {
        bytes += static_cast<char>(16 * pelkAsNibble(at[0]) + pelkAsNibble(at[1]));
        remaining -= 2;
    }
    return bytes;
}

int AsIntFromHex(const std::string& text)
{
    uint32_t value = 0;
    for (char c : text)
        value = value * 16U + HexToNibble(c);
    return static_cast<int>(value);
}

void AsBinary(const std::string& text, void* buffer, int capacity)
{
    if (buffer == nullptr)
        return;
    auto* out = static_cast<unsigned char*>(buffer);
    int written = 0;
    for (size_t at = 0; at < text.size() && written < capacity; at += 2) {
        const char low = at + 1 < text.size() ? text[at + 1] : '\0';
        out[written++] = static_cast<unsigned char>(16 * HexToNibble(text[at]) + HexToNibble(low));
    }
}
