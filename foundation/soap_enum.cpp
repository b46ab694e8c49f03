/*
 * Files name lists in a two-level map, by namespace and then type, and converts between numbers
 * and names by walking a list to its closing null pointer. Registration and both look-ups take the
 * lock themselves; namesOf takes none and relies on its caller holding it.
 */
#include "foundation/soap_enum.h"

#include <cstring>

pelkSoapEnums* pelkSoapEnums::instance()
{
    // Created once, safely from any thread, and never destroyed.
    static pelkSoapEnums* const registry = new pelkSoapEnums;
    return registry;
}

void pelkSoapEnums::addEnum(const char* ns, const char* type, const char** names)
{
    std::lock_guard<std::mutex> guard(lock);
    // A null namespace or type is filed under the empty text, and registering the same pair again
    // replaces the earlier list.
    enums[ns ? ns : ""][type ? type : ""] = names;
}

const char** pelkSoapEnums::namesOf(const char* ns, const char* type, bool& known) const
{
    known = false;
    auto space = enums.find(ns ? ns : "");
    if (space == enums.end())
        return nullptr;
    auto list = space->second.find(type ? type : "");
    if (list == space->second.end())
        return nullptr;
    // Set apart from the result because a list may be registered as null: that gives "" or -1
    // later, while an unknown type gives null or 0.
    known = true;
    return list->second;
}

const char* pelkSoapEnums::enumToString(const char* ns, const char* type, int value)
{
    std::lock_guard<std::mutex> guard(lock);
    bool known = false;
    const char** names = namesOf(ns, type, known);
    if (!known)
        return nullptr;
    if (!names || value < 0)
        return "";
    // The list's length is not stored, so a direct index could run past the end; walking meets the
    // null first.
    for (int i = 0; names[i]; ++i)
        if (i == value)
            return names[i];
    return "";
}

const char* pelkSoapEnums::enumToString(const char* ns, pelkQuickString& type, int value)
{
    return enumToString(ns, type.c_str(), value);
}

int pelkSoapEnums::stringToEnum(const char* ns, const char* type, const char* name)
{
    std::lock_guard<std::mutex> guard(lock);
    bool known = false;
    const char** names = namesOf(ns, type, known);
    if (!known)
        return 0;
    if (!names || !name)
        return -1;
    for (int i = 0; names[i]; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return -1;
}

int pelkSoapEnums::stringToEnum(const char* ns, pelkQuickString& type, const char* name)
{
    return stringToEnum(ns, type.c_str(), name);
}
