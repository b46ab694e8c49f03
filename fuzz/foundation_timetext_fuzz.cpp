// The date parsers over any bytes: exchange, HTTP and compact date texts.
// Every text must give a result without reading past its end, and the
// strict ISO reader must agree with the exchange date reader on the texts
// it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/timetext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // An exact-size NUL-terminated copy, so ASan catches a read past the end.
    std::vector<char> terminated(text.begin(), text.end());
    terminated.push_back('\0');
    const char* cText = terminated.data();

    const time_t strict = parseDate(text);
    const time_t exchange = AsTime_tFromUTCDate(text);
    if (strict != 0 && text.size() >= 4 && text.compare(0, 4, "1901") >= 0 && strict != exchange)
        std::abort();

    AsTime_tFromUTCDate(cText);
    AsTime_tFromRaceDate(text);
    AsRaceTime(text);
    AsTime_tFromUTCDateTime(text);
    AsTime_tFromHttpDate(cText);
    strToTm(cText);
    getMonthIndex(cText);
    AsTime_tFromYYYYMMDDHHMMSS(cText);
    AsTime_tFromYMD(cText);
    AsTime_t(text);
    AsDayOfWeek(text);
    return 0;
}
