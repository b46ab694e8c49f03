// What the request object writes to the trace: the path, never the query,
// the parameters or the body (a login carries the password there).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/entry.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"

namespace {

TEST(HandlerTrace, LoginLeavesNoSecretInTheTrace)
{
    TempHome home;
    const std::string file = home.file("trace.txt");
    gTrace.init(5, file.c_str());
    // "/login" is answered from the application's base thread.
    gIsRunningInd.store(1);
    std::thread base([] { startAPIBaseThread(nullptr); });
    const char* requests[] = {
        "GET /login?username=alice&password=Pa55word HTTP/1.1\r\nUser-Agent: curl\r\n\r\n",
        "POST /login HTTP/1.1\r\nContent-Length: 32\r\n\r\nusername=alice&password=Pa55word",
        "GET /login?username=alice&password=Pa55word extra HTTP/1.1\r\n\r\n",
    };
    for (const char* request : requests) {
        webtest::Connection connection;
        connection.start();
        connection.send(request);
        EXPECT_TRUE(connection.reply().complete);
        EXPECT_TRUE(connection.finished(std::chrono::milliseconds(3000)));
    }
    gIsRunningInd.store(0);
    base.join();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string trace = text.str();
    EXPECT_NE(trace.find("processQuery /login\n"), std::string::npos) << trace;
    for (const char* secret : {"Pa55word", "password", "alice", "username"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in\n" << trace;
}

}  // namespace
