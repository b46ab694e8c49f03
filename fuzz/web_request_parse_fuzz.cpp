// Arbitrary bytes as one request into the parser, then every parameter the
// request names looked up, under an operating-system tag from the first byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/entry.h"
#include "web/handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kTags[] = {"osx", "ubuntu", "fedora", "suse", "windows", ""};
    if (size == 0)
        return 0;
    gOSName = kTags[data[0] % (sizeof kTags / sizeof kTags[0])];
    OVHandler handler(-1);  // no connection: rejections write nowhere
    handler.requestBuffer.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!handler.parseQueryHeader())
        return 0;
    for (const std::string& piece : handler.parameters) {
        const std::string name = piece.substr(0, piece.find('='));
        std::string value;
        int index = -1;
        const bool found = handler.getParameter(name, value, index);
        if (piece.find('=') != std::string::npos
            && (!found || index < 0 || static_cast<size_t>(index) >= handler.parameters.size()))
            __builtin_trap();
        // The first piece of that name answers: its decoded value is never
        // longer than the piece.
        if (found && value.size() > handler.parameters[static_cast<size_t>(index)].size())
            __builtin_trap();
    }
    return 0;
}
