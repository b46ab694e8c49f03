#pragma once
// The launcher's menu in a terminal: before each display the delegate
// refreshes the items (menuNeedsUpdate); the nine items are shown with the
// disabled ones marked, and a choice is read from standard input. End of
// input takes the quit path; SIGINT, SIGTERM and SIGHUP take the
// termination path (the server is stopped once). Single-threaded: the
// signals are blocked and read from a descriptor between choices.
class AppDelegate;
class LinuxLauncherPlatform;

void launcherRunMenu(AppDelegate& delegate, LinuxLauncherPlatform& platform);
