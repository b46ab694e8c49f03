#pragma once
// The user's settings as the layers below the application read them. The
// settings database lives with the application; it installs its read here
// as it starts (and again when the database is first opened), so a lower
// layer reads settings without linking it. Read before it is installed, the
// entry aborts debug builds (foundation/service_entry.h); installed null
// (a program without a database) every name reads as "", as a database
// without that setting would answer.
//
// The entry is one atomic word, installed and read from any thread; it runs
// on the caller's thread and may take the database's own locks.
#include <string>

struct pelkSettingsServices {
    // The stored value of `name`, "" when it has none.
    using GetSetting = std::string (*)(const std::string& name);

    static void install(GetSetting get);  // null: the "" answer
    // The "" answer unless a read is installed, in either order with install.
    static void installAbsenceWhereMissing();
    static std::string getSetting(const std::string& name);
};
