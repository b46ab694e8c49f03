#include "foundation/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/conversions.h"

namespace {

constexpr const char* kBlank = " ";

std::string printfText(const char* format, double value)
{
    char buffer[400];  // "%.2f" of the largest double needs 313 bytes
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Digits of a non-negative integral double; exact for every such double.
std::string wholeDigits(double integral)
{
    if (integral < 9007199254740992.0)  // 2^53: exact as an integer
        return AsString(static_cast<long>(integral));
    return printfText("%.0f", integral);
}

// "-" + text, written out: GCC 12 warns falsely about operator+ here.
std::string negated(const std::string& text)
{
    std::string signedText;
    signedText.reserve(text.size() + 1);
    signedText += '-';
    signedText += text;
    return signedText;
}

// A leading "-" taken off `text`; true when there was one.
bool takeSign(std::string& text)
{
    if (text.empty() || text[0] != '-')
        return false;
    text.erase(0, 1);
    return true;
}

void groupThousands(std::string& text)
{
    const size_t firstDigit = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    for (size_t at = end; at > firstDigit + 3; at -= 3)
        text.insert(at - 3, 1, ',');
}

// The number of both money texts, before the currency (steps 2 to 4).
bool moneyNumber(double value, bool grouping, bool decimals, std::string& text)
{
    if (!std::isfinite(value))
        return false;
    if (decimals) {
        if (value == 0.0)
            return false;
        text = value > 0.0 ? AsDecimal(value, true, -1, false)
                           : negated(AsDecimal(-value, true, -1, false));
    } else {
        const double whole = std::trunc(value);
        if (whole == 0.0)
            return false;
        text = whole < 0.0 ? negated(wholeDigits(-whole)) : wholeDigits(whole);
    }
    if (grouping)
        groupThousands(text);
    return true;
}

}  // namespace

std::string AsDecimal(double value, bool twoPlaces, long wholeFrom, bool blankZero)
{
    if (value == 0.0 || !std::isfinite(value))
        return blankZero ? kBlank : (twoPlaces ? "0.00" : "0");
    const bool negative = value < 0.0;
    const double magnitude = std::fabs(value);

    const double hundredths = std::floor(100.0 * magnitude + 0.5);
    std::string whole;
    long cents = 0;
    if (hundredths < 9.0e18) {
        const auto n = static_cast<long>(hundredths);
        whole = AsString(n / 100);
        cents = n % 100;
    } else {
        whole = wholeDigits(std::floor(magnitude));  // hundredths are beyond precision here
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

    std::string text;
    text.reserve(whole.size() + 4);
    if (negative)
        text += '-';
    text += whole;
    if (cents > 0 || twoPlaces) {
        text += '.';
        if (leadingZero)
            text += '0';
        text += AsString(cents);
    }
    return text;
}

std::string AsMoney(double value, std::string currency, int width, bool grouping, bool decimals)
{
    if (width < 0 && (value >= 1000.0 || value <= -1000.0) && std::isfinite(value))
        return AsDecimal(value, true, 999, false);
    std::string text;
    if (!moneyNumber(value, grouping, decimals, text))
        return kBlank;
    const bool addCurrency =
        width > 0 || (width < 0 && static_cast<long>(text.size()) < -static_cast<long>(width));
    if (!addCurrency)
        return text;
    const bool negative = takeSign(text);
    return "<![CDATA[" + std::string(negative ? "-" : "") + currency + text + "]]>";
}

std::string AsHTMLMoney(double value, std::string currency, int width, bool grouping, bool decimals)
{
    std::string text;
    if (!moneyNumber(value, grouping, decimals, text))
        return kBlank;
    if (text.size() >= static_cast<unsigned int>(width))
        return text;
    const bool negative = takeSign(text);
    return std::string(negative ? "-" : "") + currency + text;
}

double AsTwoPlaceDecimal(double value)
{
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
