#pragma once
// The process-wide registry of enumeration names: for a namespace and a
// type, the list of names, a name's position being its number. The
// registry keeps the caller's name array and texts, which must outlive it.
// Registration and look-ups may come from any thread (one internal lock).
#include <map>
#include <mutex>
#include <string>

#include "foundation/doc/quickstring.h"

class pelkSoapEnums {
public:
    static pelkSoapEnums* instance();

    void addEnum(const char* ns, const char* type, const char** names);
    // Null when the namespace or type is unknown; "" for a value outside
    // the list.
    const char* enumToString(const char* ns, const char* type, int value);
    const char* enumToString(const char* ns, pelkQuickString& type, int value);
    // 0 when the namespace or type is unknown; -1 for a name not listed.
    int stringToEnum(const char* ns, const char* type, const char* name);
    int stringToEnum(const char* ns, pelkQuickString& type, const char* name);

private:
    pelkSoapEnums() = default;
    // Looks up a list; `known` tells whether the namespace and type exist.
    const char** namesOf(const char* ns, const char* type, bool& known) const;

    std::mutex lock;
    std::map<std::string, std::map<std::string, const char**>> enums;
};
