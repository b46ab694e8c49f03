/*
 * Runs the currency lookup from eight threads at once and checks that they all get the same right
 * answer.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CurrencyCode, FirstUseFromManyThreadsAgrees)
{
    std::vector<std::thread> threads;
    // Sized beforehand, so each thread writes only its own element.
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = getCurrencyCode("EUR"); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& r : results)
        EXPECT_EQ(r, "&euro;");
}

}  // namespace
