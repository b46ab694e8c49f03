#pragma once
// The front end's reply and its one writer:
//   <OVR><ErrorCode>code</ErrorCode><ErrorText>text</ErrorText>body</OVR>
// Error texts and bodies go in as they are, never escaped: the front end
// reads them that way. A caller whose text may hold markup escapes it first.
#include <cstddef>
#include <string>
#include <string_view>

// The plain success reply.
inline constexpr const char OVRsuccess[] =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

// The head of a success reply that a body follows.
inline constexpr std::string_view kOVRSuccessHead =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

// "<OVR><ErrorCode>code</ErrorCode>": the head of the few replies that have
// no error text or write it themselves.
std::string ovReplyCode(long long code);

// ovReplyCode + "<ErrorText>text</ErrorText>": the head that a body follows.
std::string ovReplyHead(long long code, std::string_view errorText = {});

// The whole reply.
std::string ovReply(long long code, std::string_view errorText = {}, std::string_view body = {});

namespace ovreply {

// A text literal as a template argument.
template <std::size_t N>
struct Literal {
    char chars[N]{};
    constexpr Literal(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A reply built at compile time, NUL-ended.
template <std::size_t N>
struct Fixed {
    char chars[N + 1]{};
};

inline constexpr std::string_view kOpen = "<OVR><ErrorCode>";
inline constexpr std::string_view kTextOpen = "</ErrorCode><ErrorText>";
inline constexpr std::string_view kTextClose = "</ErrorText>";
inline constexpr std::string_view kClose = "</OVR>";

constexpr std::size_t decimalSize(long long code)
{
    std::size_t size = code < 0 ? 2 : 1;
    for (unsigned long long rest = code < 0 ? 0ULL - code : code; rest >= 10; rest /= 10)
        ++size;
    return size;
}

template <long long Code, Literal Text, Literal Body>
constexpr auto fixedReply()
{
    constexpr std::size_t digits = decimalSize(Code);
    Fixed<kOpen.size() + digits + kTextOpen.size() + Text.view().size() + kTextClose.size()
          + Body.view().size() + kClose.size()>
        out;
    std::size_t at = 0;
    const auto put = [&](std::string_view text) {
        for (char c : text)
            out.chars[at++] = c;
    };
    put(kOpen);
    unsigned long long rest = Code < 0 ? 0ULL - Code : Code;
    if (Code < 0)
        out.chars[at] = '-';
    for (std::size_t i = digits; i-- > (Code < 0 ? 1U : 0U); rest /= 10)
        out.chars[at + i] = static_cast<char>('0' + rest % 10);
    at += digits;
    put(kTextOpen);
    put(Text.view());
    put(kTextClose);
    put(Body.view());
    put(kClose);
    return out;
}

template <long long Code, Literal Text, Literal Body>
inline constexpr auto kFixedReply = fixedReply<Code, Text, Body>();

}  // namespace ovreply

// ovReply of texts known at compile time, as a constant text that lives as
// long as the process: ovFixedReply<-1, "Market not found">.
template <long long Code, ovreply::Literal Text = "", ovreply::Literal Body = "">
inline constexpr const char* ovFixedReply = ovreply::kFixedReply<Code, Text, Body>.chars;
