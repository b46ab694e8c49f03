// The slot table and the slot entries: each entry runs its slot's loop on
// gApp unless a logout is under way; an exception that leaves the loop is
// traced and ends the worker, and its monitor starts it again.
#include <array>
#include <exception>

#include "app/app.h"
#include "app/workers.h"
#include "foundation/trace.h"

namespace {

using Loop = void (OVApp::*)(int);

// The record is not read here, only handed back as the thread's result. The slot number comes from
// the entry, so it must match the entry's row in the table; otherwise the loop would raise another
// slot's heartbeat.
void* runSlot(void* record, const char* name, int slot, Loop loop)
{
    nameWorkerThread("ov-wrk", slot);
    // Covers a worker created just before the logout flag was set: it returns at once, and the
    // monitor joining it is not held up.
    if (gApp.isLoggingOut())
        return record;
    // An exception that escaped a thread's start routine would terminate the whole process, so
    // both handlers stop it here and the thread ends normally.
    try {
        (gApp.*loop)(slot);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << name << " " << error.what() << std::endl;
    } catch (...) {
        if (gTrace.beginLine(3))
            gTrace << name << " unknown exception" << std::endl;
    }
    return record;
}

}  // namespace

void* startAPIGetPricesThread(void* record)
{
    return runSlot(record, "startAPIGetPricesThread", 1, &OVApp::APICheckPricesLoop);
}

// Runs the same loop as slot 1 under its own number, so the two fetch independently and each has
// its own heartbeat and monitor.
void* startAPIGetPricesThread2(void* record)
{
    return runSlot(record, "startAPIGetPricesThread2", 2, &OVApp::APICheckPricesLoop);
}

void* startAPICheckMarkets(void* record)
{
    return runSlot(record, "startAPICheckMarkets", 3, &OVApp::APICheckMarkets);
}

void* startPlaceBetsLoop(void* record)
{
    return runSlot(record, "startPlaceBetsLoop", 6, &OVApp::APIPlaceBetsLoop);
}

void* startUpdateBetsLoop(void* record)
{
    return runSlot(record, "startUpdateBetsLoop", 7, &OVApp::APIUpdateBetsLoop);
}

void* startCancelBetsLoop(void* record)
{
    return runSlot(record, "startCancelBetsLoop", 8, &OVApp::APICancelBetsLoop);
}

// Slots 6 and 11 share one loop function; only the slot number tells their heartbeats and thread
// names apart.
void* startPlaceBetsLoop2(void* record)
{
    return runSlot(record, "startPlaceBetsLoop2", 11, &OVApp::APIPlaceBetsLoop);
}

void* startUpdateBetsLoop2(void* record)
{
    return runSlot(record, "startUpdateBetsLoop2", 12, &OVApp::APIUpdateBetsLoop);
}

void* startToolsLoop(void* record)
{
    return runSlot(record, "startToolsLoop", 5, &OVApp::ToolsLoop);
}

void* startCheckMarketStatus(void* record)
{
    return runSlot(record, "startCheckMarketStatus", 9, &OVApp::APICheckMarketStatusLoop);
}

void* startCheckBackgroundMarkets(void* record)
{
    return runSlot(record, "startCheckBackgroundMarkets", 10,
                   &OVApp::startCheckBackgroundMarketsLoop);
}

void* startGetBetHistoryLoop(void* record)
{
    return runSlot(record, "startGetBetHistoryLoop", 13, &OVApp::APIgetBetHistoryLoop);
}

// Passes 2, as the second price entry does, so both would carry the same thread name and raise the
// same heartbeat record.
void* startAPICheckBetsThread(void* record)
{
    return runSlot(record, "startAPICheckBetsThread", 2, &OVApp::APICheckBetsLoop);
}

void* startAPICheckCurrentMarketBetsThread(void* record)
{
    return runSlot(record, "startAPICheckCurrentMarketBetsThread", 8,
                   &OVApp::APICheckCurrentMarketBets);
}

// The slot numbers index the handle and record tables, so each must be unique, below kWorkerSlots
// and not 4, which stopWorkerSet passes over without joining. A repeated slot would find its
// handle already filled and never get a second monitor. A new row also needs the array's size
// raised.
std::span<const OVWorkerSlot> workerSlotTable()
{
    // Start order.
    static constexpr std::array<OVWorkerSlot, 12> kTable{{
        {1, startAPIGetPricesThread, "startAPIGetPricesThread"},
        {2, startAPIGetPricesThread2, "startAPIGetPricesThread2"},
        {3, startAPICheckMarkets, "startAPICheckMarkets"},
        {5, startToolsLoop, "startToolsLoop"},
        {6, startPlaceBetsLoop, "startPlaceBetsLoop"},
        {7, startUpdateBetsLoop, "startUpdateBetsLoop"},
        {8, startCancelBetsLoop, "startCancelBetsLoop"},
        {9, startCheckMarketStatus, "startCheckMarketStatus"},
        {10, startCheckBackgroundMarkets, "startCheckBackgroundMarkets"},
        {11, startPlaceBetsLoop2, "startPlaceBetsLoop2"},
        {12, startUpdateBetsLoop2, "startUpdateBetsLoop2"},
        {13, startGetBetHistoryLoop, "startGetBetHistoryLoop"},
    }};
    // The span only points at the array, which has to be static to outlive this call.
    return kTable;
}
