#pragma once
// The one way the server process ends. Detached threads run until the very
// end, so no exit handler or static destructor may run under them: the end
// flushes what must reach the user and calls _exit.

// Runs once, before standard output and error are flushed: the application
// ends its audit log here. Set before any thread starts; may be null.
using pelkProcessEndHook = void (*)();
void pelkSetProcessEndHook(pelkProcessEndHook hook);

// Runs the hook, flushes standard output and error and calls _exit(status)
// (trace lines are flushed as they are written). Returns only when a test replaced the ending.
void pelkEndProcess(int status);

// Tests: replaces the whole ending (null restores _exit). The replacement
// gets the status and is called instead of the steps above.
using pelkProcessEnding = void (*)(int status);
void pelkReplaceProcessEnd(pelkProcessEnding ending);
