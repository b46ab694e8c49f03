#pragma once
// The local test exchange for one benchmark run: started in a temporary
// folder that is also HOME (the instance's "exchange.conf" goes there), its
// CA trusted through SSL_CERT_FILE, one instance, and the client logged in
// to it. Everything is stopped and removed when the run object goes. On a
// failed start `error` says why; the benchmarks skip with it.
#include <time.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "foundation/doc/doc_document.h"
#include "tests/net/test_exchange.h"

// The calling thread's CPU time (user + system), in seconds.
inline double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct ExchangeRun {
    std::string dir;
    std::unique_ptr<TestExchange> exchange;
    std::shared_ptr<pelkBetfairNg> client;
    std::string token;
    std::string error;

    std::string script() const
    {
        return std::string(OV_SOURCE_DIR) + "/tests/exchange/exchange.py";
    }

    // `name` tells the run's folder apart; `prepare` loads the instance
    // before the client (on its virtual clock) logs in.
    template <typename Prepare>
    bool start(const std::string& name, Prepare prepare)
    {
        std::string pattern = "/tmp/ov_bench_" + name + "_XXXXXX";
        if (!mkdtemp(pattern.data()))
            return fail("no temporary folder");
        dir = pattern;
        if (std::system(
                ("python3 '" + script() + "' start --dir '" + dir + "' > '" + dir + "/start.txt'")
                    .c_str())
            != 0)
            return fail("the test exchange did not start");
        setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        exchange = std::make_unique<TestExchange>();
        if (!exchange->ready() || !exchange->writeConfig())
            return fail("no test exchange instance");
        prepare(*exchange);
        ngClock::useVirtualTime();
        client = pelkBetfairNg::instance();
        if (client->login(exchange->user(), exchange->password(), "", "uk") != 0)
            return fail("login failed: " + client->getLoginStatus());
        const std::string session = exchange->session("");
        pelkXMLDoc document;
        document.parseJSONFromCString(session.c_str(), static_cast<long>(session.size()));
        token = document.find("//live_tokens")->getValue();
        return true;
    }

    bool fail(const std::string& why)
    {
        error = why;
        return false;
    }

    ~ExchangeRun()
    {
        client.reset();
        exchange.reset();
        if (!dir.empty())
            std::system(
                ("python3 '" + script() + "' stop --dir '" + dir + "'; rm -rf '" + dir + "'")
                    .c_str());
    }
};
