/*
 * Formats instants as text and parses date texts back into instants. Formatting breaks a time_t
 * down with localFields or utcFields and hands the fields to printed. Parsing fills a tm from
 * fixed positions, or with HttpDateScanner for HTTP dates, and then utcInstant reads the fields as
 * UTC or mktime reads them as local time; which of the two is used decides what a text means. The
 * present moment comes from pelkClock throughout. A tm counts years from 1900 and months from 0,
 * hence the 1900 and 1 added or taken off.
 */
#include "foundation/timetext.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "foundation/clock.h"
#include "foundation/conversions.h"

namespace {

constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kFullMonths[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// The offset the last calculateUTCOffset found. Nothing reads it: the race
// and HTTP dates are read as UTC directly, which stays right across a
// daylight-saving change that a start-up offset would miss. Kept because the
// offset is part of this unit's state; atomic so a late recomputation is safe.
std::atomic<int32_t> gUTCOffsetSeconds{0};

constexpr time_t kSecondsPerDay = 86400;

// The attribute lets the compiler check the arguments against the format. Output longer than 159
// characters is cut.
__attribute__((format(printf, 1, 2))) std::string printed(const char* format, ...)
{
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Broken-down times; a failed conversion leaves all fields 0, so the name
// tables are always indexed in range.
tm localFields(time_t t)
{
    tm fields{};
    if (localtime_r(&t, &fields) == nullptr)
        fields = tm{};
    return fields;
}

tm utcFields(time_t t)
{
    tm fields{};
    if (gmtime_r(&t, &fields) == nullptr)
        fields = tm{};
    return fields;
}

// The clamp keeps the index inside the table whatever the field holds.
const char* shortDay(const tm& fields) { return kShortDays[std::clamp(fields.tm_wday, 0, 6)]; }

const char* shortMonth(const tm& fields) { return kShortMonths[std::clamp(fields.tm_mon, 0, 11)]; }

// In a wider type: a far instant's year would overflow int.
long long fullYear(const tm& fields) { return fields.tm_year + 1900LL; }

const char* fullMonth(const tm& fields) { return kFullMonths[std::clamp(fields.tm_mon, 0, 11)]; }

time_t nowPlus(int dayOffset, int hourOffset)
{
    // Days are added but hours are subtracted: nowPlus(1, 2) is 22 hours ahead. The casts come
    // before the products so that these are computed in time_t, not int.
    return pelkClock::now() + static_cast<time_t>(dayOffset) * kSecondsPerDay
           - static_cast<time_t>(hourOffset) * 3600;
}

// The characters [position, position + length) of text as a number read as
// atoi reads it; the part past the end of the text reads as empty.
int numberAt(std::string_view text, size_t position, size_t length)
{
    if (position + length <= text.size()) {
        // The usual all-digit field, read directly.
        int value = 0;
        size_t i = position;
        for (; i < position + length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + (text[i] - '0');
        if (i == position + length)
            return value;
    }
    // Reached when the field holds something other than digits or runs past the end of the text.
    // At most 7 bytes are copied into the zeroed buffer, so the piece is always terminated for
    // AsInt.
    char piece[8] = {};
    if (position < text.size())
        std::memcpy(piece, text.data() + position,
                    std::min({length, text.size() - position, sizeof piece - 1}));
    return AsInt(piece);
}

// A digit pair worth 10 x first + second, counted from '0' whatever the
// characters are; a pair cut short by the end of the text counts what is left.
int pairAt(std::string_view text, size_t position)
{
    // With no digit check, "1-" gives 10 + ('-' - '0') = 10 - 3 = 7, and a lone "6" gives 6.
    int value = 0;
    for (size_t i = position; i < position + 2 && i < text.size(); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Rounds down for a positive `b`, where plain division rounds toward zero: -1 / 12 is 0 with
// remainder -1, so the result is -1. Month -1 thus falls in the year before.
int64_t floorDivide(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The instant of UTC fields; fields out of their range carry over as with
// timegm (month 12 is January of the next year, day 0 the last of the month
// before). Days are counted in the proleptic Gregorian calendar from 1 March
// of year 0, whose 400-year eras are all 146097 days long.
time_t utcInstant(const tm& fields)
{
    const int64_t month = fields.tm_mon;
    const int64_t year = fields.tm_year + 1900LL + floorDivide(month, 12);
    // Starting the year in March puts the leap day last, so it shifts no month. January (0)
    // becomes 10, February 11 and March 0; the first two belong to the March year before.
    const int64_t monthFromMarch = (month - floorDivide(month, 12) * 12 + 10) % 12;  // March = 0
    const int64_t marchYear = year - (monthFromMarch >= 10 ? 1 : 0);
    const int64_t era = floorDivide(marchYear, 400);
    const int64_t yearOfEra = marchYear - era * 400;
    // The fraction gives the days before the month: 31 for April (1), 61 for May (2) and 92 for
    // June (3).
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + fields.tm_mday - 1;
    // The leap day of a 400th year is the last day of its era, so no term for it is needed here.
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the March year is 1969, era 4, year of era 369 and day of year 306. The day
    // of era is 134685 + 92 - 3 + 306 = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const int64_t days = era * 146097 + dayOfEra - 719468;  // 719468: 0000-03-01 to 1970-01-01
    // Hours, minutes and seconds are simply added, so hour 24 lands on the next day. The LL
    // factors keep the products out of int.
    return static_cast<time_t>(days * 86400 + fields.tm_hour * 3600LL + fields.tm_min * 60LL
                               + fields.tm_sec);
}

// 2020 becomes 120; a value up to 1900 is taken as already counted from 1900, so 99 stays 99 and
// means 1999.
int brokenDownYear(int year) { return year > 1900 ? year - 1900 : year; }

// The fields of "2020-11-06T08:49:37.000Z" at their fixed positions; a text
// shorter than 19 characters has no time of day.
tm isoFields(std::string_view text)
{
    tm fields{};
    fields.tm_year = brokenDownYear(numberAt(text, 0, 4));
    fields.tm_mon = numberAt(text, 5, 2) - 1;
    fields.tm_mday = numberAt(text, 8, 2);
    if (text.size() >= 19) {
        fields.tm_hour = numberAt(text, 11, 2);
        fields.tm_min = numberAt(text, 14, 2);
        fields.tm_sec = numberAt(text, 17, 2);
    }
    return fields;
}

// Exactly "dddd-dd-ddTdd:dd:dd" then any characters but line ends.
bool hasIsoShape(std::string_view text)
{
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < kShape.size())
        return false;
    // A 'd' in the shape accepts one digit and any other character only itself, so a space in
    // place of the 'T' fails at index 10.
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool ok =
            kShape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kShape[i];
        if (!ok)
            return false;
    }
    // A tail such as ".000Z" is accepted here, but no caller reads it.
    return text.find_first_of("\r\n", kShape.size()) == std::string_view::npos;
}

// A reader of the HTTP date form "%*[^,], %d %3s %d %d:%d:%d %*s" with the
// scanf rules: each directive either matches or ends the scan.
class HttpDateScanner {
public:
    // Keeps only a pointer into the text, which must be null-terminated and outlive the scanner.
    explicit HttpDateScanner(const char* text)
        : mAt(text)
    {
    }

    // At least one character that is not a comma.
    bool skipToComma()
    {
        // Stops on the comma without consuming it. With no comma it moves to the end of the text,
        // where the literal(',') that follows fails.
        const char* comma = std::strchr(mAt, ',');
        const char* end = comma != nullptr ? comma : mAt + std::strlen(mAt);
        if (end == mAt)
            return false;
        mAt = end;
        return true;
    }
    bool literal(char c)
    {
        if (*mAt != c)
            return false;
        ++mAt;
        return true;
    }
    // `out` is written only on a match, so a failed scan leaves the caller's default in place.
    bool number(int& out)
    {
        skipBlanks();
        const char* p = mAt;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        if (!isDigit(*p))
            return false;
        // Clamped far beyond any date, so later field arithmetic cannot overflow.
        constexpr long long kLimit = 1000000000;
        long long value = 0;
        // Clamping at each digit keeps the next product at 10000000009 at most, however long the
        // run of digits is.
        for (; isDigit(*p); ++p)
            value = std::min(value * 10 + (*p - '0'), kLimit);
        out = static_cast<int>(negative ? -value : value);
        mAt = p;
        return true;
    }
    // Takes three characters at most and leaves the rest unread: "November" gives "Nov", and a
    // number asked for next fails on the "e".
    bool word(char (&out)[4])
    {
        skipBlanks();
        size_t n = 0;
        while (n < 3 && *mAt != '\0' && !isBlank(*mAt))
            out[n++] = *mAt++;
        out[n] = '\0';
        return n > 0;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skipBlanks()
    {
        // The terminator is not a blank, so this loop stops at the end of the text.
        while (isBlank(*mAt))
            ++mAt;
    }

    const char* mAt;
};

}  // namespace

// Instant 0 gives "Thu 01 Jan 1970 00:00:00 GMT".
std::string StringGMT(time_t t)
{
    const tm f = utcFields(t);
    return printed("%s %02d %s %04lld %02d:%02d:%02d GMT", shortDay(f), f.tm_mday, shortMonth(f),
                   fullYear(f), f.tm_hour, f.tm_min, f.tm_sec);
}

std::string NowStringGMT() { return StringGMT(pelkClock::now()); }

std::string StringDate(time_t t)
{
    const tm f = localFields(t);
    return printed("%s %02d %s %04lld", shortDay(f), f.tm_mday, shortMonth(f), fullYear(f));
}

std::string StringDateTime(time_t t)
{
    const tm f = localFields(t);
    return printed("%s %02d %s %04lld %02d:%02d", shortDay(f), f.tm_mday, shortMonth(f),
                   fullYear(f), f.tm_hour, f.tm_min);
}

std::string StringMMDD(time_t t)
{
    const tm f = localFields(t);
    return printed("%s %d", shortMonth(f), f.tm_mday);
}

std::string StringMMDDHHMM(time_t t, bool timeOnlyToday)
{
    const tm f = localFields(t);
    // Gives "08:05" for an instant of today when asked to, and the form "Nov 6, 08:05" otherwise.
    if (timeOnlyToday && IsToday(t))
        return printed("%02d:%02d", f.tm_hour, f.tm_min);
    return printed("%s %d, %02d:%02d", shortMonth(f), f.tm_mday, f.tm_hour, f.tm_min);
}

std::string NowStringYYYYMMDDHHMMSS()
{
    const tm f = localFields(pelkClock::now());
    return printed("%04lld-%02d-%02d %02d:%02d:%02d", fullYear(f), f.tm_mon + 1, f.tm_mday,
                   f.tm_hour, f.tm_min, f.tm_sec);
}

std::string TimeToYYYYMMDDHHMMSS(time_t t)
{
    const tm f = localFields(t);
    return printed("%04lld%02d%02d%02d%02d%02d", fullYear(f), f.tm_mon + 1, f.tm_mday, f.tm_hour,
                   f.tm_min, f.tm_sec);
}

std::string TimeToHHMM(time_t t)
{
    const tm f = localFields(t);
    return printed("%02d:%02d", f.tm_hour, f.tm_min);
}

std::string TimeToHHMMSS(time_t t)
{
    const tm f = localFields(t);
    return printed("%02d:%02d.%02d", f.tm_hour, f.tm_min, f.tm_sec);
}

// Uses UTC, unlike NowStringYYYYMMDDHHMMSS, so names from LogFileNameHour change on the UTC hour.
std::string NowYYYYMMDDHH()
{
    const tm f = utcFields(pelkClock::now());
    return printed("%04lld%02d%02d%02d", fullYear(f), f.tm_mon + 1, f.tm_mday, f.tm_hour);
}

std::string NowYYYYMMDD(char separator, int dayOffset)
{
    const tm f = utcFields(nowPlus(dayOffset, 0));
    // A null separator needs its own format: printed through %c it would end the text right after
    // the year.
    if (separator != '\0')
        return printed("%04lld%c%02d%c%02d", fullYear(f), separator, f.tm_mon + 1, separator,
                       f.tm_mday);
    return printed("%04lld%02d%02d", fullYear(f), f.tm_mon + 1, f.tm_mday);
}

// The compact date read as one number, such as 20201106, so later dates compare greater.
unsigned int NowYYYYMMDDPlus(int dayOffset) { return AsUnsignedInt(NowYYYYMMDD('\0', dayOffset)); }

std::string LogFileNameHour(const std::string& prefix) { return prefix + NowYYYYMMDDHH() + ".log"; }

std::string LogFileNameDay(const std::string& prefix)
{
    return prefix + NowYYYYMMDD('\0', 0) + ".log";
}

std::string TodayDayName(int dayOffset, int hourOffset)
{
    return shortDay(utcFields(nowPlus(dayOffset, hourOffset)));
}

std::string TodayDayNumber(int dayOffset, int hourOffset)
{
    return printed("%02d", utcFields(nowPlus(dayOffset, hourOffset)).tm_mday);
}

std::string AsDayNameAndDay(int dayOffset)
{
    // Weekday and day number are both UTC and stand on two lines, such as "Fri" over "06". The
    // index is in range because AsDayOfWeek clamps it.
    return std::string(kShortDays[AsDayOfWeek(dayOffset, 0)]) + "\n" + TodayDayNumber(dayOffset, 0);
}

std::string AsRaceTime(const std::string& isoText)
{
    if (isoText.empty())
        return {};
    // The text is read as UTC but shown in local time. A text without the ISO shape becomes
    // instant 0 and is shown as that date.
    const time_t t = parseDate(isoText);
    const tm f = localFields(t);
    if (IsToday(t))
        return printed("%02d:%02d", f.tm_hour, f.tm_min);
    return printed("%02d/%02d %02d:%02d", f.tm_mday, f.tm_mon + 1, f.tm_hour, f.tm_min);
}

std::string asMenuTime(time_t t)
{
    const tm f = localFields(t);
    std::string text;
    // The date, such as "Fri 6 November ", goes in front only when the instant is not today.
    if (!IsToday(t))
        text = printed("%s %d %s ", shortDay(f), f.tm_mday, fullMonth(f));
    return text + printed("%02d:%02d", f.tm_hour, f.tm_min);
}

int AsDayOfWeek(int dayOffset, int hourOffset)
{
    return std::clamp(utcFields(nowPlus(dayOffset, hourOffset)).tm_wday, 0, 6);
}

int AsDayOfWeekFirstMonday()
{
    const int day = AsDayOfWeek(0, 0);
    // Sunday moves from 0 to 7 while Monday stays 1, so the week runs from 1 to 7.
    return day == 0 ? 7 : day;
}

// A text that AsTime_t turns down becomes instant 0, and the result is then that instant's local
// weekday.
int AsDayOfWeek(const std::string& text) { return localFields(AsTime_t(text)).tm_wday; }

bool IsToday(time_t t)
{
    const tm day = localFields(t);
    const tm today = localFields(pelkClock::now());
    // Compares local calendar dates, not a span of 24 hours: at 00:01, an instant two minutes
    // earlier is not today.
    return day.tm_year == today.tm_year && day.tm_mon == today.tm_mon
           && day.tm_mday == today.tm_mday;
}

// 0 stands for the present moment here, not for 1970. A negative flag, meaning unknown, counts as
// daylight saving, while isDstActive accepts only 1.
bool IsDST(time_t t) { return localFields(t == 0 ? pelkClock::now() : t).tm_isdst != 0; }

bool isDstActive() { return localFields(pelkClock::now()).tm_isdst == 1; }

time_t parseDate(const std::string& text)
{
    if (!hasIsoShape(text))
        return 0;
    tm fields{};
    // The shape check has already ensured four digits, so 1900 is taken off directly, without the
    // short-year rule of brokenDownYear.
    fields.tm_year = numberAt(text, 0, 4) - 1900;
    fields.tm_mon = numberAt(text, 5, 2) - 1;
    fields.tm_mday = numberAt(text, 8, 2);
    fields.tm_hour = numberAt(text, 11, 2);
    fields.tm_min = numberAt(text, 14, 2);
    fields.tm_sec = numberAt(text, 17, 2);
    return utcInstant(fields);
}

time_t AsTime_tFromRaceDate(const std::string& text) { return AsTime_tFromUTCDate(text); }

time_t AsTime_tFromUTCDate(const std::string& text)
{
    // Looser than parseDate: a 'T' anywhere is enough. "2020-11-06T" is midnight UTC, since
    // isoFields reads no time from fewer than 19 characters, while "2020-11-06" gives 0.
    if (text.find('T') == std::string::npos)
        return 0;
    return utcInstant(isoFields(text));
}

time_t AsTime_tFromUTCDate(const char* text)
{
    // Null becomes the empty text, which has no 'T' and so gives 0.
    return AsTime_tFromUTCDate(std::string(text != nullptr ? text : ""));
}

time_t AsTime_tFromUTCDateTime(const std::string& text)
{
    if (text.empty())
        return 0;
    tm fields = isoFields(text);
    // mktime reads the fields in the local zone, with the daylight-saving state of the present
    // moment rather than that of the date in the text.
    fields.tm_isdst = IsDST(0) ? 1 : 0;
    return mktime(&fields);
}

time_t AsTime_tFromUTCDateTime(const char* text)
{
    return AsTime_tFromUTCDateTime(std::string(text != nullptr ? text : ""));
}

int getMonthIndex(const char* text)
{
    if (text == nullptr)
        return -1;
    // Only the first three characters count, and their case matters: "Nov" and "November" both
    // give 10, "nov" gives -1.
    for (int month = 0; month < 12; ++month)
        if (std::strncmp(text, kShortMonths[month], 3) == 0)
            return month;
    return -1;
}

tm strToTm(const char* text)
{
    // "Fri, 06 Nov 2020 08:49:37 GMT" gives day 6, month 10, year 120 and 08:49:37. Values after
    // the point where a scan stops keep their 0, so a missing year ends as -1900 and a missing
    // month as -1.
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char monthName[4] = {};
    if (text != nullptr) {
        HttpDateScanner scan(text);
        // Each step runs only when the ones before it matched.
        (void)(scan.skipToComma() && scan.literal(',') && scan.number(day) && scan.word(monthName)
               && scan.number(year) && scan.number(hour) && scan.literal(':') && scan.number(minute)
               && scan.literal(':') && scan.number(second));
    }
    tm fields{};
    fields.tm_mday = day;
    fields.tm_mon = getMonthIndex(monthName);
    fields.tm_year = year - 1900;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return fields;
}

time_t AsTime_tFromHttpDate(const char* text)
{
    // Null or a text of up to 24 characters gives the present moment, not 0 as the other parsers
    // do.
    if (text == nullptr || std::strlen(text) <= 24)
        return pelkClock::now();
    return utcInstant(strToTm(text));
}

time_t AsTime_tFromYYYYMMDDHHMMSS(const char* text)
{
    const std::string_view view(text != nullptr ? text : "");
    if (view.size() < 8)
        return 0;
    // The daylight saving in force now stays in the fields.
    tm fields = localFields(pelkClock::now());
    // All date and time fields are overwritten from here on, so only the daylight-saving flag of
    // the present survives into mktime. Missing parts count as 0: "2020110608" is 08:00:00 local
    // time.
    fields.tm_year = brokenDownYear(numberAt(view, 0, 4));
    fields.tm_mon = numberAt(view, 4, 2) - 1;
    fields.tm_mday = numberAt(view, 6, 2);
    fields.tm_hour = view.size() > 8 ? numberAt(view, 8, 2) : 0;
    fields.tm_min = view.size() > 10 ? numberAt(view, 10, 2) : 0;
    fields.tm_sec = view.size() > 12 ? numberAt(view, 12, 2) : 0;
    return mktime(&fields);
}

time_t AsTime_tFromYYYYMMDDHHMMSS(const std::string& text)
{
    return AsTime_tFromYYYYMMDDHHMMSS(text.c_str());
}

time_t AsTime_tFromYMD(const char* text)
{
    const std::string_view view(text != nullptr ? text : "");
    int year = 0, month = 0, day = 0;
    // The dashed forms first: "20-11-06" is 8 characters long too.
    if (view.size() > 2 && view[2] == '-') {
        // Two-digit years are always 20xx: "20-11-06" is 2020. A missing day counts as 0, which
        // mktime carries back, so "20-11" is 31 October 2020.
        year = 2000 + pairAt(view, 0);
        month = pairAt(view, 3);
        day = pairAt(view, 6);
    } else if (view.size() > 4 && view[4] == '-') {
        year = numberAt(view, 0, 4);
        month = pairAt(view, 5);
        day = pairAt(view, 8);
    } else if (view.size() == 8) {
        year = numberAt(view, 0, 4);
        month = pairAt(view, 4);
        day = pairAt(view, 6);
    } else {
        return 0;
    }
    tm fields{};
    fields.tm_year = brokenDownYear(year);
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    // Midnight is taken in standard time whatever the date. Where summer time adds an hour, a
    // summer date therefore gives 01:00 on the local clock.
    fields.tm_isdst = 0;
    return mktime(&fields);
}

time_t AsTime_tFromYMD(const std::string& text) { return AsTime_tFromYMD(text.c_str()); }

time_t AsTime_t(const std::string& text)
{
    // The length alone picks the form: 8 for a date, read as midnight, and 14 for a date and time.
    if (text.size() != 8 && text.size() != 14)
        return 0;
    tm fields{};
    fields.tm_year = numberAt(text, 0, 4) - 1900;
    fields.tm_mon = numberAt(text, 4, 2) - 1;
    fields.tm_mday = numberAt(text, 6, 2);
    if (text.size() == 14) {
        fields.tm_hour = numberAt(text, 8, 2);
        fields.tm_min = numberAt(text, 10, 2);
        fields.tm_sec = numberAt(text, 12, 2);
    }
    // Lets mktime find out whether daylight saving applies on that date, unlike
    // AsTime_tFromYYYYMMDDHHMMSS, which uses the present state.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

double calculateUTCOffset()
{
    const time_t now = pelkClock::now();
    tm fields = utcFields(now);
    fields.tm_isdst = -1;
    // Reading UTC fields as local time shifts them by the offset. Two hours ahead of UTC, a clock
    // at 12:00 UTC is read as 12:00 local, which is 10:00 UTC, and the difference is +7200.
    // Daylight saving is included.
    const double offset = std::difftime(now, mktime(&fields));
    gUTCOffsetSeconds.store(static_cast<int32_t>(offset), std::memory_order_relaxed);
    return offset;
}

long calculateUTCOffset_old()
{
    const time_t now = pelkClock::now();
    tm local = localFields(now);
    tm utc = utcFields(now);
    utc.tm_isdst = 0;
    // The local fields keep their own flag and lead back to `now`, but the UTC fields are read as
    // standard time. The result thus leaves daylight saving out: one hour ahead in winter gives
    // 3600 in summer too.
    const long offset = static_cast<long>(mktime(&local) - mktime(&utc));
    gUTCOffsetSeconds.store(static_cast<int32_t>(offset), std::memory_order_relaxed);
    return offset;
}

int64_t timeNowInMilliseconds() { return pelkClock::nowMilliseconds(); }
