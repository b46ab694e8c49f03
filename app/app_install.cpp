/*
 * Builds the folder tree of the data directory and fills it with the front-end files lying beside
 * the running program. installIfNecessary drives the work: a first pass over the folder table
 * creates what is missing, and a second hands each listed name to the three-argument copyFile,
 * which joins the paths for the two-argument one. Files already present are left alone, so a
 * repeated run adds only what is missing. A failed copy is reported on standard output and does
 * not stop the others.
 */
#include "app/app_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/tool_panels.h"
#include "foundation/home.h"
#include "platform/file_manager.h"

namespace {

// The htdocs folder's files: the pages, data and sounds, then every tool
// panel's seed file.
std::vector<std::string> htdocsFiles()
{
    std::vector<std::string> names = {"index.html",       "closed.html",        "orvellonova.css",
                                      "oveclosed.css",    "currentversion.txt", "NLS.EN.txt",
                                      "myfavourites.txt", "stakes_default.txt", "cacerts.pem",
                                      "betfairapi.csv",   "countdown.wav",      "scheduled.wav",
                                      "suspend.wav",      "unsuspend.wav"};
    // The seed names come from the panel table, so a panel added there is installed without a
    // change here.
    for (const OVToolPanel& panel : ovToolPanels())
        names.push_back(ovToolPanelSeedFile(panel));
    return names;
}

// Target folders below the data directory, each with the front-end files
// it receives (all read from the one flat source folder).
const std::vector<std::pair<std::string, std::vector<std::string>>>& installedFiles()
{
    // Built on the first call and never destroyed, so the reference stays valid until the process
    // ends. Keep a parent before its subfolders, since folders are created in this order. The
    // empty first entry is the data directory itself, which receives no files.
    static const auto& files = *new std::vector<std::pair<std::string, std::vector<std::string>>>{
        {"", {}},
        {"/htdocs", htdocsFiles()},
        {"/htdocs/graphics",
         {"API_green.png", "API_orange.png", "API_red.png", "blanksilk.png", "ovelogo.png",
          "rpmgreen.png"}},
        {"/htdocs/graphics/sportsicons",
         {"0.png", "1.png", "7511.png", "soccer.png", "tennis.png", "SportsList.csv"}},
        {"/htdocs/scripts", {"betgrid.js", "betladder.js", "orvellonova.js", "pelk.js"}},
        {"/htdocs/scripts/3pps",
         {"prototype.js", "prototype-1.6.0.2.js", "livepipe.js", "scrollbar.js", "sha256.js"}},
        {"/htdocs/scripts/3pps/scriptaculous", {"CHANGELOG", "MIT-LICENSE", "README"}},
        {"/htdocs/scripts/3pps/scriptaculous/src",
         {"builder.js", "controls.js", "dragdrop.js", "effects.js", "scriptaculous.js", "slider.js",
          "sound.js", "unittest.js"}},
    };
    return files;
}

// The folder of the running program, standing in for the bundle's
// resources; empty when it cannot be read.
std::string programFolder()
{
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    // readlink adds no terminating null, so the text is built from the returned length.
    const std::string program(buffer.data(), static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    // For /opt/app/server the last slash is at position 8, which gives /opt/app.
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

bool writeAll(int fd, const char* bytes, size_t length)
{
    // write may take fewer bytes than asked: if 4096 of 16384 are taken, the pointer moves on by
    // 4096 and 12288 remain.
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, otherwise the loop could spin without progress.
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool copyContents(int from, int to)
{
    std::array<char, 16384> chunk{};
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        // End of file is the only successful way out; an empty source therefore gives an empty
        // copy.
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || !writeAll(to, chunk.data(), static_cast<size_t>(got)))
            return false;
    }
}

}  // namespace

void copyFile(std::string source, std::string destination)
{
    // These cases return before anything is printed, so a run over a complete installation is
    // silent.
    if (source.empty() || destination.empty() || source == destination
        || OVApp::fileExists(destination))
        return;
    std::cout << "Copying " << destination;
    if (!OVApp::fileExists(source)) {
        std::cout << " failed!  Source file not found." << std::endl;
        return;
    }
    // Without waiting on a pipe; only a regular file is copied.
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info = {};
    // The type is taken from the open descriptor, not the path, so the file tested is the one
    // read.
    if (from < 0 || ::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (from >= 0)
            ::close(from);
        std::cout << " failed! Could not open source file." << std::endl;
        return;
    }
    // Exclusive: a file that appeared meanwhile is not replaced either.
    const int to =
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (to < 0) {
        ::close(from);
        std::cout << " failed! Could not create file." << std::endl;
        return;
    }
    const bool copied = copyContents(from, to);
    ::close(from);
    // close can report a write error that write did not. It stands first in the test so that the
    // descriptor is closed even when the copy failed.
    if (::close(to) != 0 || !copied) {
        // A truncated file would count as installed for ever.
        ::unlink(destination.c_str());
        std::cout << " failed! Could not copy file." << std::endl;
        return;
    }
    std::cout << " done!" << std::endl;
}

void copyFile(const std::string& sourceRoot, const std::string& destinationDir, std::string name)
{
    // Only the destination follows the folder table: slider.js is read from htdocs/slider.js but
    // lands in htdocs/scripts/3pps/scriptaculous/src.
    copyFile(sourceRoot + "/htdocs/" + name, destinationDir + "/" + name);
}

void installIfNecessary()
{
    std::string base = pelkDataDirectory();
    if (base.empty())
        return;
    // The table's folders bring their own leading slash. The test above matters here, as pop_back
    // on an empty string is undefined.
    base.pop_back();  // no trailing "/"
    const std::string sourceRoot = programFolder();
    for (const auto& [folder, names] : installedFiles()) {
        // The folders are made even when the program's own folder turns out to be unknown, because
        // that is tested only afterwards.
        if (!OVApp::isDir(base + folder))
            pelkCreateDirectory(base + folder, false, 0700);
    }
    if (sourceRoot.empty() || !OVApp::isDir(sourceRoot))
        return;
    for (const auto& [folder, names] : installedFiles()) {
        for (const std::string& name : names)
            copyFile(sourceRoot, base + folder, name);
    }
}
