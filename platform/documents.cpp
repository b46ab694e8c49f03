/*
 * Builds the Documents path from the home directory and creates the folder if it is missing.
 */
#include "platform/documents.h"

#include "foundation/home.h"
#include "platform/file_manager.h"

std::string pelkDocumentsDirectory()
{
    std::string home = pelkHomeDirectory();
    if (home.empty())
        return {};
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A home of "/" would otherwise give "//Documents".
    std::string documents = (home == "/" ? "" : home) + "/Documents";
    if (!pelkFileExists(documents))
        pelkCreateDirectory(documents, false, 0700);
    return documents;
}
