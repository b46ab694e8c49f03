// PELKSocket's HTTP replies: the one reply head, the replies and the redirect page.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <ctime>

#include "foundation/clock.h"
#include "foundation/trace.h"
#include "net/socket.h"
#include "net/web_address.h"

namespace {

constexpr time_t kImageExpirySeconds = 86'400;

// RFC 1123 date, always in English and UTC: "Sun, 01 Mar 2026 00:00:05 GMT".
// Appended to `out`; the text of the last second is kept per thread.
void appendHttpDate(std::string& out, time_t when)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local time_t lastWhen = -1;
    thread_local char text[64];
    thread_local int length = 0;
    if (when != lastWhen || length <= 0) {
        tm utc = {};
        gmtime_r(&when, &utc);
        length = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                               kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                               utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
        lastWhen = when;
    }
    if (length > 0)
        out.append(text, static_cast<size_t>(std::min<int>(length, sizeof text - 1)));
}

template <typename Number>
void appendNumber(std::string& out, Number value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string escapeHtml(const std::string& text, bool forAttribute)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += forAttribute ? "&quot;" : "\""; break;
        case '\'': out += forAttribute ? "&#39;" : "'"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escapeScriptLiteral(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out;
}

// Only web addresses may be opened: "http:", "https:" or a relative address.
// Anything else ("javascript:", "data:", ...) would run in the page's origin.
bool isWebAddress(const std::string& address)
{
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f)
            return false;  // browsers drop these, which can hide a scheme
    return addressSchemeEnd(address) == std::string::npos || hasWebScheme(address, true);
}

// An HTML page (whatever its parameters), which a browser would render in a frame.
bool isPage(const std::string& contentType)
{
    constexpr std::string_view kHtml = "text/html";
    constexpr std::string_view kXhtml = "application/xhtml+xml";
    auto startsWith = [&](std::string_view type) {
        if (contentType.size() < type.size())
            return false;
        for (std::size_t i = 0; i < type.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(contentType[i])) != type[i])
                return false;
        return true;
    };
    return startsWith(kHtml) || startsWith(kXhtml);
}

}  // namespace

const std::string& PELKSocket::buildReplyHead(int status, const std::string& statusText,
                                              const std::string& contentType, size_t bodyLength,
                                              const std::string* origin)
{
    const time_t now = pelkClock::now();
    std::string& head = mReplyHead;  // reused: a kept connection builds it without allocating
    head.clear();
    head += "HTTP/1.1 ";
    appendNumber(head, status);
    head += ' ';
    head += statusText;
    head += "\r\nDate: ";
    appendHttpDate(head, now);
    head += "\r\nServer: Orvello Nova 1.0\r\nContent-Type: ";
    head += contentType;
    head += "\r\n";
    if (origin) {
        head += "Access-Control-Allow-Origin: ";
        head += *origin;
        head += "\r\n";
    }
    if (contentType.find("image") != std::string::npos) {
        head += "Cache-Control: private\r\nExpires: ";
        appendHttpDate(head, now + kImageExpirySeconds);
        head += "\r\n";
    } else {
        head += "Cache-Control: no-cache\r\n";
    }
    // A page is never shown inside another site's frame: one click on the
    // ladder places money. The old header for older browsers, the policy for
    // the rest.
    if (isPage(contentType))
        head += "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";
    // Announces what the server does: an idle connection is closed after
    // the socket's time-out, and only a 200 reply keeps it.
    if (status == 200 && mKeepAlive) {
        head += "Connection: Keep-Alive\r\nKeep-Alive: timeout=";
        appendNumber(head, mTimeout);
        head += "\r\n";
    } else {
        head += "Connection: close\r\n";
    }
    head += "Content-Length: ";
    appendNumber(head, bodyLength);
    head += "\r\n\r\n";
    return head;
}

bool PELKSocket::respondHTTP(int status, const std::string& statusText,
                             const std::string& contentType, const std::string& body)
{
    return respondHTTP(buildReplyHead(status, statusText, contentType, body.size(), nullptr), body);
}

bool PELKSocket::respondHTTP(int status, const std::string& statusText,
                             const std::string& contentType, const std::string& body,
                             const std::string& origin)
{
    return respondHTTP(buildReplyHead(status, statusText, contentType, body.size(), &origin), body);
}

bool PELKSocket::respondHTTP(const std::string& head, const std::string& body)
{
    if (gTrace.beginLine(9))
        gTrace << "respondHTTP " << body << std::endl;
    return send(head, body);
}

bool PELKSocket::redirect(const std::string& address)
{
    if (!isWebAddress(address))
        return false;
    const std::string attribute = escapeHtml(address, true);
    std::string page = "<html><head></head><body onload=\"";
    page += "Javascript:{var w = window.open(); w.opener = null; w.document.location = '";
    page += escapeHtml(escapeScriptLiteral(address), true);
    page += "';}";
    page += "\"><h1>Reloading</h1><a href=\"";
    page += attribute;
    page += "\">";
    page += escapeHtml(address, false);
    page += "</a><form method=\"GET\" action=\"";
    page += attribute;
    page +=
        "\"><input type=\"button\" value=\"Open This Tab\" id=\"redirectMe\" name=\"redirectMe\" "
        "onclick=\"Javascript:window.close()\" /></form></body></html>";
    return respondHTTP(200, "Success", "text/html", page);
}
