// The front end's reply writer, byte for byte against the texts the server
// has always sent.
#include "foundation/ovr_reply.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

// The constant, the run-time writer and the compile-time template must agree on the plain success
// reply. The head is the same text without the closing tag, so that a caller can append its own
// body.
TEST(OVRReply, SuccessTexts)
{
    EXPECT_STREQ(OVRsuccess, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>");
    EXPECT_EQ(kOVRSuccessHead, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>");
    EXPECT_EQ(ovReply(0), OVRsuccess);
    EXPECT_EQ(ovReplyHead(0), kOVRSuccessHead);
    EXPECT_STREQ(ovFixedReply<0>, OVRsuccess);
}

TEST(OVRReply, CodesTextsAndBodies)
{
    struct Case {
        long long code;
        std::string text;
        std::string body;
        std::string reply;
    };
    // LLONG_MIN is the edge for writing the digits: its magnitude, 9223372036854775808, is one
    // more than a long long can hold, so negating it first would overflow.
    const Case cases[] = {
        {-1, "Market not found", "",
         "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>"},
        {100, "Username not specified", "",
         "<OVR><ErrorCode>100</ErrorCode><ErrorText>Username not specified</ErrorText></OVR>"},
        {0, "", "<goAway>1</goAway>",
         "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><goAway>1</goAway></OVR>"},
        {-11, "Market Not Found", "<loginStatus>login</loginStatus>",
         "<OVR><ErrorCode>-11</ErrorCode><ErrorText>Market Not Found</ErrorText>"
         "<loginStatus>login</loginStatus></OVR>"},
        // Never escaped: the front end reads texts and bodies as they are.
        {1, "a < b & \"c\"", "<x>&amp;</x>",
         "<OVR><ErrorCode>1</ErrorCode><ErrorText>a < b & \"c\"</ErrorText><x>&amp;</x></OVR>"},
        {LLONG_MIN, "", "",
         "<OVR><ErrorCode>-9223372036854775808</ErrorCode><ErrorText></ErrorText></OVR>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ovReply(c.code, c.text, c.body), c.reply) << c.code;
        // A reply built in pieces, head then body then closing tag, must equal the one written in
        // one call.
        EXPECT_EQ(ovReplyHead(c.code, c.text) + c.body + "</OVR>", c.reply) << c.code;
    }
    // Stops after the code and leaves out ErrorText altogether, unlike the head.
    EXPECT_EQ(ovReplyCode(-1), "<OVR><ErrorCode>-1</ErrorCode>");
    EXPECT_EQ(ovReplyCode(0) + "<hedgePrice>", "<OVR><ErrorCode>0</ErrorCode><hedgePrice>");
}

TEST(OVRReply, FixedRepliesAreTheWritersText)
{
    // The reply is a constant expression, so static_assert can check its text at compile time; the
    // comparison with ovReply keeps both writers in step.
    constexpr const char* noMarket = ovFixedReply<-2, "Cannot find market in market array">;
    static_assert(std::string_view(noMarket)
                  == "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Cannot find market in market "
                     "array</ErrorText></OVR>");
    EXPECT_EQ(noMarket, ovReply(-2, "Cannot find market in market array"));
    // The extra parentheses keep the macro from splitting its arguments at the template's commas.
    EXPECT_EQ((ovFixedReply<1234567, "", "<a>b</a>">), ovReply(1234567, "", "<a>b</a>"));
    EXPECT_EQ(ovFixedReply<-10>, ovReply(-10));
    EXPECT_EQ(ovFixedReply<LLONG_MIN>, ovReply(LLONG_MIN));
    // One constant per reply: every use reads the same text.
    EXPECT_EQ((ovFixedReply<-4, "Bet matched or cancelled">),
              (ovFixedReply<-4, "Bet matched or cancelled">));
}
