/*
 * Passes the arguments to ovsrvMain and returns its result as exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return ovsrvMain(argc, argv); }
