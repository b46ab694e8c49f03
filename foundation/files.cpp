/*
 * Reads whole files into memory, writes data out and renames files. Reading and writing hold the
 * stream in a File, so an early return still closes it. Failures come back as null, 0 or false,
 * and only RenameFile explains them, by turning errno into a sentence.
 */
#include "foundation/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// unique_ptr calls this only for a non-null stream, so a failed fopen is never closed. The result
// of fclose is dropped here, which is why pelkWriteFile closes its stream itself after writing.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string quoted(const std::string& path) { return "[" + path + "]"; }

std::string renameFailure(int error, const std::string& from, const std::string& to)
{
    const std::string f = quoted(from);
    const std::string t = quoted(to);
    switch (error) {
    case EPERM:
        return "The directory containing " + f
               + " has the sticky bit set and the process owns "
                 "neither the file nor that directory and is not privileged, or "
               + t + " is an existing file in such a directory.";
    case ENOENT:
        return "A directory component in " + f + " or " + t
               + " does not exist or is a dangling symbolic link.";
    case ENOMEM: return "Insufficient kernel memory was available.";
    case EACCES:
        return "Write permission is denied for the directory containing " + f + " or " + t
               + ", or search permission is denied for one of the directories in the path prefix "
                 "of "
               + f + " or " + t + ", or " + f
               + " is a directory and does not allow write permission (needed to update the .. "
                 "entry).";
    case EFAULT: return f + " or " + t + " points outside your accessible address space.";
    case EBUSY:
        return f + " or " + t
               + " is a directory that is in use by some process (perhaps as "
                 "current working directory, or as root directory, or because it was open for "
                 "reading) or is in use by the system (for example as mount point).";
    case EEXIST:
    case ENOTEMPTY:
        return t
               + " is a nonempty directory, that is, it contains entries other than \".\" and "
                 "\"..\".";
    case ENOTDIR:
        return "A component used as a directory in " + f + " or " + t
               + " is not, in fact, a directory, or " + f + " is a directory and " + t
               + " exists but is not a directory.";
    case EISDIR: return t + " is an existing directory, but " + f + " is not a directory.";
    case EINVAL:
        return t + " contains a path prefix of " + f
               + ", that is, an attempt was made to make a directory a subdirectory of itself.";
    case ENOSPC: return "The device containing " + t + " has no room for the new directory entry.";
    case EROFS: return "The file is on a read-only filesystem.";
    case EMLINK:
        return f
               + " already has the maximum number of links to it, or it is a directory and "
                 "the directory containing "
               + t + " has the maximum number of links.";
    case ELOOP:
        return "Too many symbolic links were encountered in resolving " + f + " or " + t + ".";
    case ENAMETOOLONG: return f + " or " + t + " was too long.";
    // Codes without a sentence, such as EXDEV for a move between file systems, give an empty text,
    // so callers must go by the result of RenameFile and not by errorText.
    default: return {};
    }
}

}  // namespace

// Returns a malloc buffer that the caller must release with free, or null on failure. The length
// is not passed back, so a file holding NUL bytes looks shorter to string functions. An empty file
// gives an empty text, not null.
char* pelkReadFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    File file(std::fopen(path, "r"));
    if (!file)
        return nullptr;
    // Check what was opened, not the path: a directory must not yield a
    // bogus size, and a link to a regular file still reads.
    struct stat status;
    if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    // The extra byte is for the closing NUL: a 5-byte file takes 6 bytes, and got is at most 5.
    auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (buffer == nullptr)
        return nullptr;
    // A file that shrank meanwhile gives what could be read.
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), file.get());
    buffer[got] = '\0';
    return buffer;
}

int pelkWriteFile(const char* path, const char* data, int length)
{
    if (path == nullptr)
        return 0;
    // Printed before the data is checked, so a call that then writes nothing shows its path too.
    std::printf("%s\n", path);
    std::fflush(stdout);
    if (data == nullptr || length < 0)
        return 0;
    // Mode w empties an existing file at once, so a later return of 0 does not mean the old
    // content is still there.
    File file(std::fopen(path, "w"));
    if (!file)
        return 0;
    // A length of 0 means NUL-terminated data: "abc" with length 0 writes 3 bytes. Data with NUL
    // bytes inside needs its real length.
    const size_t count = length == 0 ? std::strlen(data) : static_cast<size_t>(length);
    if (count == 0)
        return 0;
    const size_t written = std::fwrite(data, 1, count, file.get());
    // Buffered bytes that fail to reach the file were not written.
    if (std::fclose(file.release()) != 0)
        return 0;
    return static_cast<int>(written);
}

bool RenameFile(std::string from, std::string to, std::string& errorText)
{
    errorText.clear();
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // errno is read right after the failed rename, before another library call can change it.
    errorText = renameFailure(errno, from, to);
    return false;
}
