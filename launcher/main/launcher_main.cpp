/*
 * Hands the process arguments to launcherMain and returns its result as exit status.
 */
#include "launcher/launcher_program.h"

int main(int argc, char** argv) { return launcherMain(argc, argv); }
