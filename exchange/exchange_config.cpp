/*
 * Loads the exchange client's settings from a key=value file, all or nothing. loadFile runs a
 * Reader, which checks the file's type, owner, mode and size, reads it whole, cuts it into lines,
 * stores the checked values through a table of pointers into the configuration, and finally
 * demands that no key is missing. The first problem found is kept in mError, which stops the
 * reading and causes the values to be wiped. The accessors answer with references into the object,
 * or to a shared empty string.
 */
#include "exchange/exchange_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/home.h"
#include "foundation/trace.h"

namespace {

constexpr const char* kFileName = "exchange.conf";
// A real file is a few hundred bytes; anything far larger is not one.
constexpr size_t kLargestFile = 64 * 1024;
constexpr size_t kKeyLength = 16;

// Cuts spaces and tabs only, as line ends are gone before it is called. Blank text gives an empty
// view, and the result points into the caller's text.
std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Plain ASCII ranges, so the locale has no say; an underscore, a slash or a non-ASCII byte makes
// the host malformed.
bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
           || c == '.';
}

bool isKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// badPort is kept apart from malformed so that check() can name the port as the thing to correct.
enum class HostCheck { good, malformed, badPort };

// "host" or "host:port", nothing else: no scheme, path, user or blank.
HostCheck checkHostAndPort(std::string_view text)
{
    // Splits at the first colon; without one, the whole text is the host.
    const size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (host.empty() || host.front() == '.' || host.front() == '-')
        return HostCheck::malformed;
    for (char c : host)
        if (!isHostCharacter(c))
            return HostCheck::malformed;
    if (colon == std::string_view::npos)
        return HostCheck::good;
    const std::string_view port = text.substr(colon + 1);
    if (port.empty())
        return HostCheck::badPort;
    long value = 0;
    for (char c : port) {
        // The rest of the text decides the message: "443a" is a bad port, while "443/x" holds a
        // path and makes the whole value malformed.
        if (c < '0' || c > '9')
            return port.find_first_of("/?#@: \t") == std::string_view::npos ? HostCheck::badPort
                                                                            : HostCheck::malformed;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value cannot overflow however long the port is: 70000 is
        // refused at its fifth digit, when value goes from 7000 to 70000.
        if (value > 65535)
            return HostCheck::badPort;
    }
    return value >= 1 ? HostCheck::good : HostCheck::badPort;
}

}  // namespace

// Reads one file into a configuration; the first refusal ends the reading.
class ngExchangeConfig::Reader {
public:
    Reader(ngExchangeConfig& config, std::string path)
        : mConfig(config),
          mPath(std::move(path))
    {
        // A new configuration starts with an error text. Left in place, it would stop read()
        // before the first line and, as refuse() keeps the earliest message, hide the real one.
        mConfig.mError.clear();
    }

