// Favourites from many connections at once: no addition is lost, and a
// reader never sees an empty or partial file.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/web_root_fixture.h"

namespace {

// Lets eight threads add favourites over HTTP while another thread keeps reading the list's file,
// then looks for each added line in the final file.
class FavouritesConcurrency : public webtest::WebRootTest {};

TEST_F(FavouritesConcurrency, ParallelAdditionsAllLand)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 50;
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        const std::string path = data + "myfavourites.txt";
        while (!stop.load()) {
            // The default list is not stored by itself, so until the first addition lands a
            // missing file is no bad read.
            if (!std::filesystem::exists(path))
                continue;
            // Additions go on top, so the Greyhound line stays at the file's end and a text cut
            // short lacks it.
            const std::string text = webtest::readFile(path);
            // Every write holds at least the four default lines, whole.
            if (text.empty() || text.find("0|15|0|Greyhound - Todays Card") == std::string::npos)
                badReads.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                webtest::Connection connection;
                connection.start();
                connection.send("GET /addFavourite?Exchange=1&Event=" + std::to_string(t)
                                + "&Market=" + std::to_string(i)
                                + "&MarketName=m HTTP/1.1\r\n\r\n");
                EXPECT_EQ(connection.reply().status, 200);
            }
        });
    for (auto& w : writers)
        w.join();
    // Set after the writers are joined, so the reader runs alongside them to the last addition.
    stop = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    const std::string text = webtest::readFile(data + "myfavourites.txt");
    // 8 threads with 50 additions make 400 distinct lines: thread 3, round 7 gives "1|3|7|m".
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_NE(text.find("1|" + std::to_string(t) + "|" + std::to_string(i) + "|m\n"),
                      std::string::npos)
                << t << " " << i;
}

}  // namespace
