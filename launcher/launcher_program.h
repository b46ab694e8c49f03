#pragma once
// The `launcher` program's commands; `main` (launcher/main/) only calls
// launcherMain. Exit status: 0 done, 1 a step failed (one line on standard
// error each), 2 usage.
int launcherMain(int argc, char** argv);
