#pragma once
// Starting the order rings' sender runs. Every request a producer queues
// starts exactly one run of its ring's sender; a run takes at most one
// batch. The starter is replaceable: tests install one that holds runs
// (nothing drains the rings) so batches stay deterministic.
//
// The default starts a thread (default attributes) on the ring's thread
// entry, which detaches itself first and, when its run returns, lowers the
// count of runs in flight that the starter raised (sender_runs.h). The
// entries are installed by the senders; until a ring has one, a start fails
// (-1) and the request waits in its ring for a later run.
//
// Any thread may start runs, also with market and store locks held: a
// starter must not block on them.

// The rings, also the kinds of results fed back to an instruction.
enum class OVOrderRing { place = 0, update = 1, cancel = 2 };

// 0 when the run was started.
using OVSenderStarter = int (*)(OVOrderRing ring);
// A thread entry: takes and returns its unused argument.
using OVSenderEntry = void* (*)(void*);  // detaches its own thread

// Starts one run of `ring`'s sender through the installed starter.
int startSenderRun(OVOrderRing ring);
// The default starter: a counted run (sender_runs.h) on a new thread.
int startSenderThread(OVOrderRing ring);
// Installs a starter (null: the default) and returns the one it replaces.
OVSenderStarter setSenderStarter(OVSenderStarter starter);
// Installs the thread entry the default starter runs for `ring`.
void setSenderEntry(OVOrderRing ring, OVSenderEntry entry);
