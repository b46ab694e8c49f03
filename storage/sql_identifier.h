#pragma once
#include <string>

// Table names written into statement text: only plain identifiers (ASCII
// letters, digits and underscore, not starting with a digit, 1 to 64
// characters) are accepted, and they are written quoted.
bool pelkIsPlainIdentifier(const std::string& name);

// The identifier in double quotes; only for names that passed the test.
std::string pelkQuotedIdentifier(const std::string& name);
