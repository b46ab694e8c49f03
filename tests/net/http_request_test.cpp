// The outgoing request without a network: header block, body building and
// the percent coding of form values.
#include <gtest/gtest.h>

#include <fstream>

#include "net/http_request.h"
#include "tests/support/temp_home.h"

// A repeated name overwrites the earlier line where it stands, so Accept stays ahead of
// X-Application. Each stored line ends with CRLF, and an absent name reads as an empty string.
TEST(HttpRequestHeaders, AddReplacesByPrefixAndReadsBack)
{
    pelkHTTPRequest request;
    request.addRequestHeader("Accept", "text/xml");
    request.addRequestHeader("X-Application", "key");
    request.addRequestHeader("Accept", "application/json");
    EXPECT_EQ(request.headers, "Accept: application/json\r\nX-Application: key\r\n");
    EXPECT_EQ(request.getRequestHeader("Accept"), "application/json");
    EXPECT_EQ(request.getRequestHeader("Missing"), "");

    // The prefix test: "Accept" replaces an earlier "Accept-Charset" line.
    pelkHTTPRequest prefixed;
    prefixed.addRequestHeader("Accept-Charset", "UTF-8");
    prefixed.addRequestHeader("Accept", "*/*");
    EXPECT_EQ(prefixed.headers, "Accept: */*\r\n");

    // A value holding ":" reads as empty.
    prefixed.addRequestHeader("X-Time", "a:b");
    EXPECT_EQ(prefixed.getRequestHeader("X-Time"), "");
}

TEST(HttpRequestCoding, PercentEncodingAndDecoding)
{
    // Letters, digits and the marks that come out unchanged below are kept; the other bytes tried
    // become "%" and two upper-case hex digits. A tab is 9 and needs the leading zero, "%09". The
    // byte 0xE9 is negative where char is signed and must still give "%E9".
    struct Case {
        const char* plain;
        const char* encoded;
    } encodings[] = {
        {"a~b", "a%7Eb"},  {"\xE9", "%E9"},        {"A-z_0.9", "A-z_0.9"}, {"x y&z", "x%20y%26z"},
        {"a\tb", "a%09b"}, {"$!*'(),", "$!*'(),"}, {"a/b=c", "a%2Fb%3Dc"}, {"", ""},
    };
    for (const Case& c : encodings)
        EXPECT_EQ(pelkHTTPRequest::URIencode(c.plain), c.encoded) << c.plain;

    // Hex 41 is 65, the letter A, and "+" stands for a space. A "%" without two characters behind
    // it stays as it is, as in "50%" and "%4".
    EXPECT_EQ(pelkHTTPRequest::URIdecode("a+b%41"), "a bA");
    EXPECT_EQ(pelkHTTPRequest::URIdecode("50%"), "50%");
    EXPECT_EQ(pelkHTTPRequest::URIdecode(std::string("%4")), "%4");
    EXPECT_EQ(pelkHTTPRequest::URIdecode("%7e"), "~");
    EXPECT_EQ(pelkHTTPRequest::URIdecode(std::string("%zz")),
              std::string(1, '\0'));  // non-digits count as 0

    // Pairs are split at "&". The second "a" overwrites the first, "c" without "=" gets an empty
    // value, and "d=1=2" yields "1" because the text from the second "=" on is dropped.
    std::string query = "a=1&b=x+y%21&a=2&c&d=1=2";
    const auto values = pelkHTTPRequest::decodeQueryString(query);
    EXPECT_EQ(values.at("a"), "2");
    EXPECT_EQ(values.at("b"), "x y!");
    EXPECT_EQ(values.at("c"), "");
    EXPECT_EQ(values.at("d"), "1");
    std::string empty;
    EXPECT_TRUE(pelkHTTPRequest::decodeQueryString(empty).empty());
}

TEST(HttpRequestCoding, MimeTypesByExtension)
{
    // Case does not matter in the extension. A name with no dot is taken as the extension itself,
    // so "png" gives image/png, while an unknown or empty one falls back to
    // application/octet-stream.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"photo.JPEG", "image/jpg"},      {"a.jpg", "image/jpg"},
        {"x.png", "image/png"},           {"png", "image/png"},
        {"clip.mov", "video/quicktime"},  {"archive.tar.gz", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pelkHTTPRequest::mimeTypeFromExtension(c.name), c.type) << c.name;
}

