#pragma once
// The trace: the server's diagnostic log, one file in the data directory.
// A writer asks beginLine(level) and, only when it answers true, writes the
// rest of the line and ends it with std::endl:
//
//     if (gTrace.beginLine(3))
//         gTrace << "getLadderBets >>> " << marketId << std::endl;
//
// Each thread builds its line in a buffer of its own; std::endl writes the
// whole line under a lock and flushes it, so lines of different threads
// never mix. Text written without an accepted beginLine goes nowhere, and a
// line left unfinished is dropped by the thread's next beginLine. Write on
// the trace only through the operators below, never through it as a plain
// std::ostream.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <ios>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

class LWTrace : public std::ofstream {
public:
    LWTrace();

    // The process's trace: created on first use, never destroyed (detached
    // threads may trace after main returns). Reach it through gTrace.
    static LWTrace& instance();

    // Sets the level; a non-null file replaces the file name, which takes
    // effect only while no line has been written yet.
    void init(int level, const char* file);
    // Whether a line of `level` is written; when it is, starts the calling
    // thread's line with "HH:MM.SS [thread] ".
    bool beginLine(int level) { return passes(level) && startLine(); }
    // Opens the trace file on first use; a failed open is never retried.
    bool isOpen();
    // Closes the file for good: later lines reach no file.
    void close();

    // Size cap: a line that would take the file past it first moves the
    // file to its name + ".1" (replacing the one there) and starts an empty
    // one, so the trace holds at most about twice the cap. Default 16 MiB;
    // readRotationSetting takes OVSRV_TRACE_BYTES (read once at start; a
    // value that is not a positive number is refused on standard error).
    static constexpr std::size_t kDefaultRotationBytes = 16u * 1024 * 1024;
    static constexpr const char* kPreviousSuffix = ".1";
    static void setRotationBytes(std::size_t bytes);
    static bool readRotationSetting();
    std::string& getTraceFile() { return traceFile; }
    static int getTraceLevel() { return traceLevel.load(std::memory_order_relaxed); }
    static pthread_t threadId() { return pthread_self(); }
    // The data directory (pelkDataDirectory, foundation/home.h).
    static std::string myDocumentsDataPath();

    // The call-counter file: opened for appending by initCallMonitor (a
    // second call keeps the open file); traceCalls writes a header line on
    // its first call and one row of counts on each later one.
    void initCallMonitor();
    void traceCalls(const char* digits, const char* header);

    // The level test alone: one atomic load. -1 writes nothing, -2 writes
    // level-0 lines only, any other level v the lines of level <= v.
    static bool passes(int level)
    {
        const int current = traceLevel.load(std::memory_order_relaxed);
        if (current == -2)
            return level == 0;
        return current != -1 && level <= current;
    }

    // The calling thread's line under construction (internal to the
    // operators below).
    struct Line {
        std::ostringstream text;
        bool open = false;
    };
    static Line& threadLine()
    {
        thread_local Line line;
        return line;
    }
    // Writes the calling thread's line whole, with its line end, and flushes.
    void endLine(Line& line);

private:
    bool startLine();
    bool openTraceFile();
    void rotate();              // under mWriteLock
    void reopenAfterFailure();  // under mWriteLock

    // Process-wide: read on every trace call, before the trace exists.
    static inline std::atomic<int> traceLevel{-1};

    std::string traceFile;
    std::mutex mWriteLock;             // the file, its name and the open state
    std::atomic<bool> mIsOpen{false};  // lIsOpen: an open was attempted and succeeded
    std::atomic<bool> mOpenFailed{false};
    std::size_t mWritten = 0;  // bytes in the current file; under mWriteLock
    static inline std::atomic<std::size_t> sRotationBytes{kDefaultRotationBytes};

    std::mutex mCounterLock;  // the call-counter file and its counts
    std::ofstream mApiCounter;
    bool mAllowIt = false;  // the header line has been written
    int mSeconds = 0;       // number of the next row
};

template <class T>
LWTrace& operator<<(LWTrace& trace, const T& value)
{
    LWTrace::Line& line = LWTrace::threadLine();
    if (line.open)
        line.text << value;
    return trace;
}

// Manipulators; std::endl ends the line.
LWTrace& operator<<(LWTrace& trace, std::ostream& (*manipulator)(std::ostream&));
LWTrace& operator<<(LWTrace& trace, std::ios_base& (*manipulator)(std::ios_base&));

// gTrace: a constant handle on the process's trace, usable from any static
// constructor. The level test runs before the trace is reached, so a line
// that is filtered out costs one atomic load.
class LWTraceHandle {
public:
    bool beginLine(int level) const
    {
        return LWTrace::passes(level) && LWTrace::instance().beginLine(level);
    }
    void init(int level, const char* file) const { LWTrace::instance().init(level, file); }
    bool isOpen() const { return LWTrace::instance().isOpen(); }
    void close() const { LWTrace::instance().close(); }
    std::string& getTraceFile() const { return LWTrace::instance().getTraceFile(); }
    int getTraceLevel() const { return LWTrace::getTraceLevel(); }
    pthread_t threadId() const { return LWTrace::threadId(); }
    std::string myDocumentsDataPath() const { return LWTrace::myDocumentsDataPath(); }
    void initCallMonitor() const { LWTrace::instance().initCallMonitor(); }
    void traceCalls(const char* digits, const char* header) const
    {
        LWTrace::instance().traceCalls(digits, header);
    }
    operator LWTrace&() const { return LWTrace::instance(); }
};

inline constexpr LWTraceHandle gTrace{};

template <class T>
LWTrace& operator<<(const LWTraceHandle&, const T& value)
{
    return LWTrace::instance() << value;
}

inline LWTrace& operator<<(const LWTraceHandle&, std::ostream& (*manipulator)(std::ostream&))
{
    return LWTrace::instance() << manipulator;
}

inline LWTrace& operator<<(const LWTraceHandle&, std::ios_base& (*manipulator)(std::ios_base&))
{
    return LWTrace::instance() << manipulator;
}
