#pragma once
// What serves one browser connection, installed by the start-up function
// (ovInstallServices) that the program and the tests call; the request
// handler installs its own entry there.
//
// An entry owns the descriptor it is given: it serves the connection and
// closes it. It throws (a std::exception) only when its request object
// cannot be built, leaving the descriptor open and untouched; the caller then
// answers 500 and closes it. Installed and read from any thread.
#include <string>

struct ovConnectionServices {
    using ServeConnection = void (*)(int fd, const std::string& clientIP, int port);

    static void install(ServeConnection serve);
    static ServeConnection installed();
};

// Fills every entry of the program; main and the tests call it once before
// any listener starts. Idempotent.
void ovInstallServices();
