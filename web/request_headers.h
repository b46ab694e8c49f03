#pragma once
// Header lines of a request head, found as HTTP names them: the name in any
// case, the value with the blanks around it trimmed. Only the lines after
// the request line and before the blank line count, so a body, a pipelined
// request or a value that mentions a header declares nothing.
#include <cstddef>
#include <optional>
#include <string_view>

// The value of the first line named `name` in `head` (the request's text
// up to, not including, its blank line); none when there is no such line.
std::optional<std::string_view> ovHeaderValue(std::string_view head, std::string_view name);

// ovHeaderValue of each of `count` names, in one pass over the lines:
// values[i] for names[i].
void ovHeaderValues(std::string_view head, const std::string_view* names,
                    std::optional<std::string_view>* values, std::size_t count);

// Whether the "Connection" header lists the token "close".
bool ovAsksToClose(std::string_view head);
// The same for the value of that header (none: no such line).
bool ovConnectionValueAsksToClose(std::optional<std::string_view> value);