    void read()
    {
        std::string text;
        if (!readWhole(text))
            return;
        std::string_view rest = text;
        for (size_t lineNumber = 1; mConfig.mError.empty(); ++lineNumber) {
            const size_t end = rest.find_first_of("\r\n");
            // Empty lines are counted too, so the numbers in messages match the file. When no line
            // end is left, this takes all the remaining text.
            takeLine(lineNumber, trimmed(rest.substr(0, end)));
            if (end == std::string_view::npos)
                break;
            // "\r\n", "\n" and a lone "\r" each end one line.
            rest.remove_prefix(rest.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
        }
        if (mConfig.mError.empty())
            checkComplete();
        if (!mConfig.mError.empty()) {
            // Saved first because the assignment below brings the starting error text back. That
            // assignment also drops the values accepted before the refused line.
            std::string error = std::move(mConfig.mError);
            mConfig = ngExchangeConfig();
            mConfig.mError = std::move(error);
        }
    }

private:
    // One key of the file: where its value goes and which form it must have. line stays 0 until
    // the key is seen, which serves both the duplicate test and checkComplete().
    struct Setting {
        std::string name;
        std::string* value;
        enum { endpoint, identity, key } kind;
        size_t line = 0;
    };

    // The order here is the order in which keyList() prints the keys and checkComplete() looks for
    // them. The pointers reach into mConfig, so it must outlive the Reader.
    std::vector<Setting> settings()
    {
        std::vector<Setting> all = {{"endpoint1", &mConfig.mEndpoints[0], Setting::endpoint},
                                    {"endpoint2", &mConfig.mEndpoints[1], Setting::endpoint}};
        for (size_t i = 0; i < kJurisdictions.size(); ++i)
            all.push_back({std::string("identity.") + kJurisdictions[i], &mConfig.mIdentityHosts[i],
                           Setting::identity});
        all.push_back({"appkey.trading", &mConfig.mTradingKey, Setting::key});
        all.push_back({"appkey.training", &mConfig.mTrainingKey, Setting::key});
        return all;
    }

    // The descriptor's own type, owner and mode decide, so a file swapped
    // after a check cannot slip through; O_NONBLOCK keeps a FIFO from
    // hanging us.
    bool readWhole(std::string& text)
    {
        if (mPath.empty())
            return refuse(std::string(kFileName)
                          + ": no home directory is known; set HOME to the user's home");
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY keeps a
        // terminal device from becoming the controlling one.
        const int fd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT)
                return refuse(mPath + ": missing; create it with one key=value line for each of "
                              + keyList() + ", then run chmod 600 " + mPath);
            return refuse(mPath + ": cannot be opened (" + std::strerror(errno)
                          + "); make it a file the user can read, then run chmod 600 " + mPath);
        }
        struct stat status {};
        // Stays false through the refusals below. The chain has no early return, so its branches
        // all reach the close.
        bool good = false;
        if (::fstat(fd, &status) != 0)
            refuse(mPath + ": cannot be examined (" + std::strerror(errno) + ")");
        else if (!S_ISREG(status.st_mode))
            refuse(mPath + ": not a regular file; replace it with the configuration file");
        else if (status.st_uid != ::geteuid())
            refuse(mPath
                   + ": owned by another user, who can read the application keys and change the "
                     "hosts; "
                     "make the user its owner, then run chmod 600 "
                   + mPath);
        else if ((status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
            refuse(
                mPath
                + ": readable or writable by group or others, and it holds the application keys; "
                  "run chmod 600 "
                + mPath);
        else if (static_cast<unsigned long long>(status.st_size) > kLargestFile)
            refuseTooLarge();
        else
            good = readDescriptor(fd, text);
        ::close(fd);
        return good;
    }

    bool readDescriptor(int fd, std::string& text)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0)
                return true;
            // A signal interrupted the read before any data came, so it is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return refuse(mPath + ": cannot be read (" + std::strerror(errno) + ")");
            text.append(buffer, static_cast<size_t>(n));
            // Checked again while reading, because a file can grow after fstat and some, such as
            // those under /proc, report a size of 0.
            if (text.size() > kLargestFile)
                return refuseTooLarge();
        }
    }

    void takeLine(size_t number, std::string_view line)
    {
        if (line.empty() || line.front() == '#')
            return;
        // Only the first '=' separates, so a later one belongs to the value. A line such as "=x"
        // has an empty name and ends as an unknown key.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            refuseLine(number, "no '='; write key=value, or start a comment with '#'");
            return;
        }
        const std::string_view name = trimmed(line.substr(0, eq));
        const std::string_view value = trimmed(line.substr(eq + 1));
        for (Setting& setting : mSettings) {
            if (name != setting.name)
                continue;
            // Line numbers start at 1, so anything but 0 means the key was taken before.
            if (setting.line != 0) {
                refuseLine(number, setting.name + " given again (first on line "
                                       + std::to_string(setting.line) + "); keep one of them");
                return;
            }
            setting.line = number;
            if (const std::optional<std::string> problem = check(setting, value))
                refuseLine(number, *problem);
            else
                *setting.value = value;
            return;
        }
        refuseLine(number, "unknown key; the keys are " + keyList());
    }

    // What is wrong with `value` for `setting`, without quoting it.
    static std::optional<std::string> check(const Setting& setting, std::string_view value)
    {
        const std::string& name = setting.name;
        if (setting.kind == Setting::key) {
            bool good = value.size() == kKeyLength;
            for (char c : value)
                good = good && isKeyCharacter(c);
            if (!good)
                return name + " is not 16 letters and digits; copy the application key again";
            return std::nullopt;
        }
        std::string_view host = value;
        if (setting.kind == Setting::endpoint) {
            constexpr std::string_view kScheme = "https://";
            if (value.substr(0, kScheme.size()) != kScheme)
                return name
                       + " does not start with https://; write https://host or https://host:port";
            host = value.substr(kScheme.size());
        }
        // A malformed value leaves the switch, because its message depends on the kind of setting.
        switch (checkHostAndPort(host)) {
        case HostCheck::good: return std::nullopt;
        case HostCheck::badPort: return name + " has a port outside 1-65535; correct the port";
        case HostCheck::malformed: break;
        }
        if (setting.kind == Setting::endpoint)
            return name
                   + " is not https://host[:port]; remove any path, \"/\" or blank after the host";
        return name
               + " is not host[:port]; write the host name alone, without scheme, path or blank";
    }

    // Runs only when no line was refused, and reports just the first key in table order that has
    // no line.
    void checkComplete()
    {
        for (const Setting& setting : mSettings)
            if (setting.line == 0) {
                const std::string form = setting.kind == Setting::key ? "<16 letters and digits>"
                                         : setting.kind == Setting::endpoint ? "https://host[:port]"
                                                                             : "host[:port]";
                refuse(mPath + ": no " + setting.name + " line; add " + setting.name + "=" + form);
                return;
            }
    }

    // Keeps the first message and drops later ones. The constant false lets a caller refuse and
    // return in one statement.
    bool refuse(std::string text)
    {
        if (mConfig.mError.empty())
            mConfig.mError = std::move(text);
        return false;
    }

    void refuseLine(size_t number, const std::string& problem)
    {
        refuse(mPath + " line " + std::to_string(number) + ": " + problem);
    }

    bool refuseTooLarge()
    {
        return refuse(mPath + ": larger than " + std::to_string(kLargestFile)
                      + " bytes, so not a configuration file; replace it");
    }

    // "endpoint1, endpoint2, ... and appkey.training", in file order.
    std::string keyList() const
    {
        std::string list;
        // With nine keys, a comma goes before the second to the eighth and " and " before the
        // ninth.
        for (size_t i = 0; i < mSettings.size(); ++i)
            list += (i == 0 ? "" : i + 1 == mSettings.size() ? " and " : ", ") + mSettings[i].name;
        return list;
    }

    ngExchangeConfig& mConfig;
    std::string mPath;
    // Members are initialised in declaration order, so mConfig must stay declared above this one:
    // settings() takes addresses inside it.
    std::vector<Setting> mSettings = settings();
};

