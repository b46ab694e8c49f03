#pragma once
// A web root under a temporary HOME (HOME/.Orvello/htdocs/), set as the
// server's data directory and web root, and one-request helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_paths.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"

namespace webtest {

inline void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebRootTest : public ::testing::Test {
protected:
    WebRootTest()
    {
        data = home.file(".Orvello/");
        root = data + "htdocs/";
        std::filesystem::create_directories(root);
        gDataBasePath = data;
        gWebBasePath = root;
    }

    // One request on a fresh connection; the reply (incomplete when none).
    Reply request(const std::string& text)
    {
        Connection connection;
        connection.start();
        connection.send(text);
        Reply reply = connection.reply();
        lastClosed =
            reply.complete && connection.closedWithoutMore(reply.status == 200 ? 100 : 5000);
        return reply;
    }
    Reply get(const std::string& target, const std::string& headers = "")
    {
        return request("GET " + target + " HTTP/1.1\r\n" + headers + "\r\n");
    }

    TempHome home;
    std::string data;
    std::string root;
    bool lastClosed = false;  // the server ended the last request's connection
};

}  // namespace webtest
