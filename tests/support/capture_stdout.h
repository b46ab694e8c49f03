#pragma once
#include <string>

// Redirects the process's standard output (file descriptor 1, C stdio and
// std::cout) into a buffer until finish() or destruction.
class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    // Restores standard output and returns what was written meanwhile.
    std::string finish();

private:
    int mSavedFd = -1;
    int mCaptureFd = -1;
    std::string mText;
};
