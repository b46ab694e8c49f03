#pragma once
// The loopback guard: what keeps other web pages out of a server that any
// page in the user's browser can reach on 127.0.0.1. Two checks over a
// parsed request's header lines:
// - Host: when present it must name this server ("127.0.0.1" or
//   "localhost", either case, with a listening port), which defeats DNS
//   rebinding (the rebound name arrives in Host).
// - Cross-site, for command paths and for a static file fetched as
//   anything but a document (a frame, an image, a script of a foreign
//   page): the initiator (Origin, else the origin of Referer) must be one
//   of ours; without one, fetch metadata must not say another site.
// Header names are matched without case, the first occurrence counts,
// values are trimmed. Pure and allocation-free; any thread.
#include <string>
#include <string_view>
#include <vector>

// The ports this server listens on: base .. base + 4 and listen + 5.
struct OVListeningPorts {
    int base = 9080;
    int listen = 9080;

    bool contains(long port) const
    {
        return (port >= base && port <= base + 4) || port == listen + 5;
    }
    // The ports of the running program (gBasePort, gListenPort).
    static OVListeningPorts current();
};

enum class OVGuardVerdict { pass, hostNotAllowed, crossSite };

// `command`: the path names a command (table row, base-thread command or
// stop command) rather than a static file. `headerLines`: the request line
// first, as the parser keeps them.
OVGuardVerdict ovCheckLoopbackRequest(const std::vector<std::string>& headerLines, bool command,
                                      const OVListeningPorts& ports);

// Whether `origin` ("http://host:port", also a whole Referer address) is one
// of this server's own origins.
bool ovIsOwnOrigin(std::string_view origin, const OVListeningPorts& ports, bool wholeAddress);
