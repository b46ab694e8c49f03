#include "launcher/status_client.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <optional>

#include "foundation/env_setting.h"

namespace {

// What of a reply line is shown.
constexpr size_t kShownReply = 200;

int readPortSetting()
{
    bool refused = false;
    return readBasePortSetting(refused).value_or(kDefaultBasePort);
}

Poco::Timespan span(std::chrono::milliseconds duration)
{
    // A zero time-out would mean none at all to the socket: keep 1 ms.
    return Poco::Timespan(std::max<std::chrono::milliseconds::rep>(duration.count(), 1) * 1000);
}

using Clock = std::chrono::steady_clock;

// Rounded up: a receive that waits the rounded-down rest would end before
// the deadline, and the next one would find it not yet passed.
std::chrono::milliseconds left(Clock::time_point deadline)
{
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
}

// A connection whose receives all end at one deadline, whatever their
// number: a reply that trickles in cannot hold the launcher longer than
// its time-out. Before the deadline is set, a receive waits as long as the
// socket's own time-out.
class DeadlineSocket : public Poco::Net::StreamSocketImpl {
public:
    void setDeadline(Clock::time_point deadline) { mDeadline = deadline; }

    using Poco::Net::StreamSocketImpl::receiveBytes;
    int receiveBytes(void* buffer, int length, int flags) override
    {
        if (mDeadline) {
            const auto remaining = left(*mDeadline);
            if (remaining.count() <= 0)
                throw Poco::TimeoutException();
            setReceiveTimeout(span(remaining));
        }
        return Poco::Net::StreamSocketImpl::receiveBytes(buffer, length, flags);
    }

private:
    std::optional<Clock::time_point> mDeadline;
};

LauncherReply failure(LauncherReply::Outcome outcome, std::string reason)
{
    LauncherReply reply;
    reply.outcome = outcome;
    reply.reason = std::move(reason);
    return reply;
}

}  // namespace

int launcherServerPort()
{
    static const int port = readPortSetting();
    return port;
}

std::string launcherServerAddress() { return "127.0.0.1:" + std::to_string(launcherServerPort()); }

std::string launcherServerUrl() { return "http://" + launcherServerAddress(); }

LauncherRequestTimeouts launcherTimeoutsFor(const std::string& path)
{
    LauncherRequestTimeouts timeouts;
    if (path == "/logoff" || path == "/shutdown")
        timeouts.reply = std::chrono::seconds(30);
    return timeouts;
}

LauncherReply launcherRequest(int port, const std::string& path,
                              const LauncherRequestTimeouts& timeouts)
{
    using Outcome = LauncherReply::Outcome;
    try {
        // The socket owns its implementation; the session owns the socket.
        auto* socket = new DeadlineSocket;
        Poco::Net::HTTPClientSession session{Poco::Net::StreamSocket(socket)};
        session.setHost("127.0.0.1");
        session.setPort(static_cast<Poco::UInt16>(port));
        session.setKeepAlive(false);
        session.setTimeout(span(timeouts.connect), span(timeouts.reply), span(timeouts.reply));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        // The reply's time-out bounds the whole reply, not each read.
        socket->setDeadline(Clock::now() + timeouts.reply);
        Poco::Net::HTTPResponse response;
        std::istream& body = session.receiveResponse(response);
        // Read straight from the stream's buffer: a socket error, such as
        // the deadline passing, reaches us (an istream would keep it to
        // itself).
        std::streambuf& in = *body.rdbuf();
        std::string text;
        char buffer[8192];
        while (text.size() < kLauncherMaxBody) {
            if (in.sgetc() == std::char_traits<char>::eof())
                break;
            const std::streamsize ready =
                std::clamp<std::streamsize>(in.in_avail(), 1, sizeof buffer);
            text.append(buffer, static_cast<size_t>(in.sgetn(buffer, ready)));
        }
        if (text.size() > kLauncherMaxBody)
            text.resize(kLauncherMaxBody);
        LauncherReply reply;
        reply.outcome = Outcome::Answered;
        reply.status = static_cast<int>(response.getStatus());
        reply.body = std::move(text);
        return reply;
    } catch (const Poco::Net::ConnectionRefusedException&) {
        return failure(Outcome::Refused, "connection refused");
    } catch (const Poco::TimeoutException&) {
        return failure(Outcome::TimedOut, "timed out");
    } catch (const Poco::Net::NetException& error) {
        return failure(Outcome::Failed, error.displayText());
    } catch (const Poco::Exception& error) {
        return failure(Outcome::Failed, error.displayText());
    } catch (const std::exception& error) {
        return failure(Outcome::Failed, error.what());
    }
}

std::string httpGet(const std::string& path)
{
    LauncherReply reply = launcherRequest(launcherServerPort(), path, launcherTimeoutsFor(path));
    return std::move(reply.body);
}

bool launcherReplyRunning(const std::string& body) { return !body.empty(); }

bool launcherReplyLoggedIn(const std::string& body)
{
    return body.find("LoggedIn=true") != std::string::npos;
}

std::string launcherReplyLine(const std::string& body)
{
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    const bool cut = line.size() > kShownReply;
    if (cut)
        line.resize(kShownReply);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return cut ? line + "..." : line;
}
