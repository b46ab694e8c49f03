// The ladder header memo: a slot's text is that of the figures it is given,
// whatever was kept before, element by element and for the hedge's "zero
// profit on a stake" rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/ladder_text_memo.h"

namespace {

using Header = OVLadderHeaderFigures;

Header fullHeader()
{
    Header header;
    header.parts = 0x1fff;  // every element
    header.name = "1. (4) Red Rum";
    header.jockey = "B Fletcher";
    header.form = "1-11";
    header.silk = "<silk>graphics/blanksilk.png</silk>";
    header.ltp.value = 3.45;
    header.winPercent = 28;
    header.backPercent = "40%";
    header.layPercent = "60%";
    header.currency = "\xc2\xa3";
    header.hedgedBetValue.value = 12.5;
    header.hedgedProfitLoss.value = -1.25;
    header.hedgeSide = "Back";
    header.profitOrLoss.value = 2345.5;
    header.totalMatched.value = 123456.78;
    header.netValue.value = 20;
    header.netColor = "blue";
    return header;
}

std::string formatted(const Header& header)
{
    std::string text;
    formatLadderHeader(text, header);
    return text;
}

}  // namespace

TEST(LadderHeaderMemo, EachPollGetsTheTextOfItsOwnFigures)
{
    const Header full = fullHeader();
    Header pounds = full;  // the same figures shown in another currency
    pounds.currency = "$";
    Header zeroProfit = full;  // a stake with no profit: the currency and 0.00
    zeroProfit.hedgedProfitLoss.value = 0;
    Header noStake = zeroProfit;  // and no stake: a blank
    noStake.hedgedBetValue.value = 0;
    Header minusZero = full;
    minusZero.netValue.value = -0.0;
    Header delta;  // only the weight of money changed
    delta.parts = Header::kBackPercent | Header::kLayPercent;
    delta.backPercent = "41%";
    delta.layPercent = "59%";
    Header nameOnly;  // not racing: the name alone
    nameOnly.parts = Header::kName;
    nameOnly.name = "Arsenal";

    EXPECT_NE(formatted(zeroProfit)
                  .find("<hedgedProfitLoss><![CDATA[\xc2\xa3"
                        "0.00]]></hedgedProfitLoss>"),
              std::string::npos);
    EXPECT_NE(formatted(noStake).find("<hedgedProfitLoss> </hedgedProfitLoss>"), std::string::npos);
    EXPECT_EQ(formatted(nameOnly), "<runnerName><![CDATA[Arsenal]]></runnerName>");

    OVLadderTextMemo memo;
    const std::vector<Header> polls = {full,      full, pounds,   zeroProfit, noStake,
                                       noStake,   full, delta,    Header(),   delta,
                                       minusZero, full, nameOnly, full};
    for (size_t i = 0; i < polls.size(); ++i) {
        std::string text = "<head/>";
        memo.appendHeader(text, 2, polls[i]);
        EXPECT_EQ(text, "<head/>" + formatted(polls[i])) << "poll " << i;
    }
    std::string none;
    memo.appendHeader(none, 3, Header());
    EXPECT_EQ(none, "");
}
