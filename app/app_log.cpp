// OVApp::log: the audit file of verbose mode.
#include "app/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "app/app.h"
#include "app/app_globals.h"

std::atomic<bool> gVerboseInd{false};

namespace {

// The audit file's descriptor; guarded by gLogMutex. Never destroyed:
// detached threads may log while the process ends.
struct AuditFile {
    int fd = -1;
    bool emptied = false;  // the first open of the process emptied the file
};

AuditFile& auditFile()
{
    static AuditFile& file = *new AuditFile();
    return file;
}

// The first open empties the file; later ones (after a close) append, so a
// thread logging after the closing line cannot wipe the run's log.
void openAuditFile(AuditFile& file)
{
    const std::string directory = OVApp::myDocumentsDataPath();
    if (directory.empty())
        return;
    const int flags =
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | (file.emptied ? 0 : O_TRUNC);
    file.fd = ::open((directory + "OrvelloAudit.txt").c_str(), flags, 0600);
    if (file.fd < 0)
        return;
    if (!file.emptied)
        ::fchmod(file.fd, 0600);  // an older file made with wider rights
    file.emptied = true;
}

void writeLine(int fd, const std::string& line)
{
    const char* bytes = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // the line is dropped, as for a file that cannot be opened
        bytes += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

void OVApp::log(std::string text, bool close)
{
    if (!gVerboseInd.load())
        return;
    std::lock_guard hold(gLogMutex);
    AuditFile& file = auditFile();
    if (file.fd < 0)
        openAuditFile(file);
    if (file.fd < 0)
        return;
    text += '\n';
    writeLine(file.fd, text);  // one write: the line stays whole
    if (close) {
        ::close(file.fd);
        file.fd = -1;
    }
}
