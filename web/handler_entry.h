#pragma once
// The connection entry of the browser interface (app/connection_entry.h):
// one request object for the accepted descriptor, run until the connection
// ends, then deleted.
//
// Throws (std::bad_alloc) only when the request object cannot be built; the
// descriptor is then left open and untouched for the caller's 500 reply. An
// exception that leaves the run is traced at level 3 and dropped, and the
// object deleted all the same.
#include <string>

void ovServeBrowserConnection(int fd, const std::string& clientIP, int port);

// Installs ovServeBrowserConnection as the connection entry. The program's
// main calls it before anything listens, as do tests that serve browser
// connections; the application's own entries are ovInstallServices'.
void ovInstallBrowserHandler();
