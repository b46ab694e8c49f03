#pragma once
// JSON string values for every text we put into a JSON body or write from
// the document model: '"', '\' and control bytes are escaped, every other
// byte goes through unchanged (UTF-8 included), so an ordinary text is
// written byte for byte between its quotes.
#include <string>
#include <string_view>

// Appends the text as one JSON string value, quotes included.
void appendJSONString(std::string& out, std::string_view text);

std::string AsJSONString(std::string_view text);
