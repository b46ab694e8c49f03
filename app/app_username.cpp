// OVApp::getUsername: the local user name, from the password database.
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <vector>

#include "app/app.h"

namespace {

std::string accountName()
{
    // sysconf gives -1 when the system sets no limit; the 16384 bytes below then serve instead.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry;
    passwd* found = nullptr;
    // A missing entry is not an error to getpwuid_r: it returns 0 and leaves found null, so both
    // are tested.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_name)
        return {};
    // pw_name points into buffer; the returned string copies it before buffer goes.
    return found->pw_name;
}

// Never destroyed: detached connection threads may ask until the end.
struct UsernameState {
    std::mutex mutex;
    OVApp::UsernameSource source = accountName;
    std::optional<std::string> name;
};

UsernameState& state()
{
    static UsernameState& shared = *new UsernameState;
    return shared;
}

}  // namespace

std::string OVApp::getUsername()
{
    UsernameState& s = state();
    std::lock_guard hold(s.mutex);
    // The source runs under the lock, at most once per successful lookup. An empty name is kept
    // too; a source that throws leaves nothing stored, so the next call asks again.
    if (!s.name)
        s.name = s.source();
    return *s.name;
}

void OVApp::replaceUsernameSource(UsernameSource source)
{
    UsernameState& s = state();
    std::lock_guard hold(s.mutex);
    // A null source brings accountName back.
    s.source = source ? source : accountName;
    // Without this, getUsername would go on returning the old source's name.
    s.name.reset();
}
