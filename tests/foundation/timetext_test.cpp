/*
 * Checks the functions that turn instants into text and text into instants. Each result may depend
 * on the time zone and on the current time, so most tests set a zone and freeze the clock first
 * and then run a table of callbacks under both. The tables pin down which functions work in UTC
 * and which in local time, what happens around daylight saving changes, and what each parser
 * answers for text it cannot read. The last tests compare parseDate with a regular expression and
 * feed cut and malformed texts to the parsers.
 */
#include "foundation/timetext.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/frozen_clock.h"
#include "tests/support/scoped_tz.h"

namespace {

constexpr const char* kUTC = "UTC0";
// POSIX zone rules carry their own change dates, so the tests do not need the system's zone
// database. Summer time here runs from the last Sunday in March at 01:00 to the last Sunday in
// October at 02:00.
constexpr const char* kLondon = "GMT0BST,M3.5.0/1,M10.5.0";
// In POSIX notation a positive number lies west of Greenwich, so EST5 is UTC minus five hours.
// Summer time runs from the second Sunday in March to the first Sunday in November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

constexpr time_t kFridayMorning = 1604652577;  // 2020-11-06 08:49:37 UTC, a Friday
// Late evening in UTC is already Sunday in London but still Saturday afternoon or evening in New
// York, so a function that uses the wrong zone shows the wrong day.
constexpr time_t kJulyEvening = 1593905405;    // 2020-07-04 23:30:05 UTC, a Saturday

struct Expect {
    const char* what;
    // A callback and not a finished string, because the text must be made after the scenario's
    // zone and clock are in force.
    std::function<std::string(time_t)> text;  // given the frozen instant
    const char* expected;
};

// One zone and one frozen instant, with the texts expected under them.
struct FormatterScenario {
    const char* zone;
    time_t now;
    std::vector<Expect> expects;
};

// Lets functions with a numeric result share the table of strings.
std::string number(unsigned value) { return std::to_string(value); }

}  // namespace

