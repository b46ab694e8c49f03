// The record of the market book reads the status line reports.
#include "exchange/book_reads.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds lists of timed read outcomes to an ngBookReads through note(), then checks what failing()
// answers for a given present time.
struct BookReadsCase {
    const char* name;
    std::vector<std::pair<bool, int64_t>> reads;  // outcome, time
    int64_t now;
    bool failing;
};

TEST(BookReadsRecord, FailingOnlyWhileRecentReadsFailPastTheStaleTime)
{
    const int64_t t = 100000;
    // Reads are placed by their distance back from t. With a failure 10 ago, a last success 1000
    // back still passes and one 3500 back does not; a newest failure 20000 back no longer counts
    // as failing.
    const std::vector<BookReadsCase> cases = {
        {"nothing read yet", {}, t, false},
        {"reads succeed", {{true, t - 100}}, t, false},
        {"one failure right after a success", {{true, t - 1000}, {false, t - 10}}, t, false},
        {"failures past the stale time", {{true, t - 3500}, {false, t - 10}}, t, true},
        {"failures from the start", {{false, t - 3500}, {false, t - 10}}, t, true},
        {"a success after the failures",
         {{true, t - 9000}, {false, t - 500}, {true, t - 10}},
         t,
         false},
        {"failures no longer tried", {{true, t - 30000}, {false, t - 20000}}, t, false},
    };
    for (const BookReadsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ngBookReads reads;
        for (const auto& [succeeded, at] : c.reads)
            reads.note(succeeded, at);
        EXPECT_EQ(reads.failing(c.now), c.failing);
    }
}

}  // namespace
