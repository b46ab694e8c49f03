// The connection entry table and the connection thread.
#include "app/connection_entry.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "app/app.h"
#include "app/entry.h"
#include "trading/order_senders.h"
#include "foundation/trace.h"
#include "net/served_connections.h"
#include "net/server_limits.h"
#include "net/socket_options.h"
#include "net/socket.h"

namespace {

std::atomic<ovConnectionServices::ServeConnection> gServeConnection{nullptr};
std::atomic<ovWorkerServices::ToolsTick> gToolsTick{nullptr};
std::atomic<ovWorkerServices::MenuBuild> gMenuBuild{nullptr};
std::atomic<ovWorkerServices::SettlementReport> gSettlementReport{nullptr};
// Connection threads running; only the accept loops add, each thread
// takes itself off as it ends.
std::atomic<int> gConnectionThreads{0};

// One market's tools tick; the caller holds the market's lock.
void tickTools(pelkMarket* market) { gApp.checkTools(market); }

// The settlement report of a closed market, as slot 13 builds it.
void buildSettlementReport(pelkMarket* market) { gApp.prepareClosedMarketStatsHtml(market); }

// The root menu, as slot 13 refreshes it.
void buildRootMenu()
{
    std::string node;
    gApp.getMenu(node);
}

constexpr int kRefusalDrainMilliseconds = 500;

constexpr const char kHandlerFailure[] =
    "Critical error: Failed to create handler for client. Dropping connection.";

// The connection could not be given a request object: a 500 reply, the
// audit and trace lines, a pause so a looping browser cannot spin us, close.
void refuseConnection(int fd, const std::string& reason)
{
    PELKSocket socket(fd);  // closes the descriptor when it goes
    socket.respondHTTP(500, "Internal server error.", "text/plain", kHandlerFailure);
    OVApp::log(kHandlerFailure);
    if (gTrace.beginLine(3))
        gTrace << "startClientHandlerThread"
               << " "
               << "EXCEPTION!!!!! " << reason << std::endl;
    PELKSocket::takeABreak(3, 0);
    socket.closeGracefully(kRefusalDrainMilliseconds);
}

}  // namespace

void ovConnectionServices::install(ServeConnection serve) { gServeConnection.store(serve); }

ovConnectionServices::ServeConnection ovConnectionServices::installed()
{
    return gServeConnection.load();
}

void ovWorkerServices::installToolsTick(ToolsTick entry) { gToolsTick.store(entry); }

void ovWorkerServices::installMenuBuild(MenuBuild entry) { gMenuBuild.store(entry); }

void ovWorkerServices::installSettlementReport(SettlementReport entry)
{
    gSettlementReport.store(entry);
}

ovWorkerServices::ToolsTick ovWorkerServices::toolsTick() { return gToolsTick.load(); }

ovWorkerServices::MenuBuild ovWorkerServices::menuBuild() { return gMenuBuild.load(); }

ovWorkerServices::SettlementReport ovWorkerServices::settlementReport()
{
    return gSettlementReport.load();
}

void ovInstallServices()
{
    // Each subsystem that serves connections or that the worker loops call
    // adds its line here.
    ovWorkerServices::installToolsTick(tickTools);
    ovWorkerServices::installMenuBuild(buildRootMenu);
    ovInstallOrderSenders();
    ovWorkerServices::installSettlementReport(buildSettlementReport);
}

// Takes the connection thread off the count whichever way it ends.
struct CountedConnection {
    ~CountedConnection() { gConnectionThreads.fetch_sub(1); }
};

void* startClientHandlerThread(void* arg)
{
    pthread_detach(pthread_self());
    const CountedConnection counted;
    const std::unique_ptr<SafetyArrayStruct> slot(static_cast<SafetyArrayStruct*>(arg));
    const ovConnectionServices::ServeConnection serve = ovConnectionServices::installed();
    if (!serve) {
        refuseConnection(slot->fd, "no request handler installed");
        return nullptr;
    }
    try {
        serve(slot->fd, slot->clientIP, slot->port);
    } catch (const std::exception& error) {
        refuseConnection(slot->fd, error.what());
    } catch (...) {
        refuseConnection(slot->fd, "unknown exception");
    }
    return nullptr;
}

// Whether a newcomer may have a thread: under the cap, or at it once the
// connection that has waited longest without a whole request is cut to make
// room (it ends at once; the count may pass the cap by the cuts still
// ending, at most a quarter of it). Takes the slot.
bool admit()
{
    // One admission at a time over the six accept loops; threads end (and
    // lower the count) without it.
    static std::mutex& lock = *new std::mutex;  // never destroyed
    std::lock_guard hold(lock);
    const int cap = pelkServerLimits::current().maxConnections;
    const int live = gConnectionThreads.load() - pelkServedConnection::cutsPending();
    if (live < cap
        || pelkServedConnection::cutLongestWaiting(pelkServedConnection::pendingCutsFor(cap))) {
        gConnectionThreads.fetch_add(1);
        return true;
    }
    return false;
}

void ovStartConnectionThread(const SafetyArrayStruct& slot)
{
    // At the cap, and no connection waiting that could make room (each
    // serves a request): the newcomer is reset at once. Slow or idle clients
    // cannot take every descriptor and thread, nor keep a browser out.
    if (!admit()) {
        setSocketLinger(slot.fd, 0);
        ::close(slot.fd);
        if (gTrace.beginLine(4))
            gTrace << "startClientHandlerThread"
                   << " too many connections; closed connection on port " << slot.port << std::endl;
        return;
    }
    // The thread owns its copy: a ring slot may be rewritten before it reads.
    auto copy = std::make_unique<SafetyArrayStruct>(slot);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startClientHandlerThread, copy.get()) == 0) {
        copy.release();
        return;
    }
    gConnectionThreads.fetch_sub(1);
    ::close(slot.fd);
    if (gTrace.beginLine(3))
        gTrace << "startClientHandlerThread"
               << " cannot start a thread; closed connection " << slot.fd << " on port "
               << slot.port << std::endl;
}
