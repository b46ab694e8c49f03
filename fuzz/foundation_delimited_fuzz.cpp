// The delimited-string reader over any bytes: whole-text cutting, the
// compressed price format field by field, and in-place unescaping. Fields
// must stay inside the text and reading must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/delimited.h"

namespace {

void expectInside(const char* at, const std::vector<char>& text)
{
    if (at < text.data() || at >= text.data() + text.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char delimiter = static_cast<char>(data[0]);
    const bool shortHeader = (data[0] & 1) != 0;
    // An exact-size buffer, so ASan catches any step over the end.
    std::vector<char> text(reinterpret_cast<const char*>(data) + 1,
                           reinterpret_cast<const char*>(data) + size);
    text.push_back('\0');
    const std::vector<char> original = text;

    pelkDelString whole;
    const int count = whole.assign(text.data(), delimiter, false);
    if (count < 0 || static_cast<size_t>(count) > text.size())
        std::abort();
    for (char* field : whole.fields)
        expectInside(field, text);

    text = original;
    pelkDelString reader;
    reader.setSource(text.data(), false);
    size_t calls = 0;
    for (char* field; (field = reader.BFGetField(shortHeader)) != nullptr;) {
        if (field != reader.field.data())
            expectInside(field, text);
        if (++calls > 2 * text.size() + 2)
            std::abort();  // every second call at most may stand still
    }
    if (reader.level != 4)
        std::abort();

    text = original;
    reader.setSource(text.data(), false);
    expectInside(reader.BFUnEscape('\\'), text);
    return 0;
}
