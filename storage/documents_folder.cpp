#include "storage/documents_folder.h"

#include <filesystem>
#include <mutex>

#include "foundation/home.h"
#include "platform/documents.h"
#include "platform/file_manager.h"

namespace {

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
    return resolved;
}

std::string pelkPreparedDocuments()
{
    const std::string home = pelkHomeDirectory();
    {
        PreparedFolder& folder = preparedFolder();
        std::lock_guard<std::mutex> hold(folder.lock);
        if (!home.empty() && folder.home == home)
            return folder.resolved;
    }
    return pelkPrepareDocumentsAgain();
}
