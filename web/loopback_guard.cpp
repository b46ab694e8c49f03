#include "web/loopback_guard.h"

#include <optional>

#include "app/entry.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The header lines the guard reads, in `kGuardNames` order.
enum GuardHeader { kHost, kFetchDest, kOrigin, kReferer, kFetchSite, kGuardHeaders };
constexpr std::string_view kGuardNames[kGuardHeaders] = {"Host", "Sec-Fetch-Dest", "Origin",
                                                         "Referer", "Sec-Fetch-Site"};

// For each guard name, the trimmed value of the first header line called
// so; none when no line is. One pass over the lines; the request line
// (first) is no header.
void guardHeaders(const std::vector<std::string>& lines,
                  std::optional<std::string_view> (&values)[kGuardHeaders])
{
    int missing = kGuardHeaders;
    for (size_t i = 1; i < lines.size() && missing > 0; ++i) {
        const std::string_view line = lines[i];
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trim(line.substr(0, colon));
        for (int h = 0; h < kGuardHeaders; ++h) {
            if (!values[h] && equalsIgnoreCase(name, kGuardNames[h])) {
                values[h] = trim(line.substr(colon + 1));
                --missing;
                break;  // the names differ: no other can match
            }
        }
    }
}

// A port of 1 to 5 decimal digits, nothing else; -1 otherwise.
long portNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 5)
        return -1;
    long port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        port = port * 10 + (c - '0');
    }
    return port;
}

// "127.0.0.1:P" or "localhost:P" (host in any case), P a listening port.
bool ownHostAndPort(std::string_view authority, const OVListeningPorts& ports)
{
    const size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view host = authority.substr(0, colon);
    if (host != "127.0.0.1" && !equalsIgnoreCase(host, "localhost"))
        return false;
    return ports.contains(portNumber(authority.substr(colon + 1)));
}

}  // namespace

OVListeningPorts OVListeningPorts::current() { return {gBasePort, gListenPort}; }

bool ovIsOwnOrigin(std::string_view origin, const OVListeningPorts& ports, bool wholeAddress)
{
    constexpr std::string_view kScheme = "http://";
    if (origin.size() < kScheme.size()
        || !equalsIgnoreCase(origin.substr(0, kScheme.size()), kScheme))
        return false;
    std::string_view authority = origin.substr(kScheme.size());
    const size_t end = authority.find_first_of("/?#");
    if (end != std::string_view::npos) {
        // An Origin is the bare scheme, host and port; an address may go on.
        if (!wholeAddress)
            return false;
        authority = authority.substr(0, end);
    }
    // User information ("localhost:9080@evil.test") names another host.
    if (authority.find('@') != std::string_view::npos)
        return false;
    return ownHostAndPort(authority, ports);
}

OVGuardVerdict ovCheckLoopbackRequest(const std::vector<std::string>& headerLines, bool command,
                                      const OVListeningPorts& ports)
{
    std::optional<std::string_view> headers[kGuardHeaders];
    guardHeaders(headerLines, headers);
    if (const auto& host = headers[kHost]; host && !ownHostAndPort(*host, ports))
        return OVGuardVerdict::hostNotAllowed;

    if (!command) {
        // A page opened by a link or typed address is a document: allowed
        // from anywhere. Frames, images, scripts of other pages are not.
        const auto& destination = headers[kFetchDest];
        if (!destination || equalsIgnoreCase(*destination, "document"))
            return OVGuardVerdict::pass;
    }
    if (const auto& origin = headers[kOrigin])
        return ovIsOwnOrigin(*origin, ports, false) ? OVGuardVerdict::pass
                                                    : OVGuardVerdict::crossSite;
    if (const auto& referer = headers[kReferer])
        return ovIsOwnOrigin(*referer, ports, true) ? OVGuardVerdict::pass
                                                    : OVGuardVerdict::crossSite;
    const auto& site = headers[kFetchSite];
    if (!site || equalsIgnoreCase(*site, "none") || equalsIgnoreCase(*site, "same-origin"))
        return OVGuardVerdict::pass;
    return OVGuardVerdict::crossSite;
}
