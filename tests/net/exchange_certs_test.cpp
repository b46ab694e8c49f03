// The local test exchange's certificates (tests/test_exchange/certs.py):
// made once, kept while they last, and all made again once one of them ends
// within a day, so an old build folder does not fail every TLS test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_home.h"

namespace {

std::string exchangeSources()
{
    const std::filesystem::path tests = std::filesystem::path(__FILE__).parent_path().parent_path();
    return (tests / "test_exchange").string();
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool makeCertificates(const std::string& directory)
{
    return run("python3 -c 'import sys; sys.path.insert(0, \"" + exchangeSources()
               + "\"); import certs; certs.make_certificates(\"" + directory + "\")'")
           == 0;
}

bool lastsADay(const std::string& file)
{
    return run("openssl x509 -checkend 86400 -noout -in " + file) == 0;
}

std::string contents(const std::string& file)
{
    std::ifstream in(file);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(TestExchangeCertificates, AllAreMadeAgainWhenOneEndsWithinADay)
{
    TempHome home;
    const std::string dir = home.file("certs");
    ASSERT_TRUE(makeCertificates(dir));
    const std::string ca = contents(dir + "/ca.pem");
    ASSERT_FALSE(ca.empty());
    ASSERT_TRUE(makeCertificates(dir));
    EXPECT_EQ(contents(dir + "/ca.pem"), ca) << "certificates that last are kept";

    ASSERT_EQ(run("cd " + dir
                  + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout localhost.key"
                    " -subj /CN=localhost -days 1 -out localhost.pem"),
              0);
    ASSERT_FALSE(lastsADay(dir + "/localhost.pem"));
    ASSERT_TRUE(makeCertificates(dir));
    for (const char* name : {"ca", "localhost", "wrongname", "untrusted"})
        EXPECT_TRUE(lastsADay(dir + "/" + name + ".pem")) << name;
    EXPECT_NE(contents(dir + "/ca.pem"), ca);
    // The new leaves are signed by the new CA.
    EXPECT_EQ(run("openssl verify -CAfile " + dir + "/ca.pem " + dir + "/localhost.pem " + dir
                  + "/wrongname.pem"),
              0);
}
