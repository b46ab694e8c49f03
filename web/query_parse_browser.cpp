// OVHandler::browserCodeOf: the browser code of a User-Agent line. The
// families are tried in order; within one, the first row that holds wins.
// Every test is a case-sensitive search anywhere in the line.
#include <string_view>

#include "foundation/conversions.h"
#include "web/handler.h"

namespace {

// Holds views, not copies, so the line and the system name must outlive it; browserCodeOf keeps
// both alive for the whole call.
class UserAgent {
public:
    UserAgent(std::string_view line, std::string_view os)
        : mLine(line),
          mOs(os)
    {
    }

    bool has(std::string_view text) const { return mLine.find(text) != std::string_view::npos; }
    bool mac() const { return has("Macintosh;") || has("Intel Mac OS X"); }
    bool os(std::string_view tag) const { return mOs == tag; }
    std::string_view line() const { return mLine; }

private:
    std::string_view mLine;
    std::string_view mOs;
};

std::string firefox(const UserAgent& ua)
{
    // The numbered codes are for neither Ubuntu nor Mac: "Firefox/3.6" gives "FF3" elsewhere, but
    // "FFMac" when the line holds "Macintosh;".
    const bool plain = !ua.os("ubuntu") && !ua.mac();
    if (plain && ua.has("Firefox/1.5"))
        return "FF1.5";
    if (plain && ua.has("Firefox/2"))
        return "FF2";
    if (plain && ua.has("Firefox/3"))
        return "FF3";
    if ((ua.has("Ubuntu") || ua.os("ubuntu")) && !ua.mac())
        return "FFU";
    return ua.mac() ? "FFMac" : "FF";
}

std::string oldExplorer(const UserAgent& ua)
{
    if (ua.has("MSIE 4.01"))
        return "IE4.01";
    if (ua.has("MSIE 5.5"))
        return "IE5.5";
    // A line that names both versions falls through to the MSIE 7.0 row.
    if (ua.has("MSIE 6") && !ua.has("MSIE 7"))
        return "IE6";
    // Internet Explorer 8 in compatibility view calls itself MSIE 7.0 but still sends its Trident
    // token, which version 7 does not have.
    if (ua.has("MSIE 7.0"))
        return ua.has("Trident") ? "IE8.0C" : "IE7.0";
    if (ua.has("MSIE 8.0"))
        return "IE8.0";
    return "IE";
}

std::string compatibleExplorer(const UserAgent& ua)
{
    if (ua.has("MSIE 9."))
        return "IE9";
    if (ua.has("MSIE 10."))
        return "IE10";
    if (ua.has("MSIE 11.") && !ua.has("MSIE 7"))
        return "IE11";
    if (ua.has("MSIE 12.") && !ua.has("Trident"))
        return "IE12";
    if (ua.has("MSIE 13.") && ua.has("Trident"))
        return "IE13";
    if (ua.has("MSIE 14."))
        return "IE14";
    return "IE";
}

// Internet Explorer 11 sends no MSIE token by default, so the engine version is accepted as well:
// "Trident/6.0" gives "IE10" whatever the MSIE number says. A line that fits no row counts as the
// newest, "IE11".
std::string tridentExplorer(const UserAgent& ua)
{
    if (ua.has("rv:11") || ua.has("Trident/7.0"))
        return "IE11";
    if (ua.has("MSIE 10") || ua.has("Trident/6.0"))
        return "IE10";
    if (ua.has("MSIE 9") || ua.has("Trident/5.0"))
        return "IE9";
    return "IE11";
}

std::string chrome(const UserAgent& ua)
{
    constexpr std::string_view kMark = "Chrome/";
    // Needs a line that holds "Chrome/", which browserCodeOf has tested; otherwise find gives npos
    // and the sum wraps round.
    std::string_view version = ua.line().substr(ua.line().find(kMark) + kMark.size());
    version = version.substr(0, version.find('.'));
    std::string code = "GC";
    if (AsInt(std::string(version)) >= 9)
        code += "9";
    else if (ua.os("ubuntu") || ua.os("suse") || ua.os("fedora"))
        code += "U";
    if (ua.mac())
        code += "Mac";
    return code;
}

}  // namespace

std::string OVHandler::browserCodeOf(const std::string& userAgentLine, const std::string& osName)
{
    const UserAgent ua(userAgentLine, osName);
    if (ua.has("Firefox/") || ua.has("GranParadiso/") || ua.has("BonEcho/") || ua.has("Ubuntu"))
        return firefox(ua);
    if (ua.has("Mozilla/4.0 (compatible; MSIE"))
        return oldExplorer(ua);
    if (ua.has("Mozilla/5.0 (compatible; MSIE"))
        return compatibleExplorer(ua);
    if (ua.has("Mozilla/5.0") && ua.has("Windows NT") && (ua.has("Trident/") || ua.has("MSIE ")))
        return tridentExplorer(ua);
    // Must come before the Safari test, because Chrome's own line also contains "Safari/".
    if (ua.has("Chrome/"))
        return chrome(ua);
    if (ua.has("Safari/"))
        return ua.mac() ? "SMac" : "S";
    if (ua.has("Opera/"))
        return ua.has("Opera/8") ? "O8" : "O9";
    // An empty code leaves browserCode empty, so parseQueryHeader tries again at the handler's
    // next request.
    return {};
}