std::string ngExchangeConfig::defaultPath()
{
    const std::string directory = pelkDataDirectory();
    // No separator is added, so the directory must end with one. An unknown directory gives an
    // empty path, which readWhole() refuses with the advice to set HOME.
    return directory.empty() ? std::string() : directory + kFileName;
}

// A refusal is not thrown but carried in the result, so the caller must ask ok() before using the
// values.
ngExchangeConfig ngExchangeConfig::loadFile(const std::string& path)
{
    ngExchangeConfig config;
    Reader(config, path).read();
    return config;
}

ngExchangeConfig ngExchangeConfig::load()
{
    ngExchangeConfig config = loadFile(defaultPath());
    if (!config.ok() && gTrace.beginLine(0))
        gTrace << "exchange configuration refused: " << config.error() << std::endl;
    return config;
}

namespace {

// What the accessors answer for a name the file has no setting for.
const std::string& noValue()
{
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static const std::string* const sNone = new std::string;
    return *sNone;
}

}  // namespace

const std::string& ngExchangeConfig::endpoint(int exchangeId) const
{
    // Ids start at 1 and the array at 0, so id 2 reads mEndpoints[1]; the test keeps other ids
    // from indexing it.
    return exchangeId == 1 || exchangeId == 2 ? mEndpoints[static_cast<size_t>(exchangeId - 1)]
                                              : noValue();
}

const std::string& ngExchangeConfig::identityHost(const std::string& jurisdiction) const
{
    // Hosts and names pair up by index, the same pairing settings() uses to fill the array.
    for (size_t i = 0; i < kJurisdictions.size(); ++i)
        if (jurisdiction == kJurisdictions[i])
            return mIdentityHosts[i];
    return noValue();
}
