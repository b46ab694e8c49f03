/*
 * Replaces the server program and front-end directory in the user's data directory with the
 * bundle's copies. installOrvelloFrom() checks its preconditions, creates the data directory if
 * needed, removes both old entries and then copies both new ones. Each helper that can fail writes
 * one line to the error stream and returns false, which ends the sequence there; nothing is rolled
 * back.
 */
#include "launcher/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_environment.h"

namespace {

std::string systemReason(int error) { return std::strerror(error); }

// Returns false in every case, so a caller can report and give up in one return statement.
bool fail(std::ostream& err, const std::string& line)
{
    err << "launcher: install: " << line << std::endl;
    return false;
}

// The entry itself, without following a link at its end.
bool entryExists(const std::string& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0;
}

bool makeDataDir(const std::string& dataDir, std::ostream& err)
{
    if (::mkdir(dataDir.c_str(), 0700) != 0) {
        // Saved at once, because building the message could change errno.
        const int error = errno;
        // The caller comes here only after dataDirExists() said no, so an existing entry is taken
        // for something other than a directory.
        if (error == EEXIST)
            return fail(err, "cannot create the data directory " + dataDir
                                 + ": something that is no directory is in the way");
        return fail(err,
                    "cannot create the data directory " + dataDir + ": " + systemReason(error));
    }
    // The umask may have taken bits the owner needs.
    if (::chmod(dataDir.c_str(), 0700) != 0)
        return fail(err, "cannot set mode 0700 on the data directory " + dataDir + ": "
                             + systemReason(errno));
    return true;
}

// Removes `path`: a link or file as itself, a directory with everything
// below it (links inside are removed, not followed).
bool removeEntry(const std::string& path, std::ostream& err)
{
    struct stat info {};
    if (!entryExists(path, info))
        return true;
    // The information comes from lstat, so a link to a directory is not a directory here: the link
    // is unlinked and its target stays.
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            return fail(err, "cannot remove " + path + ": " + systemReason(errno));
        return true;
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        return fail(err, "cannot remove " + path + ": " + error.message());
    return true;
}

bool copyEntry(const std::string& from, const std::string& to, std::ostream& err)
{
    // One call serves both the program file and the front end, as Poco copies a directory
    // recursively. Poco::Exception derives from std::exception, so its handler must stand first
    // for displayText() to be used.
    try {
        Poco::File(from).copyTo(to);
        return true;
    } catch (const Poco::Exception& error) {
        return fail(err, "cannot copy " + from + " to " + to + ": " + error.displayText());
    } catch (const std::exception& error) {
        return fail(err, "cannot copy " + from + " to " + to + ": " + error.what());
    }
}

}  // namespace

std::string launcherBundleServer(const std::string& resourceDir)
{
    return resourceDir + "/Products/usr/local/bin/ovsrv";
}

std::string launcherBundleFrontEnd(const std::string& resourceDir)
{
    return resourceDir + "/Products/usr/local/bin/htdocs";
}

std::string launcherResourceDir()
{
    std::error_code error;
    // The link names the running program, so one at /opt/app/launcher gives /opt/app. If it cannot
    // be read, the working directory is used.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

bool installOrvelloFrom(const std::string& resourceDir, const LauncherEnvironment& environment,
                        std::ostream& out, std::ostream& err)
{
    if (!environment.homeSet())
        return fail(err, "HOME is not set: there is no data directory to install into");
    // The bundle is checked before anything installed is removed.
    const std::string server = launcherBundleServer(resourceDir);
    const std::string frontEnd = launcherBundleFrontEnd(resourceDir);
    struct stat info {};
    // Unlike the removal, stat follows links, so a bundle entry may be a link to a file or
    // directory of the right kind.
    if (::stat(server.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(err, "the bundle lacks the server program " + server);
    if (::stat(frontEnd.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(err, "the bundle lacks the front end " + frontEnd);

    const std::string dataDir = environment.dataDir();
    if (!environment.dataDirExists() && !makeDataDir(dataDir, err))
        return false;
    // The version is asked for while the earlier files are still in place.
    out << "installedVersion=" << environment.installedVersion() << std::endl;
    out << "Installing new version" << std::endl;
    out << "Copying from " << resourceDir << std::endl;

    const std::string installedServer = dataDir + "/ovsrv";
    const std::string installedFrontEnd = dataDir + "/htdocs";
    // Both removals precede the copies. Linux refuses to write to a program file that is being
    // executed, whereas unlinking it works and lets the copy create a new file. A missing entry
    // counts as removed, so a first installation passes.
    if (!removeEntry(installedServer, err) || !removeEntry(installedFrontEnd, err))
        return false;
    if (!copyEntry(server, installedServer, err) || !copyEntry(frontEnd, installedFrontEnd, err))
        return false;
    out << "File copy complete." << std::endl;
    return true;
}
