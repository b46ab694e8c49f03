#pragma once
// What the launcher knows of the machine: which browsers it has, where the
// data directory is and which front end is installed there. One instance
// per run, built on first use from the process environment and never
// deleted; only the launcher's one thread uses it.
//
// A browser is present when one of its programs is on PATH as an
// executable file; Safari has no Linux build and is never present.
#include <optional>
#include <string>

class LauncherEnvironment {
public:
    // The run's instance, built on the first call from HOME and PATH.
    static LauncherEnvironment& instance();

    // From given values: `home` is HOME (absent or empty: not set), `path`
    // is PATH (absent: the system's default search path).
    LauncherEnvironment(const std::optional<std::string>& home,
                        const std::optional<std::string>& path);

    bool hasSafari() const { return false; }
    bool hasFirefox() const { return !mFirefox.empty(); }
    bool hasChrome() const { return !mChrome.empty(); }
    bool hasBrave() const { return !mBrave.empty(); }

    // The program found for each browser ("" when absent).
    const std::string& firefoxProgram() const { return mFirefox; }
    const std::string& chromeProgram() const { return mChrome; }
    const std::string& braveProgram() const { return mBrave; }

    // HOME + "/.Orvello"; "" when HOME was not set.
    std::string dataDir() const { return mDataDir; }
    bool homeSet() const { return !mDataDir.empty(); }
    // The data directory exists as a directory (a link to one counts).
    bool dataDirExists() const;
    // The first word of "htdocs/currentversion.txt" in the data directory,
    // or "0" when there is none.
    std::string installedVersion() const;

    // `access(path, F_OK)` succeeds.
    static bool fileExists(const std::string& path);

private:
    std::string mFirefox;
    std::string mChrome;
    std::string mBrave;
    std::string mDataDir;
};

// The program names looked for, in order, for each browser.
inline constexpr const char* kFirefoxPrograms[] = {"firefox", "firefox-esr"};
inline constexpr const char* kChromePrograms[] = {"google-chrome-stable", "google-chrome",
                                                  "chromium"};
inline constexpr const char* kBravePrograms[] = {"brave-browser"};

// The first `name` on the search path `path` that is an executable regular
// file, as its path; "" when none is. An empty entry of `path` is the
// working directory, as for execvp.
std::string launcherFindProgram(const std::string& name, const std::string& path);