// The London rows separate the two families, as the local date there is a day ahead of UTC.
// StringDate, StringMMDD, the TimeTo functions and NowStringYYYYMMDDHHMMSS give local time.
// NowYYYYMMDDHH, NowYYYYMMDD, TodayDayName and AsDayNameAndDay stay in UTC: at 00:30 on 5 July in
// London, NowYYYYMMDDHH still says "2020070423".
TEST(TimeText, FormattersAtAFrozenInstant)
{
    // Day and hour arguments shift the current time before it is formatted. With 9 hours back,
    // 08:49 on Friday 6 November becomes 23:49 on Thursday the 5th, and NowYYYYMMDDPlus(-6)
    // crosses the month to 31 October. The last scenario is a Sunday because only that day tells
    // the two weekday numberings apart: AsDayOfWeek gives 0 and AsDayOfWeekFirstMonday gives 7.
    const std::vector<FormatterScenario> scenarios = {
        {kUTC,
         kFridayMorning,
         {
             {"StringGMT", [](time_t t) { return StringGMT(t); }, "Fri 06 Nov 2020 08:49:37 GMT"},
             {"StringGMT(0)", [](time_t) { return StringGMT(0); }, "Thu 01 Jan 1970 00:00:00 GMT"},
             {"NowStringGMT", [](time_t) { return NowStringGMT(); },
              "Fri 06 Nov 2020 08:49:37 GMT"},
             {"StringDate", [](time_t t) { return StringDate(t); }, "Fri 06 Nov 2020"},
             {"StringDateTime", [](time_t t) { return StringDateTime(t); },
              "Fri 06 Nov 2020 08:49"},
             {"StringMMDD", [](time_t t) { return StringMMDD(t); }, "Nov 6"},
             {"StringMMDDHHMM", [](time_t t) { return StringMMDDHHMM(t, false); }, "Nov 6, 08:49"},
             {"StringMMDDHHMM today", [](time_t t) { return StringMMDDHHMM(t, true); }, "08:49"},
             {"StringMMDDHHMM yesterday", [](time_t t) { return StringMMDDHHMM(t - 86400, true); },
              "Nov 5, 08:49"},
             {"NowStringYYYYMMDDHHMMSS", [](time_t) { return NowStringYYYYMMDDHHMMSS(); },
              "2020-11-06 08:49:37"},
             {"TimeToYYYYMMDDHHMMSS", [](time_t t) { return TimeToYYYYMMDDHHMMSS(t); },
              "20201106084937"},
             {"TimeToHHMM", [](time_t t) { return TimeToHHMM(t); }, "08:49"},
             {"TimeToHHMMSS", [](time_t t) { return TimeToHHMMSS(t); }, "08:49.37"},
             {"NowYYYYMMDDHH", [](time_t) { return NowYYYYMMDDHH(); }, "2020110608"},
             {"NowYYYYMMDD -,1", [](time_t) { return NowYYYYMMDD('-', 1); }, "2020-11-07"},
             {"NowYYYYMMDD none", [](time_t) { return NowYYYYMMDD('\0', 0); }, "20201106"},
             {"NowYYYYMMDDPlus", [](time_t) { return number(NowYYYYMMDDPlus(0)); }, "20201106"},
             {"NowYYYYMMDDPlus -6", [](time_t) { return number(NowYYYYMMDDPlus(-6)); }, "20201031"},
             {"LogFileNameHour", [](time_t) { return LogFileNameHour("RECV"); },
              "RECV2020110608.log"},
             {"LogFileNameDay", [](time_t) { return LogFileNameDay("RECV"); }, "RECV20201106.log"},
             {"TodayDayName", [](time_t) { return TodayDayName(0, 0); }, "Fri"},
             {"TodayDayName hours back", [](time_t) { return TodayDayName(0, 9); }, "Thu"},
             {"TodayDayNumber", [](time_t) { return TodayDayNumber(0, 0); }, "06"},
             {"TodayDayNumber hours back", [](time_t) { return TodayDayNumber(0, 9); }, "05"},
             {"AsDayNameAndDay", [](time_t) { return AsDayNameAndDay(2); }, "Sun\n08"},
             {"AsDayOfWeek", [](time_t) { return number(AsDayOfWeek(0, 0)); }, "5"},
             {"AsDayOfWeekFirstMonday", [](time_t) { return number(AsDayOfWeekFirstMonday()); },
              "5"},
             {"asMenuTime today", [](time_t t) { return asMenuTime(t); }, "08:49"},
             {"asMenuTime tomorrow", [](time_t t) { return asMenuTime(t + 86400); },
              "Sat 7 November 08:49"},
             {"AsRaceTime today", [](time_t) { return AsRaceTime("2020-11-06T08:49:37.000Z"); },
              "08:49"},
             {"AsRaceTime tomorrow", [](time_t) { return AsRaceTime("2020-11-07T08:49:37.000Z"); },
              "07/11 08:49"},
         }},
        {kLondon,
         kJulyEvening,  // Sunday 00:30:05 in London
         {
             {"StringGMT", [](time_t t) { return StringGMT(t); }, "Sat 04 Jul 2020 23:30:05 GMT"},
             {"StringDate", [](time_t t) { return StringDate(t); }, "Sun 05 Jul 2020"},
             {"StringDateTime", [](time_t t) { return StringDateTime(t); },
              "Sun 05 Jul 2020 00:30"},
             {"StringMMDD", [](time_t t) { return StringMMDD(t); }, "Jul 5"},
             {"StringMMDDHHMM", [](time_t t) { return StringMMDDHHMM(t, false); }, "Jul 5, 00:30"},
             {"StringMMDDHHMM today", [](time_t t) { return StringMMDDHHMM(t, true); }, "00:30"},
             {"NowStringYYYYMMDDHHMMSS", [](time_t) { return NowStringYYYYMMDDHHMMSS(); },
              "2020-07-05 00:30:05"},
             {"TimeToYYYYMMDDHHMMSS", [](time_t t) { return TimeToYYYYMMDDHHMMSS(t); },
              "20200705003005"},
             {"TimeToHHMMSS", [](time_t t) { return TimeToHHMMSS(t); }, "00:30.05"},
             {"NowYYYYMMDDHH", [](time_t) { return NowYYYYMMDDHH(); }, "2020070423"},
             {"NowYYYYMMDD -,1", [](time_t) { return NowYYYYMMDD('-', 1); }, "2020-07-05"},
             {"NowYYYYMMDD none", [](time_t) { return NowYYYYMMDD('\0', 0); }, "20200704"},
             {"TodayDayName", [](time_t) { return TodayDayName(0, 0); }, "Sat"},
             {"AsDayNameAndDay", [](time_t) { return AsDayNameAndDay(1); }, "Sun\n05"},
             {"asMenuTime today", [](time_t t) { return asMenuTime(t); }, "00:30"},
             {"asMenuTime an hour back", [](time_t t) { return asMenuTime(t - 3600); },
              "Sat 4 July 23:30"},
             {"AsRaceTime today", [](time_t) { return AsRaceTime("2020-07-04T23:30:05Z"); },
              "00:30"},
             {"AsRaceTime yesterday", [](time_t) { return AsRaceTime("2020-07-04T22:59:59Z"); },
              "04/07 23:59"},
         }},
        {kNewYork,
         kJulyEvening,  // Saturday 19:30:05 in New York
         {
             {"StringGMT", [](time_t t) { return StringGMT(t); }, "Sat 04 Jul 2020 23:30:05 GMT"},
             {"StringDate", [](time_t t) { return StringDate(t); }, "Sat 04 Jul 2020"},
             {"StringDateTime", [](time_t t) { return StringDateTime(t); },
              "Sat 04 Jul 2020 19:30"},
             {"StringMMDDHHMM", [](time_t t) { return StringMMDDHHMM(t, false); }, "Jul 4, 19:30"},
             {"NowStringYYYYMMDDHHMMSS", [](time_t) { return NowStringYYYYMMDDHHMMSS(); },
              "2020-07-04 19:30:05"},
             {"TimeToYYYYMMDDHHMMSS", [](time_t t) { return TimeToYYYYMMDDHHMMSS(t); },
              "20200704193005"},
             {"TimeToHHMM", [](time_t t) { return TimeToHHMM(t); }, "19:30"},
             {"NowYYYYMMDDHH", [](time_t) { return NowYYYYMMDDHH(); }, "2020070423"},
             {"asMenuTime past midnight", [](time_t t) { return asMenuTime(t + 18000); },
              "Sun 5 July 00:30"},
             {"AsRaceTime late", [](time_t) { return AsRaceTime("2020-07-05T03:59:59Z"); },
              "23:59"},
             {"AsRaceTime next day", [](time_t) { return AsRaceTime("2020-07-05T04:00:00Z"); },
              "05/07 00:00"},
         }},
        {kUTC,
         1604829600,  // a Sunday
         {
             {"AsDayOfWeek", [](time_t) { return number(AsDayOfWeek(0, 0)); }, "0"},
             {"AsDayOfWeekFirstMonday", [](time_t) { return number(AsDayOfWeekFirstMonday()); },
              "7"},
             {"AsDayOfWeek of a text", [](time_t) { return number(AsDayOfWeek("20201106")); }, "5"},
         }},
    };
    for (const FormatterScenario& scenario : scenarios) {
        // Zone and clock are set anew for each scenario and must both stay alive while the inner
        // loop calls the functions.
        ScopedTZ zone(scenario.zone);
        FrozenClock clock(scenario.now);
        for (const Expect& expect : scenario.expects)
            EXPECT_EQ(expect.text(scenario.now), expect.expected)
                << scenario.zone << ": " << expect.what;
    }
}

