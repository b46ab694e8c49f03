/*
 * Looks up header values in a request head and decides from the Connection value whether the
 * client wants the connection closed. The line walk is in ovHeaderValues, which the single lookup
 * and ovAsksToClose both go through. Values come back as views into the head, so they hold only as
 * long as its text stays unchanged.
 */
#include "web/request_headers.h"

namespace {

constexpr std::string_view kBlanks = " \t";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::string_view> ovHeaderValue(std::string_view head, std::string_view name)
{
    std::optional<std::string_view> value;
    ovHeaderValues(head, &name, &value, 1);
    return value;
}

void ovHeaderValues(std::string_view head, const std::string_view* names,
                    std::optional<std::string_view>* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i].reset();
    std::size_t missing = count;
    std::size_t start = head.find("\r\n");  // past the request line
    // Stops as soon as each name has its value; a head without a line break has no header lines.
    while (start != std::string_view::npos && missing > 0) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = line.substr(0, colon);
            for (std::size_t i = 0; i < count; ++i) {
                // The first line of a name wins, later ones are ignored. A header with nothing
                // after its colon still counts as found, with an empty value.
                if (!values[i] && sameText(name, names[i])) {
                    values[i] = trimmed(line.substr(colon + 1));
                    --missing;
                }
            }
        }
        start = end;
    }
}

bool ovAsksToClose(std::string_view head)
{
    return ovConnectionValueAsksToClose(ovHeaderValue(head, "Connection"));
}

bool ovConnectionValueAsksToClose(std::optional<std::string_view> value)
{
    if (!value)
        return false;
    // Compares whole tokens: "keep-alive, Close" matches at its second one, "closed" does not. The
    // <= allows a last empty token, which matches nothing.
    for (std::size_t start = 0; start <= value->size();) {
        std::size_t end = value->find(',', start);
        if (end == std::string_view::npos)
            end = value->size();
        if (sameText(trimmed(value->substr(start, end - start)), "close"))
            return true;
        start = end + 1;
    }
    return false;
}
