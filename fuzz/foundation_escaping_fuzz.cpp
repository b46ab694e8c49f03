// Browser parameters and stored escaped texts: decoding, parameter reading,
// the escape/unescape round trip and replacement over any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/escaping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = CGIUnescape(input);
    if (decoded.size() > input.size())
        std::abort();

    // A buffer sized by the first byte, guarded by its exact size under ASan.
    const int room = size > 0 ? data[0] % 40 : 0;
    std::vector<char> out(static_cast<size_t>(room) + 1);
    const int written = unescapeValue(input.c_str(), out.data(), room);
    if (written < 0 || (room > 0 && written >= room))
        std::abort();
    escapeValue(input.c_str(), out.data(), room);

    const std::string prefix(input.c_str());
    if (CGIUnescape(CGIEscape(input)) != prefix)
        std::abort();

    const size_t cut = input.find('\x01');
    const std::string name = cut == std::string::npos ? "a" : input.substr(0, cut);
    const std::string query = cut == std::string::npos ? input : input.substr(cut + 1);
    getParameter(name, query);
    std::string readName;
    std::string readValue;
    const int count = countParameters(query);
    for (int i = 0; i <= count && i < 64; ++i)
        getParameter(readName, readValue, query, i);
    if (count < 64)
        setParameter(name, "v", query);

    // Placeholders replaced by outside values: the replacement must end
    // whatever the two texts are ("name", then "replacement\x01text").
    const size_t split = query.find('\x01');
    if (split != std::string::npos) {
        std::string text = query.substr(split + 1);
        replaceString(name, query.substr(0, split), text);
    }
    return 0;
}
