// The identity session: login, keep-alive, liveness and logout. Each call
// uses a request of its own (never a pooled one); the session lock is held
// only to read or write the session members, never across a request.
#include "exchange/betfair_ng.h"

#include "exchange/ng_clock.h"
#include "exchange/timeout_cap.h"
#include "foundation/trace.h"
#include "net/http_request.h"

namespace {

constexpr const char* kInternalError = "ORVELLO_INTERNAL_ERROR";

std::string replyText(pelkXMLDoc& reply, const char* key)
{
    return reply.find(std::string("//") + key)->getValue();
}

// A token goes into every later request head: one holding a blank or a
// control byte (a line break would add header lines) counts as none.
std::string usableToken(const std::string& token)
{
    for (unsigned char c : token)
        if (c <= ' ' || c == 0x7F)
            return "";
    return token;
}

// Statuses, errors and results only: a trace line never holds a key, a
// token, a user name or a password.
void traceIdentity(const char* call, int result, const std::string& status,
                   const std::string& error)
{
    if (gTrace.beginLine(5))
        gTrace << call << " result " << result << " status " << status << " error " << error
               << std::endl;
}

}  // namespace

void pelkBetfairNg::failIdentityCall(const std::string& reason)
{
    std::lock_guard guard(mSessionLock);
    mSession.loginStatus = kInternalError;
    mSession.loginError = reason;
}

bool pelkBetfairNg::postIdentity(pelkHTTPRequest& request, const std::string& host,
                                 const std::string& path)
{
    request.getSocket()->setTimeout(ngTimeoutCap::apply(kIdentityTimeout));
    return request.invokeRequest("https://" + host + path, pelkHTTPRequest::methodPost, nullptr);
}

int pelkBetfairNg::login(const std::string& userName, const std::string& password,
                         const std::string& code, const std::string& jurisdiction)
{
    // The jurisdiction is taken on every call, also when nothing is sent:
    // the next logout goes to its identity host.
    std::string host;
    if (const auto uk = countryMap.find("uk"); uk != countryMap.end())
        host = uk->second;
    if (const auto named = countryMap.find(jurisdiction); named != countryMap.end())
        host = named->second;
    {
        std::lock_guard guard(mSessionLock);
        mSession.identityHost = host;
    }
    if (!mConfig.ok()) {
        failIdentityCall(mConfig.error());
        traceIdentity("login", kNotLoggedIn, kInternalError, "configuration refused");
        return kNotLoggedIn;
    }
    const SessionState state = session();
    if (state.loggedIn && !state.sessionToken.empty() && isAlive())
        return kSuccess;

    // The logged-out head, also while the client still counts itself
    // logged in (its keep-alive failed without ending the session).
    pelkHTTPRequest request;
    writeHead(request, state.training, false, state);
    request.setParameter("username", userName);
    request.setParameter("password", password + code);
    if (!postIdentity(request, host, "/api/login")) {
        failIdentityCall(request.errorDetail);
        traceIdentity("login", kNotLoggedIn, kInternalError, request.errorDetail);
        return kNotLoggedIn;
    }
    mClockDifference.store(request.getSocket()->localTimeDifference());
    noteExchangeClock(request);
    if (!request.reply.getRootNode()) {
        failIdentityCall("Empty response from Betfair to login request.");
        traceIdentity("login", kNotLoggedIn, kInternalError, "empty reply");
        return kNotLoggedIn;
    }
    const std::string token = usableToken(replyText(request.reply, "token"));
    const std::string status = replyText(request.reply, "status");
    const std::string error = replyText(request.reply, "error");
    const bool success = !token.empty() && status == "SUCCESS";
    {
        std::lock_guard guard(mSessionLock);
        mSession.sessionToken = token;
        mSession.loginStatus = status;
        mSession.loginError = error;
        mSession.loggedIn = success;
        if (success) {
            mSession.trainingToken = token;
            mSession.lastKeepAliveMs = ngClock::nowMilliseconds();
            mSession.userName = userName;
        }
    }
    if (success)
        renewPools(true);
    traceIdentity("login", success ? kSuccess : kNotLoggedIn, status, error);
    return success ? kSuccess : kNotLoggedIn;
}

