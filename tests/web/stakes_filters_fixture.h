#pragma once
// The settings commands on served connections in a temporary HOME (the
// settings store is its database), with the local user name under the
// test's control and the settings cache empty at the start of each test.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "tests/web/web_root_fixture.h"

namespace presettest {

inline const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
inline const std::string kSuccess = kHead + "</OVR>";
inline const std::string kPlainSuccess =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText>Success</ErrorText></OVR>";

inline std::string gLocalName = "localuser";
inline std::string localName() { return gLocalName; }

class SettingsCommandsTest : public webtest::WebRootTest {
protected:
    void SetUp() override { OVApp::replaceUsernameSource(&localName); }
    void TearDown() override
    {
        OVApp::replaceUsernameSource(nullptr);
        gLocalName = "localuser";
    }

    // No local user name from here on.
    static void withoutLocalName()
    {
        gLocalName.clear();
        OVApp::replaceUsernameSource(&localName);  // forgets the name read
    }

    // One request on its own connection (a refusal ends it).
    webtest::Reply ask(const std::string& pathAndQuery)
    {
        webtest::Connection connection;
        connection.start();
        connection.send("GET " + pathAndQuery + " HTTP/1.1\r\n\r\n");
        return connection.reply();
    }

    static std::string stored(const std::string& key) { return KSDB().getSetting(key); }
};

}  // namespace presettest
