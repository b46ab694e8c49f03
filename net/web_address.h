#pragma once
// Which addresses name the web: the scheme test shared by the reply writer
// (what a redirect may open) and the mash-up (which sources are fetched).
// Pure functions, any thread.
#include <cstddef>
#include <string_view>

// Where the scheme of `address` ends: the position of its first ":" when no
// "/", "?" or "#" comes before it; npos for a relative address.
size_t addressSchemeEnd(std::string_view address);

// Whether the address begins with the scheme "http:" or "https:". With
// `anyCase` the scheme is compared as browsers compare it, in any case;
// without, only the lower-case spelling counts.
bool hasWebScheme(std::string_view address, bool anyCase);