int pelkBetfairNg::keepAlive(bool forTraining)
{
    const SessionState state = session();
    if (!forTraining && secondsSince(state.lastKeepAliveMs) < kKeepAliveInterval)
        return kSuccess;
    if (!state.loggedIn || state.sessionToken.empty()) {
        failIdentityCall("Not logged in or no session.");
        notePoolRebuild();
        traceIdentity("keepAlive", kNoRequest, kInternalError, "not logged in");
        return kNoRequest;
    }
    // Its own head: the key and token follow the argument, not the
    // training flag.
    pelkHTTPRequest request;
    request.addRequestHeader("Accept", "application/json");
    request.addRequestHeader("Accept-Charset", "UTF-8");
    request.addRequestHeader("X-Application",
                             forTraining ? mConfig.trainingKey() : mConfig.tradingKey());
    request.addRequestHeader("X-Authentication",
                             forTraining ? state.trainingToken : state.sessionToken);
    if (!postIdentity(request, state.identityHost, "/api/keepAlive")) {
        failIdentityCall(request.errorDetail);
        notePoolRebuild();
        traceIdentity("keepAlive", kNoRequest, kInternalError, request.errorDetail);
        return kNoRequest;
    }
    noteExchangeClock(request);
    if (!request.reply.getRootNode()) {
        failIdentityCall("Empty response from Betfair to keepAlive request.");
        notePoolRebuild();
        traceIdentity("keepAlive", kNoRequest, kInternalError, "empty reply");
        return kNoRequest;
    }
    const std::string status = replyText(request.reply, "status");
    const std::string error = replyText(request.reply, "error");
    const int result = status == "SUCCESS" ? kSuccess : kNotLoggedIn;
    bool followWithTraining = false;
    bool sameSession = false;
    {
        std::lock_guard guard(mSessionLock);
        // A reply that arrives after a logout or a new login speaks of a
        // session that is gone: it must not end or renew the current one.
        sameSession = mSession.sessionToken == state.sessionToken;
        if (sameSession) {
            mSession.loginStatus = status;
            mSession.loginError = error;
            if (status == "SUCCESS") {
                mSession.lastKeepAliveMs = ngClock::nowMilliseconds();
                followWithTraining = !forTraining && !mSession.trainingToken.empty();
            } else if (error == "NO_SESSION") {
                mSession.loggedIn = false;
                mSession.sessionToken.clear();
                mSession.trainingToken.clear();
            }
        }
    }
    const char* traced = !sameSession  ? "keepAlive of an ended session"
                         : forTraining ? "keepAlive training"
                                       : "keepAlive";
    traceIdentity(traced, result, status, error);
    if (followWithTraining)
        keepAlive(true);
    return result;
}

bool pelkBetfairNg::isAlive()
{
    if (secondsSince(session().lastKeepAliveMs) <= kSessionLife)
        return true;
    if (keepAlive(false) != kSuccess)
        return false;
    return secondsSince(session().lastKeepAliveMs) < kSessionLife;
}

int pelkBetfairNg::logout()
{
    const SessionState state = session();
    if (!state.loggedIn || state.sessionToken.empty()) {
        std::lock_guard guard(mSessionLock);
        mSession.loggedIn = false;
        mSession.sessionToken.clear();
        return kSuccess;
    }
    pelkHTTPRequest request;
    prepareHeader(&request, false);
    if (!postIdentity(request, state.identityHost, "/api/logout")) {
        failIdentityCall(request.errorDetail);
        traceIdentity("logout", kNotLoggedIn, kInternalError, request.errorDetail);
        return kNotLoggedIn;
    }
    if (!request.reply.getRootNode()) {
        failIdentityCall("Empty response from Betfair to logout request.");
        traceIdentity("logout", kNotLoggedIn, kInternalError, "empty reply");
        return kNotLoggedIn;
    }
    const std::string status = replyText(request.reply, "status");
    const std::string error = replyText(request.reply, "error");
    // Over: "SUCCESS", or "FAIL" for any reason but the two that keep the
    // session. Every other answer keeps the session, its token and the
    // pools: the refusals carry no token, and emptied pools would stay empty
    // with the client logged in.
    const bool over =
        status == "SUCCESS"
        || (status == "FAIL" && error != "INTERNAL_ERROR" && error != "INPUT_VALIDATION_ERROR");
    {
        std::lock_guard guard(mSessionLock);
        mSession.loginStatus = status;
        mSession.loginError = error;
        mSession.lastKeepAliveMs = 0;
        if (over) {
            mSession.loggedIn = false;
            mSession.sessionToken.clear();
        }
    }
    if (over)
        renewPools(false);
    traceIdentity("logout", over ? kSuccess : kNotLoggedIn, status, error);
    return over ? kSuccess : kNotLoggedIn;
}

void pelkBetfairNg::noteExchangeClock(pelkHTTPRequest& request)
{
    const PELKSocket* socket = request.getSocket();
    if (!socket || socket->serverTime() == 0)
        return;  // no Date that could be read: nothing measured
    mExchangeClock.add(-socket->localTimeDifference());
    mServerClockOffset.store(static_cast<long>(mExchangeClock.value()));
}

bool pelkBetfairNg::currentSessionRefused()
{
    const std::shared_ptr<pelkBetfairNg> client = current();
    return client && client->sessionRefused();
}

long pelkBetfairNg::exchangeClockOffset()
{
    const std::shared_ptr<pelkBetfairNg> client = current();
    return client ? client->mServerClockOffset.load() : 0;
}
