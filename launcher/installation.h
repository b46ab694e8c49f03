#pragma once
// The installation: the server program and the front end copied from the
// launcher's bundle into the data directory, replacing what is there,
// whatever version is installed. Every server start runs it first.
#include <ostream>
#include <string>

class LauncherEnvironment;

// The bundle's sources under a resource directory.
std::string launcherBundleServer(const std::string& resourceDir);
std::string launcherBundleFrontEnd(const std::string& resourceDir);

// The resource directory of the running launcher: the directory of its
// executable (the bundle's root).
std::string launcherResourceDir();

// Installs from `resourceDir` into `environment`'s data directory, creating
// it (mode 0700) when missing; the home directory itself must exist. The
// console lines go to `out`; a failing step writes one line naming the step,
// the path and the reason to `err` and ends the installation: false. Links
// named "ovsrv" or "htdocs" in the data directory are removed themselves,
// never what they point to; every other entry is left as it is.
bool installOrvelloFrom(const std::string& resourceDir, const LauncherEnvironment& environment,
                        std::ostream& out, std::ostream& err);
