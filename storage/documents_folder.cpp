#include "storage/documents_folder.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "foundation/home.h"
#include "platform/documents.h"
#include "platform/file_manager.h"

namespace {

// The process's answer, written under its lock by each prepare.
struct PreparedFolder {
    std::mutex lock;
    std::string home;      // the HOME it was prepared for; empty: none yet
    std::string resolved;  // links resolved; empty: none
};

PreparedFolder& preparedFolder()
{
    static PreparedFolder* folder = new PreparedFolder();  // never destroyed
    return *folder;
}

// Prepares so far: a thread's copy of an older answer is stale.
std::atomic<uint64_t> gPrepares{0};

// Each thread's copy of the answer, so that building a connection object
// takes no shared lock.
struct ThreadCopy {
    uint64_t prepares = 0;  // 0: none taken
    std::string home;
    std::string resolved;
};

ThreadCopy& threadCopy()
{
    thread_local ThreadCopy copy;
    return copy;
}

// Takes the process's answer when it is for `home`.
bool copyAnswerFor(const std::string& home, ThreadCopy& copy)
{
    PreparedFolder& folder = preparedFolder();
    std::lock_guard<std::mutex> hold(folder.lock);
    if (home.empty() || folder.home != home)
        return false;
    copy.prepares = gPrepares.load();
    copy.home = folder.home;
    copy.resolved = folder.resolved;
    return true;
}

}  // namespace

std::string pelkPrepareDocumentsAgain()
{
    const std::string home = pelkHomeDirectory();
    const std::string documents = pelkDocumentsDirectory();  // made when missing
    std::string resolved;
    if (!documents.empty()) {
        if (!pelkFileExists(documents + "/sqlite3"))
            pelkCreateDirectory(documents + "/sqlite3", false, 0700);  // private, as Documents
        std::error_code error;
        resolved = std::filesystem::weakly_canonical(documents, error).string();
        if (error)
            resolved.clear();
    }
    PreparedFolder& folder = preparedFolder();
    std::lock_guard<std::mutex> hold(folder.lock);
    folder.home = home;
    folder.resolved = resolved;
    gPrepares.fetch_add(1);
    return resolved;
}

std::string pelkPreparedDocuments()
{
    ThreadCopy& copy = threadCopy();
    // HOME as pelkHomeDirectory reads it when set, without a copy.
    const char* home = std::getenv("HOME");
    if (copy.prepares != 0 && copy.prepares == gPrepares.load() && home != nullptr && *home != '\0'
        && copy.home == home)
        return copy.resolved;
    const std::string current = pelkHomeDirectory();
    if (!copyAnswerFor(current, copy)) {
        pelkPrepareDocumentsAgain();
        if (!copyAnswerFor(current, copy))
            return {};  // HOME changed meanwhile, or there is none
    }
    return copy.resolved;
}
