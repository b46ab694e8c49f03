/*
 * Finds an address's scheme by plain text search and compares it with the two web schemes.
 */
#include "net/web_address.h"

#include "foundation/text.h"

size_t addressSchemeEnd(std::string_view address)
{
    // The first delimiter decides: "https:x" gives 5, while "a/b:c" stops at the slash and gives
    // npos.
    const size_t end = address.find_first_of(":/?#");
    return end != std::string_view::npos && address[end] == ':' ? end : std::string_view::npos;
}

bool hasWebScheme(std::string_view address, bool anyCase)
{
    const size_t end = addressSchemeEnd(address);
    if (end == std::string_view::npos)
        return false;
    const std::string_view scheme = address.substr(0, end);
    if (anyCase)
        return IsEqualIgnoreCase(scheme, "http") || IsEqualIgnoreCase(scheme, "https");
    return scheme == "http" || scheme == "https";
}
