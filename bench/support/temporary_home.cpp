/*
 * Makes the folder in a static's initialiser, so later calls only return the stored path and a
 * throw leaves the next call to retry.
 */
#include "bench/support/temporary_home.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

const std::string& useTemporaryHome()
{
    // Never destroyed: the exit handler below still reads it.
    static const std::string* const home = [] {
        std::string path = std::filesystem::temp_directory_path() / "ovsrv-bench-XXXXXX";
        // Rewrites the X's in place, so path then names the real folder.
        if (mkdtemp(path.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        setenv("HOME", path.c_str(), 1);
        std::atexit([] {
            // With an error code remove_all reports failure without throwing; an exception leaving
            // an exit handler would call std::terminate.
            std::error_code ignored;
            std::filesystem::remove_all(*home, ignored);
        });
        return new std::string(path);
    }();
    return *home;
}