// A time within the current local day is shown as hours and minutes alone, any other with its
// date. The two days with a clock change prove that the bounds come from the calendar: London's
// runs from 1585440000 to 1585522799, which is 23 hours, and New York's lasts 25. Adding 86400
// seconds to the start would miss the end of both.
TEST(TimeText, ShortAndLongFormsMeetAtTheLocalDayBounds)
{
    struct Day {
        const char* zone;
        time_t now;
        time_t start;  // local 00:00:00
        // The last second that still belongs to the day, so end + 1 is the next midnight.
        time_t end;    // local 23:59:59
    };
    // The London and New York days are the days the clocks change.
    const Day days[] = {
        {kUTC, kFridayMorning, 1604620800, 1604707199},
        {kLondon, 1585479600, 1585440000, 1585522799},
        {kNewYork, 1604250000, 1604203200, 1604293199},
    };
    // Writes an instant as the UTC text that AsRaceTime reads, so the menu and race functions can
    // be tested on the same instant.
    const auto isoText = [](time_t t) {
        char text[32];
        tm fields{};
        gmtime_r(&t, &fields);
        strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &fields);
        return std::string(text);
    };
    for (const Day& day : days) {
        ScopedTZ zone(day.zone);
        FrozenClock clock(day.now);
        // Both bounds belong to the day and must give the short form.
        for (time_t t : {day.start, day.end}) {
            EXPECT_EQ(asMenuTime(t), TimeToHHMM(t)) << day.zone << " " << t;
            EXPECT_EQ(AsRaceTime(isoText(t)), TimeToHHMM(t)) << day.zone << " " << t;
        }
        // One second outside on either side must give the long form.
        for (time_t t : {day.start - 1, day.end + 1}) {
            const std::string menu = asMenuTime(t);
            EXPECT_NE(menu, TimeToHHMM(t)) << day.zone << " " << t;
            // The long menu form ends in the same hours and minutes, behind a blank and the date.
            EXPECT_TRUE(menu.ends_with(" " + TimeToHHMM(t))) << day.zone << " " << menu;
            const std::string race = AsRaceTime(isoText(t));
            // The race form is day/month and time. Skipping the two day digits leaves the month,
            // taken from positions 4 and 5 of the compact date, and the time: one second before 6
            // November in UTC leaves "/11 23:59".
            EXPECT_EQ(race.substr(2),
                      "/" + TimeToYYYYMMDDHHMMSS(t).substr(4, 2) + " " + TimeToHHMM(t))
                << day.zone << " " << race;
        }
    }
}

