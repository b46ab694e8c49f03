/*
 * Checks that a search edits the caller's own string, erasing a match together with its markers
 * and leaving the text whole after a miss.
 */
#include <gtest/gtest.h>

#include "net/string_search.h"

TEST(StringSearch, FindsAndErasesAnElement)
{
    // The match spans indexes 1 to 8, so only x and z remain.
    std::string text = "x<a>y</a>z";
    pelkStringSearch search(text);
    EXPECT_TRUE(search.find("<a>", "</a>").found());
    search.eraseOuter();
    EXPECT_EQ(text, "xz");

    // Without a closing marker the match runs to the end of the text.
    std::string open = "x<a>yz";
    pelkStringSearch unclosed(open);
    EXPECT_TRUE(unclosed.find("<a>", "</a>").found());
    unclosed.eraseOuter();
    EXPECT_EQ(open, "x");

    std::string none = "plain";
    pelkStringSearch missing(none);
    EXPECT_FALSE(missing.find("<a>", "</a>").found());
    missing.eraseOuter();
    EXPECT_EQ(none, "plain");
    EXPECT_FALSE(missing.find("<b>").found());  // stays without a match
}

TEST(StringSearch, SearchesOnFromTheLastMatch)
{
    // Erasing the first element moves the second to index 0, where the next find must still see
    // it.
    std::string text = "<b>1</b><b>2</b>";
    pelkStringSearch search(text);
    search.find("<b>", "</b>");
    search.eraseOuter();
    EXPECT_EQ(text, "<b>2</b>");
    EXPECT_TRUE(search.find("<b>").found());
}
