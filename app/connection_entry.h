#pragma once
// What serves one browser connection: the request handler above installs
// its entry here (web/handler_entry.h), before anything listens.
//
// An entry owns the descriptor it is given: it serves the connection and
// closes it. It throws (a std::exception) only when its request object
// cannot be built, leaving the descriptor open and untouched; the caller then
// answers 500 and closes it. Installed and read from any thread.
#include <string>

struct ovConnectionServices {
    using ServeConnection = void (*)(int fd, const std::string& clientIP, int port);

    static void install(ServeConnection serve);
    static ServeConnection installed();
};

class pelkMarket;

// What the worker loops call into later subsystems, installed by the
// start-up function below. An entry left empty is skipped: no tools tick, no
// menu build (and so no watchdog restart from slot 13), no settlement report.
// Installed and read from any thread.
struct ovWorkerServices {
    // One market's tools tick; the caller holds the market's lock.
    using ToolsTick = void (*)(pelkMarket* market);
    // The root menu build; its reply is discarded. No market lock held.
    using MenuBuild = void (*)();
    // The settlement report of a closed market whose history is complete;
    // no lock of the market held.
    using SettlementReport = void (*)(pelkMarket* market);

    static void installToolsTick(ToolsTick entry);
    static void installMenuBuild(MenuBuild entry);
    static void installSettlementReport(SettlementReport entry);
    static ToolsTick toolsTick();
    static MenuBuild menuBuild();
    static SettlementReport settlementReport();
};

// Fills the worker entries and the order senders; the program and the tests
// call it once before any listener starts. Idempotent.
void ovInstallServices();
