#pragma once
// A holder for the two ends of an operating-system pipe, a one-shot pause,
// and line helpers. The free functions keep no state; an lwPipe is used by
// one thread at a time.
#include <string>

// Owns up to two descriptors of one pipe (-1 when closed) and closes them
// once; it opens nothing itself: the owner stores descriptors it made.
class lwPipe {
public:
    lwPipe() = default;
    ~lwPipe();
    lwPipe(const lwPipe&) = delete;
    lwPipe& operator=(const lwPipe&) = delete;

    void closeRead();
    void closeWrite();
    // One write call of the text's bytes: its result, or 0 when closed.
    int write(const std::string& text);
    // One read call of at most 1024 bytes into `text` (emptied first): its
    // result, or 0 when closed.
    int read(std::string& text);

    int readDescriptor = -1;
    int writeDescriptor = -1;
};

// Pauses once for the given time (500 microseconds when both are 0 or less);
// a signal ends the pause early. Negative counts are read as 0 and the
// microseconds are kept below one second.
void takeABreak(int seconds, int microseconds);

// Removes every line feed and carriage return at the end; returns `text`.
std::string& chomp(std::string& text);
// Removes the first line (through its line feed) from `text` and returns it
// without line ends; a last line without a line feed comes back unchanged.
std::string getLineFromString(std::string& text);

// -x below 0, else x unchanged (-0.0 and NaN included).
double AsAbs(double x);