namespace {

struct ParseCase {
    const char* what;
    // Called only once the test has set the zone and the clock, since several parsers depend on
    // both.
    std::function<time_t()> parse;
    time_t expected;
};

}  // namespace

TEST(TimeText, ParsersInEveryZone)
{
    // These texts state UTC, so the expected instant is the same in each zone. A missing day
    // counts as day 0, the day before the first: "2020-11T" gives 31 October 2020.
    const std::vector<ParseCase> anyZone = {
        {"parseDate", [] { return parseDate("2020-11-06T08:49:37.000Z"); }, kFridayMorning},
        {"parseDate bare", [] { return parseDate("2020-11-06T08:49:37"); }, kFridayMorning},
        {"UTCDate", [] { return AsTime_tFromUTCDate("2020-11-06T08:49:37.000Z"); }, kFridayMorning},
        {"UTCDate summer", [] { return AsTime_tFromUTCDate(std::string("2020-07-04T23:30:05Z")); },
         kJulyEvening},
        {"UTCDate date only", [] { return AsTime_tFromUTCDate("2020-11-06T"); }, 1604620800},
        {"UTCDate short cut", [] { return AsTime_tFromUTCDate("2020-11T"); }, 1604102400},
        {"RaceDate", [] { return AsTime_tFromRaceDate("2020-11-06T08:49:37.000Z"); },
         kFridayMorning},
        {"RaceDate summer", [] { return AsTime_tFromRaceDate("2020-07-04T23:30:05.000Z"); },
         kJulyEvening},
        {"HttpDate", [] { return AsTime_tFromHttpDate("Fri, 06 Nov 2020 08:49:37 GMT"); },
         kFridayMorning},
        {"HttpDate summer", [] { return AsTime_tFromHttpDate("Sat, 04 Jul 2020 23:30:05 GMT"); },
         kJulyEvening},
        // A month outside the table reads as December of the year before.
        {"HttpDate lower-case month",
         [] { return AsTime_tFromHttpDate("Fri, 06 nov 2020 08:49:37 GMT"); }, 1575622177},
    };
    // The instants that one local date and time stand for in this zone. New York's values lie
    // 18000 seconds, or five hours, after the UTC ones.
    struct LocalCases {
        const char* zone;
        time_t midnight;      // 2020-11-06 00:00 local
        time_t morning;       // 2020-11-06 08:49:37 local
        // The July date is read without the summer hour, because the clock is frozen in winter.
        // Real local midnight in New York that day was 3600 seconds earlier.
        time_t julyStandard;  // 2020-07-04 00:00 local standard time
    };
    const LocalCases zones[] = {
        {kUTC, 1604620800, 1604652577, 1593820800},
        {kLondon, 1604620800, 1604652577, 1593820800},
        {kNewYork, 1604638800, 1604670577, 1593838800},
    };
    for (const LocalCases& local : zones) {
        ScopedTZ zone(local.zone);
        // Some of the local parsers apply the daylight saving state of the current time, so the
        // frozen date is part of what the expected values rest on.
        FrozenClock clock(kFridayMorning);  // standard time everywhere
        // A fresh copy for each zone, since the cases added next carry that zone's own expected
        // values.
        std::vector<ParseCase> cases = anyZone;
        // These parsers take their fields as local time. That includes AsTime_tFromUTCDateTime, in
        // spite of its name and the Z in the text: in New York it gives 1604670577, five hours
        // after the instant the text states in UTC.
        cases.insert(
            cases.end(),
            {
                {"AsTime_t date", [] { return AsTime_t("20201106"); }, local.midnight},
                {"AsTime_t date-time", [] { return AsTime_t("20201106084937"); }, local.morning},
                {"YYYYMMDDHHMMSS date", [] { return AsTime_tFromYYYYMMDDHHMMSS("20201106"); },
                 local.midnight},
                {"YYYYMMDDHHMMSS full",
                 [] { return AsTime_tFromYYYYMMDDHHMMSS(std::string("20201106084937")); },
                 local.morning},
                {"YYYYMMDDHHMMSS hours", [] { return AsTime_tFromYYYYMMDDHHMMSS("2020110608"); },
                 local.midnight + 8 * 3600},
                {"YMD compact", [] { return AsTime_tFromYMD("20201106"); }, local.midnight},
                {"YMD short year", [] { return AsTime_tFromYMD("20-11-06"); }, local.midnight},
                {"YMD dashed", [] { return AsTime_tFromYMD(std::string("2020-11-06")); },
                 local.midnight},
                {"YMD summer in standard time", [] { return AsTime_tFromYMD("2020-07-04"); },
                 local.julyStandard},
                {"UTCDateTime as local",
                 [] { return AsTime_tFromUTCDateTime("2020-11-06T08:49:37.000Z"); }, local.morning},
            });
        for (const ParseCase& c : cases)
            EXPECT_EQ(c.parse(), c.expected) << local.zone << ": " << c.what;
    }
}

