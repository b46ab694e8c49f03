#pragma once
// The local test exchange for one benchmark run: started in a temporary
// folder that is also HOME (the instance's "exchange.conf" goes there), its
// CA trusted through SSL_CERT_FILE, one instance, and the client logged in
// to it. Everything is stopped and removed when the run object goes. On a
// failed start `error` says why; the benchmarks skip with it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/exchange_process.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "foundation/doc/doc_document.h"
#include "tests/net/test_exchange.h"

#ifdef OV_HAVE_CURL
#include <curl/curl.h>
#endif

struct ExchangeRun : ExchangeProcess {
    std::unique_ptr<TestExchange> exchange;
    std::shared_ptr<pelkBetfairNg> client;
    std::string token;
    std::string error;

    // `name` tells the run's folder apart; `prepare` loads the instance
    // before the client (on its virtual clock) logs in.
    template <typename Prepare>
    bool start(const std::string& name, Prepare prepare)
    {
        if (const std::string why = launch(name); !why.empty())
            return fail(why);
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

    // False, after skipping `state` with the reason, when the run did not start.
    bool ready(benchmark::State& state) const
    {
        if (error.empty())
            return true;
        state.SkipWithError(error.c_str());
        return false;
    }

    // The head lines the client sends on its calls with application key `key`.
    std::vector<std::string> headLines(const std::string& key) const
    {
        return {"Accept: application/json", "X-Application: " + key,
                "Content-Type: application/json", "X-Authentication: " + token};
    }

    bool fail(const std::string& why)
    {
        error = why;
        return false;
    }

    // The client and instance go before the process stops.
    ~ExchangeRun()
    {
        client.reset();
        exchange.reset();
    }
};

#ifdef OV_HAVE_CURL
// libcurl on one handle, the peer of the client's calls: posts to `url` with
// `head`, gzip accepted, trusting the run's CA; each perform() collects one
// whole reply into `received`. The run must outlive it.
class CurlPoster {
public:
    CurlPoster(const ExchangeRun& run, const std::string& url, const std::vector<std::string>& head,
               long timeoutSeconds)
    {
        for (const std::string& line : head)
            headers = curl_slist_append(headers, line.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(curl, CURLOPT_CAINFO, (run.dir + "/ca.pem").c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    }
    CurlPoster(const CurlPoster&) = delete;
    CurlPoster& operator=(const CurlPoster&) = delete;
    ~CurlPoster()
    {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }

    // The body of the next posts; libcurl keeps the pointer, not a copy.
    void setBody(const char* body) { curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body); }

    bool perform()
    {
        received.clear();
        return curl_easy_perform(curl) == CURLE_OK;
    }

    std::string received;

private:
    static size_t collect(char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }

    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
};
#endif
