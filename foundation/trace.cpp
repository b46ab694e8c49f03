#include "foundation/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/clock.h"
#include "foundation/home.h"
#include "foundation/timetext.h"

namespace {

// Opens `path` on `stream` so that only the user may read it: the file is
// created (or emptied, or appended to) with mode 0600 first, and an existing
// file gets that mode too, before the stream opens it.
bool openPrivately(std::ofstream& stream, const std::string& path, bool append)
{
    if (path.empty())
        return false;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool privateMode = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    if (!privateMode)
        return false;
    stream.open(path, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    return stream.is_open();
}

}  // namespace

LWTrace::LWTrace()
{
    const std::string dataPath = myDocumentsDataPath();
    if (!dataPath.empty())
        traceFile = dataPath + "OVEAudit.txt";
}

LWTrace& LWTrace::instance()
{
    static LWTrace* const sTrace = new LWTrace;
    return *sTrace;
}

std::string LWTrace::myDocumentsDataPath() { return pelkDataDirectory(); }

void LWTrace::init(int level, const char* file)
{
    traceLevel.store(level, std::memory_order_relaxed);
    if (file != nullptr) {
        std::lock_guard lock(mWriteLock);
        traceFile = file;
    }
}

bool LWTrace::isOpen()
{
    if (mIsOpen.load(std::memory_order_acquire))
        return true;
    if (mOpenFailed.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(mWriteLock);
    if (!mIsOpen.load(std::memory_order_relaxed) && !mOpenFailed.load(std::memory_order_relaxed)) {
        const bool opened = openTraceFile();
        mOpenFailed.store(!opened, std::memory_order_release);
        mIsOpen.store(opened, std::memory_order_release);
    }
    return mIsOpen.load(std::memory_order_relaxed);
}

bool LWTrace::openTraceFile() { return openPrivately(*this, traceFile, false); }

void LWTrace::close()
{
    std::lock_guard lock(mWriteLock);
    if (std::ofstream::is_open())
        std::ofstream::close();
}

bool LWTrace::startLine()
{
    if (!isOpen())
        return false;
    Line& line = threadLine();
    line.text.str(std::string());
    line.text.clear();
    // Formatted apart from the line's stream, whose flags the writer owns.
    line.text << TimeToHHMMSS(pelkClock::now()) + " ["
                     + std::to_string(static_cast<int64_t>(threadId())) + "] ";
    line.open = true;
    return true;
}

void LWTrace::endLine(Line& line)
{
    line.text << '\n';
    const std::string text = line.text.str();
    line.text.str(std::string());
    line.open = false;
    std::lock_guard lock(mWriteLock);
    if (!mIsOpen.load(std::memory_order_relaxed))
        return;  // a failed rotation ended the trace
    if (mWritten > 0 && mWritten + text.size() > sRotationBytes.load(std::memory_order_relaxed))
        rotate();
    if (!std::ofstream::is_open())
        reopenAfterFailure();  // the last line failed and the file could not be opened again
    if (!std::ofstream::is_open())
        return;
    write(text.data(), static_cast<std::streamsize>(text.size()));
    flush();
    if (good())
        mWritten += text.size();
    else
        reopenAfterFailure();
}

void LWTrace::reopenAfterFailure()
{
    // A write that failed (a full disk, a size limit) leaves the stream
    // failed for good and its buffer holding the line: the stream starts
    // afresh on the same file, its size counted from what the file really
    // holds, so the next line is tried again and the rotation point stays
    // true. A file that cannot be opened now is tried again at the next line.
    clear();
    std::ofstream::close();  // may fail again to write the buffer; closes all the same
    clear();
    if (!openPrivately(*this, traceFile, true))
        return;
    struct stat info {};
    mWritten = ::stat(traceFile.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                   ? static_cast<std::size_t>(info.st_size)
                   : 0;
}

void LWTrace::rotate()
{
    // One previous file is kept beside the trace; the trace starts afresh.
    // Only a regular file is moved: a trace sent to a device or a pipe
    // ("-T /dev/stderr") is never renamed, only counted afresh.
    mWritten = 0;
    struct stat info {};
    if (::lstat(traceFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    std::ofstream::close();
    ::rename(traceFile.c_str(), (traceFile + kPreviousSuffix).c_str());
    if (!openPrivately(*this, traceFile, false)) {
        mIsOpen.store(false, std::memory_order_release);
        mOpenFailed.store(true, std::memory_order_release);
    }
}

void LWTrace::setRotationBytes(std::size_t bytes)
{
    sRotationBytes.store(bytes > 0 ? bytes : kDefaultRotationBytes, std::memory_order_relaxed);
}

bool LWTrace::readRotationSetting()
{
    const char* value = std::getenv("OVSRV_TRACE_BYTES");
    if (value == nullptr || *value == '\0')
        return true;
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0' || bytes == 0 || value[0] == '-') {
        std::fprintf(stderr, "OVSRV_TRACE_BYTES=%s is not a positive number; using %zu.\n", value,
                     kDefaultRotationBytes);
        std::fflush(stderr);
        return false;
    }
    setRotationBytes(static_cast<std::size_t>(bytes));
    return true;
}

LWTrace& operator<<(LWTrace& trace, std::ostream& (*manipulator)(std::ostream&))
{
    LWTrace::Line& line = LWTrace::threadLine();
    if (!line.open)
        return trace;
    if (manipulator == &std::endl<char, std::char_traits<char>>)
        trace.endLine(line);
    else
        manipulator(line.text);
    return trace;
}

LWTrace& operator<<(LWTrace& trace, std::ios_base& (*manipulator)(std::ios_base&))
{
    LWTrace::Line& line = LWTrace::threadLine();
    if (line.open)
        manipulator(line.text);
    return trace;
}

void LWTrace::initCallMonitor()
{
    const std::string dataPath = myDocumentsDataPath();
    std::lock_guard lock(mCounterLock);
    if (!mApiCounter.is_open() && !dataPath.empty())
        openPrivately(mApiCounter, dataPath + "OVEAPICallCounter.csv", true);
}

void LWTrace::traceCalls(const char* digits, const char* header)
{
    std::lock_guard lock(mCounterLock);
    if (!mAllowIt) {
        mApiCounter << NowStringYYYYMMDDHHMMSS() << "," << (header != nullptr ? header : "")
                    << std::endl;
        mAllowIt = true;
        return;
    }
    // Row number, each digit's count, the total of the first five after the
    // fifth, then the total of the rest and the grand total.
    mApiCounter << mSeconds++ << ",";
    int total = 0;
    int firstGroup = 0;
    int position = 0;
    for (const char* c = digits != nullptr ? digits : ""; *c != '\0'; ++c) {
        const int count = *c - '0';
        total += count;
        mApiCounter << count << ",";
        if (++position == 5) {
            firstGroup = total;
            mApiCounter << firstGroup << ",";
        }
    }
    mApiCounter << total - firstGroup << "," << total << std::endl;
}
