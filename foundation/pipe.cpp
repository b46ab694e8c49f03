/*
 * Reads, writes and closes the two ends of a pipe, where descriptor -1 means closed, and adds a
 * short pause and small text and number helpers.
 */
#include "foundation/pipe.h"

#include <sys/select.h>
#include <unistd.h>

namespace {

void closeDescriptor(int& descriptor)
{
    if (descriptor != -1)
        ::close(descriptor);
    // Makes a repeated close harmless: the destructor closes both ends even after an explicit
    // closeRead or closeWrite.
    descriptor = -1;
}

}  // namespace

lwPipe::~lwPipe()
{
    closeRead();
    closeWrite();
}

void lwPipe::closeRead() { closeDescriptor(readDescriptor); }

void lwPipe::closeWrite() { closeDescriptor(writeDescriptor); }

int lwPipe::write(const std::string& text)
{
    if (writeDescriptor == -1)
        return 0;
    // One attempt: the result may be less than the text's size, or -1 on failure.
    return static_cast<int>(::write(writeDescriptor, text.data(), text.size()));
}

int lwPipe::read(std::string& text)
{
    text.clear();
    if (readDescriptor == -1)
        return 0;
    char buffer[1024];
    const ssize_t got = ::read(readDescriptor, buffer, sizeof buffer);
    if (got > 0)
        text.assign(buffer, static_cast<size_t>(got));
    // 0 means end of data or a closed end, -1 a failure; `text` is empty either way.
    return static_cast<int>(got);
}

void takeABreak(int seconds, int microseconds)
{
    timeval wait{};
    wait.tv_sec = seconds < 0 ? 0 : seconds;
    // Without a positive argument the pause is 500 microseconds, not zero.
    if (seconds <= 0 && microseconds <= 0)
        wait.tv_usec = 500;
    else if (microseconds < 0)
        wait.tv_usec = 0;
    else
        wait.tv_usec = microseconds > 999999 ? 999999 : microseconds;
    ::select(0, nullptr, nullptr, nullptr, &wait);
}

std::string& chomp(std::string& text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string getLineFromString(std::string& text)
{
    const size_t end = text.find('\n');
    // An unfinished last line is handed out unchomped, leaving `text` empty.
    if (end == std::string::npos) {
        std::string line;
        line.swap(text);
        return line;
    }
    std::string line = text.substr(0, end + 1);
    text.erase(0, end + 1);
    return chomp(line);
}

double AsAbs(double x) { return x < 0 ? -x : x; }
