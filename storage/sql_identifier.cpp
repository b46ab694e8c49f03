/*
 * Decides which table names may be written into statement text, and quotes them; quoting escapes
 * nothing, so the test must come first.
 */
#include "storage/sql_identifier.h"

namespace {

// Fixed ASCII ranges keep the answer independent of the locale.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool pelkIsPlainIdentifier(const std::string& name)
{
    if (name.empty() || name.size() > 64 || !isLetter(name.front()))
        return false;
    for (char c : name)
        if (!isLetter(c) && !isDigit(c))
            return false;
    return true;
}

std::string pelkQuotedIdentifier(const std::string& name) { return "\"" + name + "\""; }
