// The kept files from many connection threads at once: lookups, stores and
// the bodies made from one file, each thread always getting its own body.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "web/static_files.h"

namespace {

TEST(StaticFilesConcurrency, ThreadsShareKeptFilesAndTheirBodies)
{
    struct stat identity = {};
    identity.st_mode = S_IFREG;
    identity.st_size = 4;
    OVStaticFiles& files = OVStaticFiles::shared();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&files, identity, t] {
            const std::string key = "k" + std::to_string(t % 3);
            for (int i = 0; i < 300; ++i) {
                auto file = std::make_shared<const OVStaticFile>("/none", "body", identity,
                                                                 "text/css", false);
                files.keep(key, file);  // replaces what another thread kept
                std::shared_ptr<const OVStaticFile> found = files.find(key);
                if (found)
                    file = found;
                // More keys than a file keeps: bodies are made, kept and dropped.
                const std::string variant = std::to_string((i + t) % 7);
                const auto body =
                    file->variant(variant, [&](std::string& text) { text += variant; });
                ASSERT_EQ(*body, "body" + variant);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace
