// The exchange client: its life, configuration, request pools, request head,
// the frame of every pooled call and the plain accessors.
#include "exchange/betfair_ng.h"

#include <limits>

#include "exchange/ng_clock.h"
#include "exchange/timeout_cap.h"
#include "foundation/trace.h"
#include "market/market_services.h"
#include "net/http_request.h"

namespace {

constexpr double kDefaultMinimumStake = 2.0;
constexpr const char* kBettingPath = "/exchange/betting/rest/v1.0";
constexpr const char* kAccountPath = "/exchange/account/rest/v1.0";

// The current client. Created on first use and never destroyed: detached
// threads may call instance() after main returns.
struct Life {
    std::mutex lock;  // guards `client`; no client is destroyed under it
    std::shared_ptr<pelkBetfairNg> client;
};

Life& life()
{
    static Life* const holder = new Life;
    return *holder;
}

std::atomic<long> gClientsBuilt{0};

std::map<std::string, std::string> identityHosts(const ngExchangeConfig& config)
{
    std::map<std::string, std::string> hosts;
    if (config.ok())
        for (const char* jurisdiction : ngExchangeConfig::kJurisdictions)
            hosts[jurisdiction] = config.identityHost(jurisdiction);
    return hosts;
}

}  // namespace

const std::map<std::string, std::string>& pelkBetfairNg::marketMap =
    *new const std::map<std::string, std::string>{
        {"Each Way", "(ew)"}, {"To Be Placed", "(tbp)"},  {"2 TBP", "(2-tbp)"},
        {"3 TBP", "(3-tbp)"}, {"4 TBP", "(4-tbp)"},       {"5 TBP", "(5-tbp)"},
        {"6 TBP", "(6-tbp)"}, {"7 TBP", "(7-tbp)"},       {"Match Betting 1", "(mb)"},
        {"Forecast", "(fc)"}, {"Reverse FC", "(rev-fc)"},
    };

// ---- life ------------------------------------------------------------------

std::shared_ptr<pelkBetfairNg> pelkBetfairNg::instance()
{
    Life& holder = life();
    std::lock_guard guard(holder.lock);
    if (!holder.client) {
        holder.client.reset(new pelkBetfairNg());
        installServices();
    }
    return holder.client;
}

void pelkBetfairNg::terminate()
{
    std::shared_ptr<pelkBetfairNg> ended;
    {
        Life& holder = life();
        std::lock_guard guard(holder.lock);
        ended.swap(holder.client);
    }
    // `ended` goes here, outside the lock: the client is destroyed now when
    // nobody else holds it, else when its last holder lets go.
}

std::shared_ptr<pelkBetfairNg> pelkBetfairNg::current()
{
    Life& holder = life();
    std::lock_guard guard(holder.lock);
    return holder.client;
}

long pelkBetfairNg::clientsBuilt() { return gClientsBuilt.load(); }

// The entries of the market services that the client answers. Each later
// concern adds its entry to this one call.
void pelkBetfairNg::installServices()
{
    pelkMarketServices::installExchange(&loadCatalogueEntry, &pollCurrentBook,
                                        &currentMinimumStake);
    pelkMarketServices::installExchangeClock(&exchangeClockOffset);
}

double pelkBetfairNg::currentMinimumStake()
{
    const std::shared_ptr<pelkBetfairNg> client = current();
    return client ? client->mMinimumStake.load() : kDefaultMinimumStake;
}

pelkBetfairNg::pelkBetfairNg()
    : pelkBetfairNg(ngExchangeConfig::load())
{
}

pelkBetfairNg::pelkBetfairNg(ngExchangeConfig config)
    : countryMap(identityHosts(config)),
      mConfig(std::move(config)),
      mThrottle(ngThrottle::forEndpoint(mConfig.endpoint(1)))
{
    ++gClientsBuilt;
    mMinimumStake.store(kDefaultMinimumStake);
    renewPools(true);
    // Last: the menu's soccer order and race venues (betfair_ng_tables.cpp).
    initSoccerLookup();
    initRaceTracks();
}

// The pools' requests go with the client; the pacing stays with the process.
pelkBetfairNg::~pelkBetfairNg() = default;

// ---- pools -------------------------------------------------------------------

void pelkBetfairNg::renewPools(bool refill)
{
    std::array<std::deque<std::unique_ptr<pelkHTTPRequest>>, 2> fresh;
    if (refill)
        for (auto& pool : fresh)
            for (int i = 0; i < kPoolSize; ++i)
                pool.push_back(std::make_unique<pelkHTTPRequest>());
    {
        std::lock_guard guard(mPoolLock);
        mPools.swap(fresh);
    }
    // The old requests are freed here, outside the pool lock.
}

void pelkBetfairNg::notePoolRebuild()
{
    std::lock_guard guard(mPoolLock);
    ++mPoolRebuildCount;
}

pelkHTTPRequest* pelkBetfairNg::getConnection(long exchangeId)
{
    if (exchangeId != 1)
        return nullptr;
    std::deque<std::unique_ptr<pelkHTTPRequest>> stale;
    std::unique_ptr<pelkHTTPRequest> taken;
    {
        std::lock_guard guard(mPoolLock);
        auto& pool = mPools[0];
        if (pool.empty())
            return nullptr;
        if (mPoolRebuildCount > 0) {
            for (auto& request : pool) {
                stale.push_back(std::move(request));
                request = std::make_unique<pelkHTTPRequest>();
            }
            mPoolRebuildCount = 0;
        }
        taken = std::move(pool.front());
        pool.pop_front();
    }
    return taken.release();
}

void pelkBetfairNg::noteSessionRefusal(pelkHTTPRequest& request)
{
    if (request.getHttpStatus() < 400 || !request.reply.getRootNode())
        return;
    const std::string error = request.reply.find("//errorCode")->getValue();
    if (error != "INVALID_SESSION_INFORMATION" && error != "NO_SESSION")
        return;
    // A late reply of an ended session says nothing of the current one.
    const SessionState state = session();
    const std::string sent = request.getRequestHeader("X-Authentication");
    if (state.loggedIn && !sent.empty()
        && (sent == state.sessionToken || sent == state.trainingToken)
        && !mSessionRefused.exchange(true) && gTrace.beginLine(1))
        gTrace << "session refused by the exchange: " << error << std::endl;
}

void pelkBetfairNg::releaseConnection(long exchangeId, pelkHTTPRequest* request)
{
    std::unique_ptr<pelkHTTPRequest> returned(request);  // a stray one is freed, never leaked
    if (returned)
        noteSessionRefusal(*returned);
    if (exchangeId != 1)
        return;
    // A request whose last use failed is never handed out again.
    if (!returned || returned->getHttpStatus() < 0 || returned->getSocket()->getLastError() != 0
        || returned->getSocket()->getFd() == -1)
        returned = std::make_unique<pelkHTTPRequest>();
    std::lock_guard guard(mPoolLock);
    mPools[0].push_back(std::move(returned));
}

// Closing allocates nothing; releaseConnection then replaces the request.
pelkBetfairNg::PooledRequest::~PooledRequest()
{
    if (!mRequest)
        return;
    if (std::uncaught_exceptions() > mUncaught)
        mRequest->getSocket()->closeSocket(true);
    mClient.releaseConnection(mExchangeId, mRequest);
}

std::string pelkBetfairNg::getUrlPrefix(int exchangeId, bool betting) const
{
    if (exchangeId != 1 && exchangeId != 2)
        return "";
    return mConfig.endpoint(exchangeId) + (betting ? kBettingPath : kAccountPath);
}

// ---- request head ------------------------------------------------------------

void pelkBetfairNg::prepareHeader(pelkHTTPRequest* request, bool useTrainingKey)
{
    const SessionState state = session();
    request->clear();
    writeHead(*request, state.training || useTrainingKey, state.loggedIn, state);
}

void pelkBetfairNg::writeHead(pelkHTTPRequest& request, bool training, bool loggedIn,
                              const SessionState& state) const
{
    request.addRequestHeader("Accept", "application/json");
    request.addRequestHeader("X-Application",
                             training ? mConfig.trainingKey() : mConfig.tradingKey());
    request.addRequestHeader("Accept-Charset", "UTF-8");
    if (loggedIn) {
        request.addRequestHeader("Content-Type", "application/json");
        request.addRequestHeader("X-Authentication",
                                 training ? state.trainingToken : state.sessionToken);
        request.addRequestHeader("Accept-Encoding", "gzip");
    } else {
        request.addRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    }
}

// ---- the frame of a pooled call ------------------------------------------------

int pelkBetfairNg::callExchange(const Call& call, const std::string& body, const ReplyReader& read,
                                int& errorCode, std::string& errorText)
{
    errorCode = 0;
    errorText.clear();
    const int result = [&] {
        {
            const SessionState state = session();
            if (!state.loggedIn || state.sessionToken.empty())
                return kNotLoggedIn;
        }
        if (call.checkAlive && !isAlive())
            return kNotLoggedIn;
        const std::string operation(call.operation);
        // Paced before a request is taken: callers waiting for their slot
        // must not empty the pool for the calls allowed to go.
        if (call.paced)
            mThrottle.waitForTimeSlot(operation, "", 0, call.marketNumber);
        PooledRequest pooled(*this, call.exchangeId);
        if (!pooled)
            return call.noRequestResult;
        pelkHTTPRequest& request = *pooled.get();
        prepareHeader(&request, false);
        request.setJSONParameter(body);
        request.getSocket()->setTimeout(ngTimeoutCap::apply(call.timeoutSeconds));
        if (!request.invokeRequest(getUrlPrefix(call.exchangeId, call.betting) + "/" + operation
                                       + "/",
                                   pelkHTTPRequest::methodPost, nullptr)) {
            errorCode = request.errorCode;
            errorText = request.errorDetail;
            return kNetworkError;
        }
        // An HTTP error carries the exchange's error object, never a result.
        if (request.getHttpStatus() >= 400 || !request.reply.getRootNode())
            return kBadReply;
        return read(request.reply);
    }();
    if (gTrace.beginLine(5))
        gTrace << call.operation << " result " << result << " error " << errorCode << std::endl;
    return result;
}

// ---- accessors -------------------------------------------------------------------

pelkBetfairNg::SessionState pelkBetfairNg::session() const
{
    std::lock_guard guard(mSessionLock);
    return mSession;
}

bool pelkBetfairNg::isLoggedIn() const
{
    std::lock_guard guard(mSessionLock);
    return mSession.loggedIn;
}

void pelkBetfairNg::trainingMode(bool on)
{
    std::lock_guard guard(mSessionLock);
    mSession.training = on;
}

bool pelkBetfairNg::trainingMode() const
{
    std::lock_guard guard(mSessionLock);
    return mSession.training;
}

std::string pelkBetfairNg::getUsername() const
{
    std::lock_guard guard(mSessionLock);
    return mSession.userName;
}

std::string pelkBetfairNg::getLoginStatus() const
{
    std::lock_guard guard(mSessionLock);
    return mSession.loginStatus;
}

std::string pelkBetfairNg::getLoginError() const
{
    std::lock_guard guard(mSessionLock);
    return mSession.loginError;
}

int pelkBetfairNg::getAPICallsPerMinuteCount()
{
    std::lock_guard guard(mPoolLock);
    return mCallRing[(mCallRingPosition + mCallRing.size() - 1) % mCallRing.size()];
}

void pelkBetfairNg::resetAPICallsPerSecondCount()
{
    std::lock_guard guard(mPoolLock);
    mCallRingPosition = (mCallRingPosition + 1) % static_cast<int>(mCallRing.size());
    mCallRing[mCallRingPosition] = 0;
}

int64_t pelkBetfairNg::secondsSince(uint64_t ngClockMs)
{
    if (ngClockMs == 0)
        return std::numeric_limits<int64_t>::max();
    return (static_cast<int64_t>(ngClock::nowMilliseconds()) - static_cast<int64_t>(ngClockMs))
           / 1000;
}
