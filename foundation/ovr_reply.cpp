/*
 * Builds replies at run time from the pieces in ovreply. ovReplyCode and ovReplyHead leave the OVR
 * element open, so their caller must append the closing tag.
 */
#include "foundation/ovr_reply.h"

std::string ovReplyCode(long long code)
{
    std::string out(ovreply::kOpen);
    out += std::to_string(code);
    out += "</ErrorCode>";
    return out;
}

std::string ovReplyHead(long long code, std::string_view errorText)
{
    std::string out = ovReplyCode(code);
    out += "<ErrorText>";
    out += errorText;
    out += ovreply::kTextClose;
    return out;
}

std::string ovReply(long long code, std::string_view errorText, std::string_view body)
{
    std::string out;
    // The exact final length, a minus sign included (decimalSize of -12 is 3), so the appends
    // below need no reallocation.
    out.reserve(ovreply::kOpen.size() + ovreply::decimalSize(code) + ovreply::kTextOpen.size()
                + errorText.size() + ovreply::kTextClose.size() + body.size()
                + ovreply::kClose.size());
    out += ovreply::kOpen;
    out += std::to_string(code);
    out += ovreply::kTextOpen;
    out += errorText;
    out += ovreply::kTextClose;
    out += body;
    out += ovreply::kClose;
    return out;
}