TEST(HttpRequestBody, FormEncodesParametersInOrder)
{
    pelkHTTPRequest request;
    request.setParameter("a", "1");
    request.setParameter("b", "x y&z");
    EXPECT_EQ(request.buildQueryString(), "a=1&b=x%20y%26z");
    request.setParameter("a", "2");  // keeps its place
    EXPECT_EQ(request.buildQueryString(), "a=2&b=x%20y%26z");
    request.setParameter("n", 42);
    request.setEncodedParameter("e", "%41%20", "ENCODED");
    EXPECT_EQ(request.buildQueryString(), "a=2&b=x%20y%26z&n=42&e=%41%20");

    // The exact type application/json selects the JSON text. With a charset added the form
    // parameters come back, which shows that setJSONParameter did not remove them.
    request.addRequestHeader("Content-Type", "application/json");
    request.setJSONParameter("{\"x\":1}");
    EXPECT_EQ(request.buildQueryString(), "{\"x\":1}");
    request.addRequestHeader("Content-Type", "application/json; charset=UTF-8");
    EXPECT_EQ(request.buildQueryString(), "a=2&b=x%20y%26z&n=42&e=%41%20");

    pelkHTTPRequest empty;
    EXPECT_EQ(empty.buildQueryString(), "");
    empty.method = pelkHTTPRequest::methodHead;
    empty.setParameter("a", "1");
    EXPECT_EQ(empty.buildQueryString(), "");
}

TEST(HttpRequestBody, MultipartWithAFileAttachment)
{
    TempHome home;
    const std::string path = home.file("a.png");
    // The length 5 keeps the zero byte, at which the literal would otherwise end. The unnamed
    // stream is destroyed at the end of the statement, so the file is written out before the
    // request reads it.
    std::ofstream(path, std::ios::binary) << std::string("PNG\0\x01", 5);
    pelkHTTPRequest request;
    // An attachment turns the body into multipart form data and the method into POST. The closing
    // boundary has two more dashes behind it, and "v w" goes in without percent coding.
    request.setParameterFileAttachment("f", path);
    request.setParameter("n", "v w");
    EXPECT_EQ(request.buildQueryString(),
              "\r\n--0xhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"f\"; filename=\"a.png\"\r\n"
              "Content-Type: image/png\r\n\r\n"
                  + std::string("PNG\0\x01", 5)
                  + "\r\n--0xhTmLbOuNdArY\r\n"
                    "Content-Disposition: form-data; name=\"n\"\r\n\r\n"
                    "v w\r\n--0xhTmLbOuNdArY--\r\n");
    EXPECT_EQ(request.method, pelkHTTPRequest::methodPost);
}

TEST(HttpRequestBody, UnreadableAttachmentFailsTheCall)
{
    TempHome home;  // a directory opens as a stream but has no bytes to send
    for (const std::string& path : {std::string("/no/such/file.png"), home.path()}) {
        SCOPED_TRACE(path);
        pelkHTTPRequest request;
        request.setParameterFileAttachment("f", path);
        // The error reported is the file's, not that of a failed connection.
        EXPECT_FALSE(request.invokeRequest("https://localhost:1/upload",
                                           pelkHTTPRequest::methodPost, nullptr));
        EXPECT_EQ(request.errorText, "Network error");
        EXPECT_EQ(request.errorCode, -503);
        EXPECT_EQ(request.errorDetail, "The attachment file [" + path + "] cannot be read.");
    }
}

namespace {

// The one retry: only a request not written whole may go again. Once it
// went out, no status, not even the socket's own "not sent" values, sends it
// a second time (the exchange may have placed its orders).
TEST(HttpRequestRetry, SendsAgainOnlyWhatWasNotWrittenWhole)
{
    // In each row the answer is the opposite of writtenWhole; the status changes nothing.
    const struct {
        bool writtenWhole;
        int status;
        bool again;
    } cases[] = {
        {false, -2, true}, {false, -1, true}, {false, 0, true},   {true, -2, false},
        {true, -1, false}, {true, 0, false},  {true, 200, false}, {true, 503, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pelkHTTPRequest::sendAgain(c.writtenWhole, c.status), c.again)
            << "written whole " << c.writtenWhole << ", status " << c.status;
}

}  // namespace
