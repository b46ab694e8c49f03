#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "tests/support/temp_home.h"

namespace {

// A setting rewritten while another thread reads it (a login reading the
// rate as "/setMaxRate" stores it) is read whole, old or new, never empty;
// no temporary file stays behind.
TEST(DataFilesThreads, ReadersSeeTheOldTextOrTheNewNeverAnEmptiedFile)
{
    TempHome home;
    std::filesystem::create_directories(home.file(".Orvello"));
    ASSERT_TRUE(OVApp::saveFileData("MaxPollRate", "10"));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            EXPECT_TRUE(OVApp::saveFileData("MaxPollRate", i % 2 ? "10" : "12"));
        done = true;
    });
    int reads = 0;
    while (!done || reads < 100) {
        const std::string text = OVApp::loadFileData("MaxPollRate");
        ASSERT_TRUE(text == "10" || text == "12") << "read \"" << text << "\"";
        ++reads;
    }
    writer.join();

    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.file(".Orvello")))
        entries += entry.path().filename() == "MaxPollRate" ? 1 : 100;
    EXPECT_EQ(entries, 1);
}

}  // namespace
