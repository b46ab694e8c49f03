#pragma once
// Money and decimal texts for the browser's XML replies and HTML reports,
// two-place rounding, and bytes <-> hexadecimal digits. No shared state:
// callable from any thread. NaN and infinities are written as the zero text
// of each writer.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

// At most two decimals, rounded half up on hundredths: zero gives " " with
// `blankZero`, else "0.00" with `twoPlaces`, else "0". `twoPlaces` keeps
// exactly two decimals, otherwise trailing zeros go. Magnitudes from
// `wholeFrom` up (-1: no threshold) are written as rounded whole numbers.
std::string AsDecimal(double value, bool twoPlaces, long wholeFrom, bool blankZero);
// AsDecimal's text appended to `out`: no temporary, no locale.
void AppendDecimal(std::string& out, double value, bool twoPlaces, long wholeFrom, bool blankZero);

// The money text of the XML replies: currency and number inside one CDATA
// section, "," grouping and two decimals on request. A negative `width`
// writes magnitudes from 1000 up as bare whole numbers and adds the currency
// only to texts shorter than -width; width 0 never adds it. Zero (or, without
// decimals, anything below one unit) gives " ".
std::string AsMoney(double value, std::string currency, int width, bool grouping, bool decimals);
// AsMoney's text appended to `out`: no temporary, no locale.
void AppendMoney(std::string& out, double value, std::string_view currency, int width,
                 bool grouping, bool decimals);
// The same for HTML: no CDATA, no whole-number rule; the currency is added
// to texts shorter than `width` read as unsigned (negative: always, 0: never).
std::string AsHTMLMoney(double value, std::string currency, int width, bool grouping,
                        bool decimals);

// The decimal digits of an integer (std::to_string's text) appended to
// `out`, without a temporary.
template <typename Integer>
void AppendInteger(std::string& out, Integer value)
{
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// printf "%.2f" read back: the library's rounding of the stored value.
double AsTwoPlaceDecimal(double value);

// Two upper-case digits per byte for the first `count` bytes, at most 100.
std::string AsHexString(const void* data, int count);
// Two upper-case digits per byte of the text.
std::string pelkToHex(const std::string& text);
// 0..15 for a hexadecimal digit (either case), 255 otherwise.
uint8_t HexToNibble(char c);
// The upper-case digit of the low four bits of `value`.
char NibbleToHex(unsigned value);
// 0..15 for a hexadecimal digit (either case), 0 otherwise.
int pelkAsNibble(int c);
// The bytes of successive digit pairs of the first `length` characters
// (0: the whole text); a last odd digit is ignored, non-digits count as 0.
std::string pelkFromHex(const char* text, int length);
// The whole text as a hexadecimal number modulo 2^32; a non-digit adds 255.
int AsIntFromHex(const std::string& text);
// Writes the bytes of successive digit pairs, at most `capacity`; a missing
// or non-digit character counts as 255.
void AsBinary(const std::string& text, void* buffer, int capacity);
