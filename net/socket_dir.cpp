// PELKSocket's directory tests (kept for their callers; the server calls neither).
#include <sys/stat.h>

#include <cerrno>

#include "foundation/text.h"
#include "net/socket.h"

// True only when stat succeeds and finds a directory; stat follows symbolic links, so a link to a
// directory passes. errorText is written only on failure, so a caller that reuses its string must
// go by the result, not by the text.
bool PELKSocket::dirExists(const std::string& path, std::string& errorText)
{
    struct stat info = {};
    // stat gets the trimmed path, while the messages quote path as it was passed.
    if (::stat(Trim(path, false).c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errorText = "A component of the path [" + path + "] is not a directory.";
        return false;
    }
    switch (errno) {
    case EBADF: errorText = "fd is bad."; break;
    case ENOMEM:
        errorText = "Out of memory (i.e., kernel memory) during stat on path [" + path + "].";
        break;
    case EACCES:
        errorText =
            "Search permission is denied for one of the directories in the path prefix of path ["
            + path + "].";
        break;
    case EFAULT: errorText = "Bad parameter passed to stat() on path [" + path + "]."; break;
    case ENOTDIR: errorText = "A component of the path [" + path + "] is not a directory."; break;
    case ELOOP:
        errorText = "Too many symbolic links encountered while traversing the path [" + path + "].";
        break;
    case ENAMETOOLONG: errorText = "File name [" + path + "] too long."; break;
    // Other errors, such as ENOENT for a missing path, return false and leave errorText as it came
    // in.
    default: break;
    }
    return false;
}

bool PELKSocket::isDir(const std::string& path)
{
    std::string scratch;
    return dirExists(path, scratch);
}
