#pragma once
// How the stop commands ("/die", "/shutdownIfRequired") pause and end the
// process: by default PELKSocket::takeABreak and pelkEndProcess (flush,
// _exit). Tests and fuzz targets replace both at once, before any request
// runs, so a stop command records instead of ending the test.
struct OVHandlerStop {
    void (*pause)(int seconds);
    void (*end)(int status);
};

// A null member restores that default.
void ovReplaceHandlerStop(OVHandlerStop stop);
void ovHandlerPause(int seconds);
void ovHandlerEnd(int status);
