// OVHandler: the static files of the web root, kept in memory while they
// stay unchanged (web/static_files.h).
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/app_paths.h"
#include "app/build_version.h"
#include "foundation/text.h"
#include "web/handler.h"
#include "web/static_files.h"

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

std::string OVHandler::joinWebPath(const std::string& webRoot, const std::string& requestPath)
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
    return path;
}

std::string OVHandler::resolveWebPath(const std::string& webRoot, const std::string& requestPath)
{
    const std::string path = joinWebPath(webRoot, requestPath);
    if (path.empty())
        return {};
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

std::shared_ptr<const OVStaticFile> OVHandler::staticFile(int& failure) const
{
    failure = 0;
    // Known by the root and the path as sent: the content type and whether
    // it is the index page come from the latter.
    std::string key = gWebBasePath;
    key += '\0';
    key += requestPath;
    OVStaticFiles& files = OVStaticFiles::shared();
    if (std::shared_ptr<const OVStaticFile> kept = files.find(key)) {
        struct stat now;
        if (::stat(kept->path().c_str(), &now) == 0 && kept->unchangedAt(now))
            return kept;
    }

    const std::string target = resolveWebPath(gWebBasePath, requestPath);
    if (target.empty() || !OVApp::fileExists(target)) {
        files.forget(key);
        failure = 404;
        return nullptr;
    }
    // The page is known by the name the request gave, not by where a link
    // inside the root leads.
    const std::string relative = requestPath.empty() || requestPath == "/"
                                     ? std::string("index.html")
                                     : requestPath.substr(requestPath.front() == '/' ? 1 : 0);
    std::string bytes;
    struct stat identity;
    if (!readWholeFile(target, bytes, &identity)) {
        files.forget(key);
        failure = 400;
        return nullptr;
    }
    auto file = std::make_shared<const OVStaticFile>(
        joinWebPath(gWebBasePath, requestPath), std::move(bytes), identity,
        contentTypeOf(getFileExtension(gWebBasePath + relative)),
        relative.find("index.html") != std::string::npos);
    // Kept only when the path, stat'ed as later requests will, still shows
    // the file that was read.
    struct stat now;
    if (::stat(file->path().c_str(), &now) == 0 && file->unchangedAt(now))
        files.keep(key, file);
    else
        files.forget(key);
    return file;
}

bool OVHandler::getFile()
{
    int failure = 0;
    const std::shared_ptr<const OVStaticFile> file = staticFile(failure);
    if (!file) {
        respondInvalidQuery(kNotFound, failure);
        return false;
    }
    // The index page gets its values filled in, then a style sheet its
    // browser's lines; the result is kept by what it was made from.
    const bool styleSheet = file->contentType() == "text/css";
    std::shared_ptr<const std::string> body = file->bytes();
    std::string exchange, event, market, username, made;
    if (file->indexPage()) {
        setInitialMarketFromQuery(exchange, event, market);
        username = OVApp::getUsername();
        for (const std::string* value : {&exchange, &event, &market, &username, &gBuildVersion}) {
            made += *value;
            made += '\0';
        }
    }
    if (styleSheet)
        made += browserCode;
    if (file->indexPage() || styleSheet)
        body = file->variant(made, [&](std::string& text) {
            if (file->indexPage())
                fillIndexPage(text, exchange, event, market, username);
            if (styleSheet)
                cssToBrowser(text);
        });
    respondHTTP(200, "Success", file->contentType(), *body);
    return true;
}
