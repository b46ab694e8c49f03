// OVHandler: whole-file reads and writes, and the payload of a reply.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "web/handler.h"

namespace {

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : mFd(fd)
    {
    }
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    // Two holders of one descriptor number would close it twice, and the second close could hit a
    // descriptor opened in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

}  // namespace

bool OVHandler::readWholeFile(const std::string& path, std::string& content, struct stat* identity)
{
    content.clear();
    // Non-blocking: a FIFO planted in the root must not hold the thread.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    // The stat is taken from the open descriptor, so it describes the file being read even if the
    // path is replaced meanwhile. A folder can be opened read-only too, but is refused here.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (identity)
        *identity = info;
    content.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            content.clear();
            return false;
        }
        if (got == 0)
            break;  // shrunk while read: what was there
        done += static_cast<size_t>(got);
    }
    // With 1000 bytes announced by the stat and 600 read before the end, the 400 unread zero bytes
    // are cut off.
    content.resize(done);
    return true;
}

std::string OVHandler::loadFile(const std::string& path)
{
    std::string content;
    // The result is dropped on purpose of the "" return: a failed read leaves content empty, so
    // callers cannot tell it from an empty file.
    readWholeFile(path, content);
    return content;
}

bool OVHandler::saveFile(const std::string& path, const std::string& content)
{
    // The mode applies only to a file created here; an existing one keeps its own and is emptied
    // at once, before the first write.
    const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return false;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = ::write(file.get(), content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string OVHandler::extractLastMenu(const std::string& reply)
{
    constexpr std::string_view kErrorEnd = "</ErrorText>";
    const size_t begin = reply.find(kErrorEnd);
    const size_t end = reply.find("</OVR>");
    // For "</ErrorText>abc</OVR>", begin is 0 and end is 15, so the 3 bytes from 12 on are
    // returned. A closing tag standing earlier would make the unsigned length wrap round, hence
    // the third test.
    if (begin == std::string::npos || end == std::string::npos || end < begin + kErrorEnd.size())
        return {};
    return reply.substr(begin + kErrorEnd.size(), end - begin - kErrorEnd.size());
}
