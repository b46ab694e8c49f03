// OVHandler: the favourites, the user's own menu of markets, kept in
// "myfavourites.txt" of the data directory: one line a favourite, four
// fields joined by "|" (exchange, event, market, menu text), newest first.
//
// Additions and removals read, change and write the file under one
// process-wide lock, and write a temporary file that is renamed over the
// old one: no change of another connection is lost, and a reader sees the
// old list or the new one, never a part. A change that cannot be stored is
// answered with why (ErrorCode -1) and traced; the file keeps the old list.
// A list that exists but cannot be read is never written over.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <iostream>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_paths.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "web/handler.h"

namespace {

constexpr char kFileName[] = "myfavourites.txt";
constexpr char kDefaultList[] = "0|13|0|Horse Racing - Todays Card\n0|14|0|Soccer - Fixtures\n"
                                "0|4|0|Cricket\n0|15|0|Greyhound - Todays Card\n";

std::mutex& favouritesMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

std::string favouritesPath() { return gDataBasePath + kFileName; }

// Whether `name` is one of our temporary copies: the list's name, ".",
// and the six letters or digits mkostemp puts there.
bool isTemporaryCopy(std::string_view name)
{
    constexpr std::string_view prefix = kFileName;
    if (name.size() != prefix.size() + 7 || !name.starts_with(prefix) || name[prefix.size()] != '.')
        return false;
    for (const char c : name.substr(prefix.size() + 1))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Removes the temporary copies a save killed mid-way left, once per
// process before its first use of the list. The caller holds the lock, so
// no save of this process is under way; only regular files go.
void removeLeftoverCopies()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    DIR* folder = gDataBasePath.empty() ? nullptr : ::opendir(gDataBasePath.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat info {};
        if (isTemporaryCopy(entry->d_name)
            && ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// The list as trimmed lines: the file's, or the default list while there
// is no file. A file that exists but cannot be read is no list at all
// (false, with why): taken as empty, the next change would write it away.
bool readFavourites(std::vector<std::string>& lines, std::string& failure)
{
    removeLeftoverCopies();
    lines.clear();
    const std::string path = favouritesPath();
    std::string text = kDefaultList;
    errno = 0;
    if (OVApp::fileExists(path) && !OVHandler::readWholeFile(path, text)) {
        struct stat info {};
        if (errno == 0 && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            errno = EISDIR;
        failure = errno != 0 ? std::strerror(errno) : "not a regular file";
        return false;
    }
    lines = SplitString(text, "\n");
    for (std::string& line : lines)
        line = Trim(line, true);
    return true;
}

// Replaces the file whole through a temporary file of a name of its own
// (a name left by a crash, or taken by anything else, is never written
// through). "" when the new list is stored, else why it is not; the old
// list is then kept.
std::string writeFavourites(const std::string& text)
{
    const std::string path = favouritesPath();
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return std::strerror(errno);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    std::string failure;
    if (done < text.size())
        failure = errno != 0 ? std::strerror(errno) : "the file was not written whole";
    else if (::fsync(fd) != 0)
        failure = std::strerror(errno);
    if (::close(fd) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = std::strerror(errno);
    if (!failure.empty())
        ::unlink(temporary.c_str());
    return failure;
}

// The reply to a change: success, or why the list was not stored (traced).
void respondStored(OVHandler& handler, const std::string& failure)
{
    if (failure.empty()) {
        handler.respondHTTP(200, "Success", "text/xml", OVRsuccess);
        return;
    }
    if (gTrace.beginLine(0))
        gTrace << "favourites"
               << " " << kFileName << " not saved: " << failure << std::endl;
    std::string reply = ovReplyCode(-1);
    appendXMLElement(reply, "ErrorText", "Favourites not saved: " + failure);
    reply += "</OVR>";
    handler.respondHTTP(200, "Success", "text/xml", reply);
}

std::string menuEntry(const std::vector<std::string>& fields)
{
    // A line of fewer than four fields lists the missing ones empty.
    auto field = [&](size_t i) -> std::string_view {
        return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
    };
    std::string entry = "<sport>";
    appendXMLElement(entry, "exchange", field(0));
    appendXMLElement(entry, "event", field(1));
    appendXMLElement(entry, "market", field(2));
    appendXMLElement(entry, "menuText", field(3));
    entry += "<parentEvent>0</parentEvent></sport>";
    return entry;
}

}  // namespace

bool OVHandler::favouriteLine(std::string& line)
{
    line.clear();
    const char* const names[] = {"Exchange", "Event", "Market", "MarketName"};
    for (const char* name : names) {
        std::string value;
        if (!getParameter(name, value)) {
            respondInvalidQuery(std::string(name) + " not specified.", 400);
            return false;
        }
        if (value.find_first_of("\r\n") != std::string::npos) {
            respondInvalidQuery(std::string(name) + " must not contain a line break.", 400);
            return false;
        }
        if (name != names[0])
            line += '|';
        line += value;
    }
    return true;
}

bool OVHandler::addFavourite()
{
    std::string line;
    if (!favouriteLine(line))
        return false;
    std::string failure;
    {
        std::lock_guard hold(favouritesMutex());
        std::vector<std::string> lines;
        bool known = false;
        if (!readFavourites(lines, failure))
            failure = "the list cannot be read: " + failure;
        for (const std::string& stored : lines)
            known = known || stored == line;
        if (failure.empty() && !known) {
            std::string text = line;
            for (const std::string& stored : lines)
                text += "\n" + stored;
            failure = writeFavourites(text);
        }
    }
    respondStored(*this, failure);
    return true;
}

bool OVHandler::binFavourite()
{
    std::string line;
    if (!favouriteLine(line))
        return false;
    std::string failure;
    {
        std::lock_guard hold(favouritesMutex());
        std::vector<std::string> lines;
        if (readFavourites(lines, failure)) {
            std::string text;
            for (const std::string& stored : lines)
                if (stored != line)
                    text += stored + "\n";
            failure = writeFavourites(text);
        } else {
            failure = "the list cannot be read: " + failure;
        }
    }
    respondStored(*this, failure);
    return true;
}

bool OVHandler::getFavourites()
{
    std::cout << gDataBasePath << std::endl;
    std::vector<std::string> lines;
    std::string failure;
    bool read = false;
    {
        std::lock_guard hold(favouritesMutex());
        read = readFavourites(lines, failure);
    }
    std::string entries;
    for (const std::string& line : lines)
        if (!line.empty())
            entries += menuEntry(SplitString(line, "|"));
    gApp.clearSubMenus();
    gApp.setMenuParentEvent("0");
    gApp.setActiveMenu("mymarkets");
    gApp.setLastMenu(entries);
    std::string reply(kOVRSuccessHead);
    if (!read) {
        // An empty list shown, the file left as it is.
        reply = ovReplyCode(-1);
        appendXMLElement(reply, "ErrorText", "Favourites could not be read: " + failure);
    }
    respondHTTP(200, "Success", "text/xml", reply + entries + "</OVR>");
    return true;
}
