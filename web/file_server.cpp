// OVHandler: the static files of the web root.
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/app_paths.h"
#include "foundation/text.h"
#include "web/handler.h"

namespace {

constexpr char kNotFound[] = "Requested object not found!";

bool hasControlByte(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// The real path of `path` ("" when it cannot be resolved: it does not
// exist, or a folder on the way cannot be searched).
std::string realPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::string OVHandler::resolveWebPath(const std::string& webRoot, const std::string& requestPath)
{
    if (webRoot.empty() || hasControlByte(requestPath))
        return {};
    std::string_view relative = requestPath;
    if (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    if (relative.empty())
        relative = "index.html";

    // "." and ".." applied to the names alone; climbing above the root is
    // a missing file. Names are taken as sent (never %-decoded).
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view name = relative.substr(start, end - start);
        if (name == "..") {
            if (names.empty())
                return {};
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string path = webRoot;
    AppendTrailingSlash(path);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            path += '/';
        path += names[i];
    }

    // Symbolic links are followed, but the target must stay inside the root.
    const std::string root = realPath(webRoot);
    const std::string target = realPath(path);
    if (root.empty() || target.empty())
        return {};
    const std::string inside = root.back() == '/' ? root : root + "/";
    if (target != root && target.compare(0, inside.size(), inside) != 0)
        return {};
    return target;
}

bool OVHandler::getFile()
{
    const std::string path = resolveWebPath(gWebBasePath, requestPath);
    if (path.empty() || !OVApp::fileExists(path)) {
        respondInvalidQuery(kNotFound, 404);
        return false;
    }
    // The page is known by the name the request gave, not by where a link
    // inside the root leads.
    const std::string relative = requestPath.empty() || requestPath == "/"
                                     ? std::string("index.html")
                                     : requestPath.substr(requestPath.front() == '/' ? 1 : 0);
    const bool indexPage = relative.find("index.html") != std::string::npos;
    std::string exchange, event, market;
    if (indexPage)
        setInitialMarketFromQuery(exchange, event, market);

    const std::string contentType = contentTypeOf(getFileExtension(gWebBasePath + relative));
    std::string body;
    if (!readWholeFile(path, body)) {
        respondInvalidQuery(kNotFound, 400);
        return false;
    }
    if (indexPage)
        fillIndexPage(body, exchange, event, market);
    if (contentType == "text/css")
        cssToBrowser(body);
    respondHTTP(200, "Success", contentType, body);
    return true;
}
