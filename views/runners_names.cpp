// Silk addresses and race-card names.
#include <string>

#include "views/runners.h"
#include "views/view_services.h"

namespace {

constexpr const char* kSilkFolder = "/feeds_images/Horses/SilkColours/";
constexpr const char* kBlankSilk = "graphics/blanksilk.png";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string getContentCache()
{
    std::string base = OVViewServices::installed().setting(kContentCacheSetting);
    if (base.empty())
        base = kContentCacheDefault;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string silkFileUrl(const std::string& base, const std::string& silk)
{
    return base + kSilkFolder + silk;
}

std::string getSilkUrl(const std::string& base, const std::string& silk)
{
    return silk.empty() ? std::string(kBlankSilk) : silkFileUrl(base, silk);
}

std::string getSilkUrl(const std::string& silk)
{
    return silk.empty() ? std::string(kBlankSilk) : silkFileUrl(getContentCache(), silk);
}

std::string cleanName(const std::string& name)
{
    // One or two digits, then "." and no line break (the pattern's "."
    // stops at one): checked by hand (a regular expression matcher recurses
    // once per character of a long name).
    size_t digits = 0;
    while (digits < name.size() && digits < 3 && isDigit(name[digits]))
        ++digits;
    if (digits == 0 || digits > 2 || digits >= name.size() || name[digits] != '.'
        || name.find_first_of("\r\n", digits) != std::string::npos)
        return name;
    const size_t cut = name.find(". ");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}
