/*
 * Checks the pipe wrapper and the small helpers next to it: chomp, getLineFromString, AsAbs and
 * takeABreak. The pipe tests put real descriptors from the system's pipe call into the wrapper's
 * public fields, so reads, writes and closes go through the kernel. Ownership passes with that
 * assignment: from then on the wrapper's destructor closes whatever is still open.
 */
#include "foundation/pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/clock.h"

namespace {

// F_GETFD changes nothing and fails on a closed number. The answer holds only until the system
// gives the same number to a newly opened descriptor.
bool isOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

TEST(Pipe, StartsClosedAndDoesNothing)
{
    lwPipe pipe;
    EXPECT_EQ(pipe.readDescriptor, -1);
    EXPECT_EQ(pipe.writeDescriptor, -1);
    std::string text = "stale";
    EXPECT_EQ(pipe.read(text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(pipe.write("data"), 0);
    pipe.closeRead();
    pipe.closeWrite();
}

TEST(Pipe, CarriesBytesAndClosesEachEndOnce)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        lwPipe pipe;
        pipe.readDescriptor = ends[0];
        pipe.writeDescriptor = ends[1];
        // The explicit length 3 keeps the NUL inside the string. A write that measured its text as
        // a C string would send only "a".
        EXPECT_EQ(pipe.write(std::string("a\0b", 3)), 3);
        std::string text;
        EXPECT_EQ(pipe.read(text), 3);
        EXPECT_EQ(text, std::string("a\0b", 3));

        // One thread does both the writing and the reading, so the 3000 bytes must fit in the
        // kernel's pipe buffer. A read takes at most 1024 bytes, which splits them into 1024 +
        // 1024 + 952.
        const std::string big(3000, 'x');
        EXPECT_EQ(pipe.write(big), 3000);
        EXPECT_EQ(pipe.read(text), 1024);
        EXPECT_EQ(text, std::string(1024, 'x'));

        // The write end has to close before the pipe is drained. While it is open, a read on the
        // empty pipe would wait instead of answering 0.
        pipe.closeWrite();
        EXPECT_EQ(pipe.writeDescriptor, -1);
        EXPECT_FALSE(isOpen(ends[1]));
        EXPECT_EQ(pipe.read(text), 1024);
        EXPECT_EQ(pipe.read(text), 952);
        EXPECT_EQ(pipe.read(text), 0);  // end of data
        EXPECT_EQ(text, "");
        pipe.closeWrite();  // a second close is harmless
        EXPECT_TRUE(isOpen(ends[0]));
    }
    EXPECT_FALSE(isOpen(ends[0]));
}

TEST(Pipe, PassesSystemFailuresThrough)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    lwPipe pipe;
    pipe.readDescriptor = ends[1];  // the wrong ends: both calls fail
    pipe.writeDescriptor = ends[0];
    std::string text = "stale";
    EXPECT_EQ(pipe.read(text), -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(pipe.write("x"), -1);
}

TEST(Chomp, RemovesTrailingLineEndsOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"text\n\r\n", "text"}, {"\r\n\n", ""}, {"", ""},
        {"a\nb", "a\nb"},       {"x \n", "x "}, {"\ry\r", "\ry"},
    };
    for (const auto& [text, expected] : cases) {
        std::string changed = text;
        EXPECT_EQ(&chomp(changed), &changed);
        EXPECT_EQ(changed, expected);
    }
}

TEST(GetLineFromString, TakesOneLineAtATime)
{
    struct Case {
        std::string text;
        std::string line;
        std::string rest;
    };
    // Carriage returns go only when a newline follows them: "a\r\r\nb\nc" gives "a", while
    // "last\r" has no newline and keeps its own.
    const Case cases[] = {
        {"first\r\nsecond", "first", "second"},
        {"last\r", "last\r", ""},
        {"", "", ""},
        {"\n", "", ""},
        {"a\r\r\nb\nc", "a", "b\nc"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(getLineFromString(text), c.line);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(AsAbs, NegatesOnlyNegativeValues)
{
    EXPECT_EQ(AsAbs(-2.5), 2.5);
    EXPECT_EQ(AsAbs(3.0), 3.0);
    // Negative zero is not less than zero, so it comes back with its sign. Comparing with == could
    // not show this, because -0.0 equals 0.0.
    EXPECT_TRUE(std::signbit(AsAbs(-0.0)));
    EXPECT_TRUE(std::isnan(AsAbs(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(AsAbs(-std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

TEST(TakeABreak, PausesAtLeastTheAskedTime)
{
    struct Case {
        int seconds;
        int microseconds;
        int64_t atLeast;
    };
    // Microseconds of a second or more are kept below one second, not refused.
    const Case cases[] = {
        {0, 0, 500}, {-3, 0, 500}, {0, -7, 500}, {0, 20000, 20000}, {0, 3000000, 999999}};
    for (const Case& c : cases) {
        const int64_t start = pelkClock::monotonicMicroseconds();
        takeABreak(c.seconds, c.microseconds);
        // Only the lower bound is checked, since the scheduler may wake the thread late. Zero and
        // negative requests still pause for at least 500 microseconds.
        EXPECT_GE(pelkClock::monotonicMicroseconds() - start, c.atLeast)
            << c.seconds << " s " << c.microseconds << " us";
    }
}

}  // namespace
