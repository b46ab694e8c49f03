#pragma once
// Our server as the loopback HTTP benchmarks run it: header-only, as it calls
// the web library, which only the web benchmarks link.
#include <thread>

#include "net/socket.h"
#include "tests/net/loopback.h"
#include "web/handler_entry.h"

// Listens on a free loopback port for the rest of the process; each accepted
// connection gets its own thread running the browser connection entry, as
// the program's accept loops do. Returns the port, or -1 when it cannot
// listen. The listener and its accept thread are never stopped.
inline int listenForBrowsers()
{
    auto* listener = new PELKSocket;  // lives as long as the process
    const int fd = listener->listen(0, true);
    if (fd < 0)
        return -1;
    std::thread([listener] {
        for (;;) {
            const int client = listener->waitAcceptClient();
            if (client >= 0)
                std::thread(ovServeBrowserConnection, client, "127.0.0.1", 9080).detach();
        }
    }).detach();
    return loopback::boundPort(fd);
}
