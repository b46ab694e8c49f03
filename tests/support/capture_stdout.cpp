/*
 * Points descriptor 1 at a temporary file that is already unlinked; finish() puts the saved
 * descriptor back and reads the file into mText. A negative mSavedFd marks that as done, so the
 * destructor may call it again.
 */
#include "tests/support/capture_stdout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

CaptureStdout::CaptureStdout()
{
    std::cout.flush();
    std::fflush(stdout);
    char name[] = "/tmp/ovsrv-stdout-XXXXXX";
    mCaptureFd = mkstemp(name);
    if (mCaptureFd < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name);
    mSavedFd = dup(STDOUT_FILENO);
    dup2(mCaptureFd, STDOUT_FILENO);
}

CaptureStdout::~CaptureStdout() { finish(); }

std::string CaptureStdout::finish()
{
    if (mSavedFd < 0)
        return mText;
    // Text still buffered has to reach the file before descriptor 1 switches back.
    std::cout.flush();
    std::fflush(stdout);
    dup2(mSavedFd, STDOUT_FILENO);
    close(mSavedFd);
    mSavedFd = -1;
    lseek(mCaptureFd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = read(mCaptureFd, buffer, sizeof buffer)) > 0)
        mText.append(buffer, static_cast<size_t>(got));
    close(mCaptureFd);
    mCaptureFd = -1;
    return mText;
}
