// OVApp's data paths, file tests and whole-file reads and writes.
#include "app/app_paths.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <memory>

#include "app/app.h"
#include "foundation/home.h"
#include "foundation/text.h"
#include "net/socket.h"
#include "app/build_version.h"

std::string& gDataBasePath = *new std::string();
std::string& gWebBasePath = *new std::string();

namespace {

// The first word of the installed front end's version file becomes the
// version text; no file: "2.x"; a file without a word changes nothing.
void readVersionText(const std::string& dataDirectory)
{
    std::ifstream in;
    if (!dataDirectory.empty())
        in.open(dataDirectory + "htdocs/currentversion.txt");
    if (!in.is_open()) {
        gBuildVersion = "2.x";
        return;
    }
    std::string word;
    in >> word;
    word = Trim(word, true);
    if (!word.empty())
        gBuildVersion = word;
}

bool writeAll(int fd, const std::string& text)
{
    const char* bytes = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Opens `path` without waiting (a pipe at that name must not hang a request
// thread) and keeps it only when it is a regular file; -1 otherwise. A file
// it creates is private.
int openRegularFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The whole file: as many bytes as its size says, then on to the end.
bool readAll(int fd, std::string& text)
{
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<size_t>(info.st_size));
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        text.append(chunk.data(), static_cast<size_t>(got));
    }
}

}  // namespace

std::string OVApp::appDataPath()
{
    static const std::string& path = *[] {
        auto* directory = new std::string(pelkDataDirectory());
        readVersionText(*directory);
        return directory;
    }();
    return path;
}

std::string OVApp::myDocumentsDataPath()
{
    static const std::string& path = *new std::string(pelkDataDirectory());
    return path;
}

std::string OVApp::installPath()
{
    static const std::string& path = *[] {
        std::array<char, 1024> buffer{};
        auto* directory =
            new std::string(::getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : "");
        AppendTrailingSlash(*directory);
        return directory;
    }();
    return path;
}

bool OVApp::fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool OVApp::isReadable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool OVApp::isWritable(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; }

bool OVApp::dirExists(const std::string& path, std::string& errorText)
{
    return PELKSocket::dirExists(path, errorText);
}

bool OVApp::isDir(const std::string& path) { return PELKSocket::isDir(path); }

std::string OVApp::loadFileData(const std::string& name)
{
    const std::string directory = appDataPath();
    if (directory.empty())
        return {};  // no home: never a file of the working directory
    const int fd = openRegularFile(directory + name, O_RDONLY);
    if (fd < 0)
        return {};
    std::string text;
    if (!readAll(fd, text))
        text.clear();
    ::close(fd);
    return text;
}

// The text goes to a private file beside the name, which is then renamed
// over it: a reader (a login reading the rate while it is set) sees the old
// text or the new one, never an emptied file. Something other than a
// regular file at the name is left alone and nothing is written.
bool OVApp::saveFileData(const std::string& name, const std::string& text)
{
    const std::string directory = appDataPath();
    if (directory.empty())
        return false;
    const std::string path = directory + name;
    struct stat existing = {};
    if (::stat(path.c_str(), &existing) == 0 ? !S_ISREG(existing.st_mode) : errno != ENOENT)
        return false;
    static std::atomic<unsigned> serial{0};
    const std::string temporary =
        path + ".new" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = openRegularFile(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
    if ((::close(fd) == 0) && written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::string OVApp::generateHash(const std::string& text)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1
        || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}