// A UTC text must not be shifted by the offset in force now. The test reads a winter date in
// summer and a summer date in winter; a parser that used the current London offset of 3600 for
// both would be an hour out in one of them.
TEST(TimeText, UTCTextsReadTheSameAcrossADaylightSavingChange)
{
    ScopedTZ zone(kLondon);
    FrozenClock summer(kJulyEvening);
    EXPECT_EQ(calculateUTCOffset(), 3600);
    EXPECT_EQ(AsTime_tFromRaceDate("2020-11-06T08:49:37.000Z"), kFridayMorning);
    EXPECT_EQ(AsTime_tFromHttpDate("Fri, 06 Nov 2020 08:49:37 GMT"), kFridayMorning);

    // The same clock moves on to winter while the zone stays set, so only the current offset
    // changes.
    summer.set(kFridayMorning);
    EXPECT_EQ(calculateUTCOffset(), 0);
    EXPECT_EQ(AsTime_tFromRaceDate("2020-07-04T23:30:05.000Z"), kJulyEvening);
    EXPECT_EQ(AsTime_tFromHttpDate("Sat, 04 Jul 2020 23:30:05 GMT"), kJulyEvening);
}

TEST(TimeText, OffsetsAndDaylightSaving)
{
    struct Case {
        const char* zone;
        time_t now;
        // The offset in force at the moment, with summer time included.
        double offset;
        // The zone's offset without summer time: New York has -18000 here all year, while the full
        // offset is -14400 in July.
        long standardOffset;
        bool dst;
    };
    const Case cases[] = {
        {kUTC, kJulyEvening, 0, 0, false},
        {kLondon, kJulyEvening, 3600, 0, true},
        {kLondon, kFridayMorning, 0, 0, false},
        {kNewYork, kJulyEvening, -14400, -18000, true},
        {kNewYork, kFridayMorning, -18000, -18000, false},
    };
    for (const Case& c : cases) {
        ScopedTZ zone(c.zone);
        FrozenClock clock(c.now);
        EXPECT_EQ(calculateUTCOffset(), c.offset) << c.zone << " " << c.now;
        EXPECT_EQ(calculateUTCOffset_old(), c.standardOffset) << c.zone << " " << c.now;
        // An argument of 0 asks about the current time and not about 1 January 1970, which is why
        // the answer follows the frozen clock.
        EXPECT_EQ(IsDST(0), c.dst) << c.zone << " " << c.now;
        EXPECT_EQ(isDstActive(), c.dst) << c.zone << " " << c.now;
        // Any other instant is judged by its own date, whatever the clock says: July is summer
        // time in London and New York, November in neither.
        EXPECT_EQ(IsDST(kJulyEvening), std::string(c.zone) != kUTC) << c.zone;
        EXPECT_FALSE(IsDST(kFridayMorning)) << c.zone;
    }
}

