#pragma once

// Switches SQLite to multi-thread mode (each connection used by one thread
// at a time, no per-connection mutex). Runs its switch exactly once per
// process, whichever thread comes first; every SQLite user of this layer
// calls it before its first SQLite call, because the library accepts the
// switch only before it initialises itself.
void pelkSqliteUseMultiThreadMode();
