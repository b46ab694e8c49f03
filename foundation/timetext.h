#pragma once
// Time and date texts: the formatters behind replies, menus, trace lines and
// file names, and the parsers of exchange, HTTP and compact date texts.
// Instants are seconds since the epoch. "Local" is the process's zone as set
// by TZ; "UTC" ignores it. Every "now" is the foundation clock's.
//
// Nothing here keeps state but the start-up offset, and only re-entrant
// library conversions are used: any thread may call any function. The
// parsers never fail: bad input gives the documented fallback (0, or the
// current time for the HTTP date), and never reads past the text.
#include <cstdint>
#include <ctime>
#include <string>

// Formatters. The formats are fixed: other parts store and compare them.
std::string StringGMT(time_t t);  // "Fri 06 Nov 2020 08:49:37 GMT", UTC
std::string NowStringGMT();
std::string StringDate(time_t t);      // "Fri 06 Nov 2020", local
std::string StringDateTime(time_t t);  // "Fri 06 Nov 2020 08:49"
std::string StringMMDD(time_t t);      // "Nov 6"
// "08:49" when timeOnlyToday is set and t is today, else "Nov 6, 08:49".
std::string StringMMDDHHMM(time_t t, bool timeOnlyToday);
std::string NowStringYYYYMMDDHHMMSS();       // "2020-11-06 08:49:37", local
std::string TimeToYYYYMMDDHHMMSS(time_t t);  // "20201106084937", local
std::string TimeToHHMM(time_t t);            // "08:49"
std::string TimeToHHMMSS(time_t t);          // "08:49.37" (a point before the seconds)
std::string NowYYYYMMDDHH();                 // "2020110608", UTC
// UTC date of now plus dayOffset days: "2020-11-06" with '-' as separator,
// "20201106" with the zero character.
std::string NowYYYYMMDD(char separator = '\0', int dayOffset = 0);
unsigned int NowYYYYMMDDPlus(int dayOffset);             // 20201106 as a number
std::string LogFileNameHour(const std::string& prefix);  // prefix + "2020110608.log"
std::string LogFileNameDay(const std::string& prefix);   // prefix + "20201106.log"

// UTC day of now + dayOffset days - hourOffset hours.
std::string TodayDayName(int dayOffset, int hourOffset);    // "Fri"
std::string TodayDayNumber(int dayOffset, int hourOffset);  // "06"
std::string AsDayNameAndDay(int dayOffset);                 // "Fri\n06"

// An ISO date-time as "08:49" when it falls on today (local), else
// "06/11 08:49"; "" for the empty text, the instant 0 for a malformed one.
std::string AsRaceTime(const std::string& isoText);
// "08:49" for today (local), else "Fri 6 November 08:49".
std::string asMenuTime(time_t t);

// Weekdays and date tests.
int AsDayOfWeek(int dayOffset, int hourOffset);  // UTC, 0 = Sunday
int AsDayOfWeekFirstMonday();                    // 1 = Monday .. 7 = Sunday
int AsDayOfWeek(const std::string& text);        // local weekday of AsTime_t(text)
bool IsToday(time_t t);
bool IsDST(time_t t);  // t = 0 means now
bool isDstActive();

// Parsers.
// "2020-11-06T08:49:37" followed by anything without a line end, read as
// UTC; 0 for any other text.
time_t parseDate(const std::string& text);
// Exchange date texts ("2020-11-06T08:49:37.000Z", or only the date part
// "2020-11-06T"): the instant of the fields read as UTC; 0 without a "T".
time_t AsTime_tFromRaceDate(const std::string& text);
time_t AsTime_tFromUTCDate(const std::string& text);
time_t AsTime_tFromUTCDate(const char* text);
// The same fields read as local time with today's daylight saving; 0 for
// the empty text.
time_t AsTime_tFromUTCDateTime(const std::string& text);
time_t AsTime_tFromUTCDateTime(const char* text);
// "Fri, 06 Nov 2020 08:49:37 GMT": the instant of the fields read as UTC;
// the current time for a null text or one of 24 characters or fewer.
time_t AsTime_tFromHttpDate(const char* text);
tm strToTm(const char* text);         // the fields of an HTTP date
int getMonthIndex(const char* text);  // "Jan" 0 .. "Dec" 11, else -1 (case-sensitive)
// "YYYYMMDD" with optional "HH", "MM", "SS", local time with the daylight
// saving in force now; 0 for a text shorter than 8 characters.
time_t AsTime_tFromYYYYMMDDHHMMSS(const char* text);
time_t AsTime_tFromYYYYMMDDHHMMSS(const std::string& text);
// "YY-MM-DD", "YYYY-MM-DD" or "YYYYMMDD" at 00:00 local standard time; 0
// for any other form.
time_t AsTime_tFromYMD(const char* text);
time_t AsTime_tFromYMD(const std::string& text);
// "YYYYMMDD" or "YYYYMMDDHHMMSS", local; 0 for any other length.
time_t AsTime_t(const std::string& text);

// The local offset from UTC in seconds (east positive, daylight saving of
// the moment included). Computed once at start-up before other threads run;
// returns it.
double calculateUTCOffset();
// The standard-time offset, without daylight saving. Also stored.
long calculateUTCOffset_old();
int64_t timeNowInMilliseconds();  // calendar milliseconds