TEST(TimeText, YYYYMMDDHHMMSSKeepsTheDaylightSavingOfNow)
{
    ScopedTZ zone(kLondon);
    FrozenClock summer(kJulyEvening);
    // A winter date read with summer time in force is an hour early.
    EXPECT_EQ(AsTime_tFromYYYYMMDDHHMMSS("20201106"), 1604620800 - 3600);
    // Midnight in British Summer Time is 23:00 UTC on the day before, which is 1593820800 - 3600.
    // Here the date and the frozen clock are both in summer, so the result is the true local
    // midnight.
    EXPECT_EQ(AsTime_tFromYYYYMMDDHHMMSS("20200704"), 1593817200);
    EXPECT_EQ(AsTime_tFromUTCDateTime("2020-07-04T00:00:00"), 1593817200);
}

TEST(TimeText, FallbacksForEmptyShortAndMalformedTexts)
{
    ScopedTZ zone(kUTC);
    FrozenClock clock(kFridayMorning);
    // Most parsers answer 0 for text they cannot read, but AsTime_tFromHttpDate answers the
    // current time for null and for text as short as 24 characters. The required length differs
    // too: AsTime_tFromYYYYMMDDHHMMSS accepts a date with hours and ignores a half-written hour,
    // so "202011060" is midnight, whereas AsTime_t gives 0 for the ten characters of "2020110608".
    // Without a T, AsTime_tFromUTCDate gives 0, yet AsTime_tFromUTCDateTime still reads the date.
    const std::vector<ParseCase> cases = {
        {"parseDate empty", [] { return parseDate(""); }, 0},
        {"parseDate date only", [] { return parseDate("2020-11-06"); }, 0},
        {"parseDate blank for T", [] { return parseDate("2020-11-06 08:49:37"); }, 0},
        {"parseDate letter in a field", [] { return parseDate("2020-11-0xT08:49:37"); }, 0},
        {"parseDate line end after", [] { return parseDate("2020-11-06T08:49:37\n"); }, 0},
        {"parseDate leading blank", [] { return parseDate(" 2020-11-06T08:49:37"); }, 0},
        {"UTCDate empty", [] { return AsTime_tFromUTCDate(""); }, 0},
        {"UTCDate null", [] { return AsTime_tFromUTCDate(static_cast<const char*>(nullptr)); }, 0},
        {"UTCDate without T", [] { return AsTime_tFromUTCDate("2020-11-06 08:49:37"); }, 0},
        {"RaceDate without T", [] { return AsTime_tFromRaceDate("2020-11-06"); }, 0},
        {"UTCDateTime empty", [] { return AsTime_tFromUTCDateTime(""); }, 0},
        {"UTCDateTime null",
         [] { return AsTime_tFromUTCDateTime(static_cast<const char*>(nullptr)); }, 0},
        {"UTCDateTime without T", [] { return AsTime_tFromUTCDateTime("2020-11-06"); }, 1604620800},
        {"HttpDate null", [] { return AsTime_tFromHttpDate(nullptr); }, kFridayMorning},
        {"HttpDate 24 characters", [] { return AsTime_tFromHttpDate("Fri, 06 Nov 2020 08:49:3"); },
         kFridayMorning},
        {"YYYYMMDDHHMMSS empty", [] { return AsTime_tFromYYYYMMDDHHMMSS(""); }, 0},
        {"YYYYMMDDHHMMSS null",
         [] { return AsTime_tFromYYYYMMDDHHMMSS(static_cast<const char*>(nullptr)); }, 0},
        {"YYYYMMDDHHMMSS short", [] { return AsTime_tFromYYYYMMDDHHMMSS("2020110"); }, 0},
        {"YYYYMMDDHHMMSS cut hour", [] { return AsTime_tFromYYYYMMDDHHMMSS("202011060"); },
         1604620800},
        {"YMD empty", [] { return AsTime_tFromYMD(""); }, 0},
        {"YMD null", [] { return AsTime_tFromYMD(static_cast<const char*>(nullptr)); }, 0},
        {"YMD other form", [] { return AsTime_tFromYMD("6 Nov 2020"); }, 0},
        {"YMD cut day", [] { return AsTime_tFromYMD("2020-11"); }, 1604102400},
        {"AsTime_t empty", [] { return AsTime_t(""); }, 0},
        {"AsTime_t ten characters", [] { return AsTime_t("2020110608"); }, 0},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(c.parse(), c.expected) << c.what;

    // Empty text gives empty text. Text that cannot be read is formatted as the instant 0 and
    // looks like a real time to the caller.
    EXPECT_EQ(AsRaceTime(""), "");
    EXPECT_EQ(AsRaceTime("2020-11-06"), "01/01 00:00");  // the instant 0

    // Only the first three letters count, and their case matters: "Novx" is November, "nov" is not
    // found.
    const struct {
        const char* text;
        int month;
    } months[] = {{"Jan", 0}, {"Dec", 11}, {"Novx", 10}, {"nov", -1},
                  {"No", -1}, {"", -1},    {nullptr, -1}};
    for (const auto& m : months)
        EXPECT_EQ(getMonthIndex(m.text), m.month) << (m.text ? m.text : "null");

    // Fields the scan does not reach stay 0.
    const tm partial = strToTm("Fri, 06 Nov 2020");
    EXPECT_EQ(partial.tm_mday, 6);
    EXPECT_EQ(partial.tm_mon, 10);
    // As usual for tm, years count from 1900 and months from 0, so 2020 is 120 and November is 10.
    EXPECT_EQ(partial.tm_year, 120);
    EXPECT_EQ(partial.tm_hour, 0);
    // Without the comma the scan stops before the day. The month name is then not found, which
    // gives -1, and the year 0 becomes -1900, so a caller cannot take 0 as the sign of an unread
    // month or year.
    const tm noComma = strToTm("Fri 06 Nov 2020 08:49:37 GMT");
    EXPECT_EQ(noComma.tm_mday, 0);
    EXPECT_EQ(noComma.tm_mon, -1);
    EXPECT_EQ(noComma.tm_year, -1900);
}

// The expression serves as the reference for which texts count as dates, and parseDate must agree
// with it on each sample. Zero stands for refused, which works because no accepted sample names
// the instant 0. The time zone does not matter, as the text is read as UTC.
TEST(TimeText, ParseDateAcceptsWhatTheIsoPatternAccepts)
{
    // The dot does not match a carriage return or a newline, and the whole text has to match, so a
    // line end anywhere after the seconds makes it invalid. A tab or a NUL there is accepted.
    const std::regex pattern("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}.*");
    const std::string texts[] = {"2020-11-06T08:49:37",
                                 "2020-11-06T08:49:37.000Z",
                                 "2020-11-06T08:49:37\r",
                                 "2020-11-06T08:49:37 x\ny",
                                 "2020-11-06T08:49:3",
                                 "2020-11-06t08:49:37",
                                 "2020/11/06T08:49:37",
                                 "20201-11-06T08:49:37",
                                 "2020-11-06T08:49:37\t",
                                 std::string("2020-11-06T08:49:37\0z", 21),
                                 "2020-11-06T08:49:37\xe2\x80\xa8",
                                 "９９９９-11-06T08:49:37",
                                 "",
                                 "2020-11-06T08:49:37Z\x7f"};
    for (const std::string& text : texts)
        EXPECT_EQ(parseDate(text) != 0, std::regex_match(text, pattern)) << text;
}

// Runs the parsers on each prefix of each text, from the empty one to the whole, so every field is
// cut at every position once. The results are ignored: the test fails through a crash, or through
// a memory checker if the build has one.
TEST(TimeText, EveryCutOfADateIsReadSafely)
{
    ScopedTZ zone(kLondon);
    FrozenClock clock(kFridayMorning);
    // The first three are well-formed dates in the three styles. The others have signs, blanks and
    // far too many digits where numbers are expected.
    const std::string full[] = {"2020-11-06T08:49:37.000Z",
                                "Fri, 06 Nov 2020 08:49:37 GMT",
                                "20201106084937",
                                "-1--+-- T -: +:--:99999",
                                "99999999999999999999, 99999999999 Nov 99999999999 9:9:9 X",
                                "x, -99999999999 Jan -99999999999 -9:-9:-9 X"};
    // The bound includes the full length, so the uncut text is tried as well.
    for (const std::string& text : full)
        for (size_t length = 0; length <= text.size(); ++length) {
            const std::string cut = text.substr(0, length);
            parseDate(cut);
            AsRaceTime(cut);
            AsTime_tFromRaceDate(cut);
            AsTime_tFromUTCDate(cut);
            AsTime_tFromUTCDateTime(cut);
            // This parser is given a C string, so the terminator at the cut is all that tells it
            // where the text ends.
            AsTime_tFromHttpDate(cut.c_str());
            AsTime_tFromYYYYMMDDHHMMSS(cut);
            AsTime_tFromYMD(cut);
            AsTime_t(cut);
            AsDayOfWeek(cut);
        }
    // The clock is still frozen on a whole second, so the milliseconds are exactly the seconds
    // times 1000. The LL keeps the product in 64 bits even where time_t is narrower.
    EXPECT_EQ(timeNowInMilliseconds(), kFridayMorning * 1000LL);
}
