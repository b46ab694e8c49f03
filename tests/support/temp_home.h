#pragma once
#include <optional>
#include <string>

// A fresh directory set as HOME for the life of the object; the previous
// HOME is restored and the directory removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& relative) const { return mPath + "/" + relative; }

private:
    std::string mPath;
    std::optional<std::string> mPrevious;
};
