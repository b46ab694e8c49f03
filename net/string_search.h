#pragma once
// A cursor over a text that finds an opening marker, then a closing marker
// after it, and can erase what it found. Works on the caller's text.
#include <string>

class pelkStringSearch {
public:
    explicit pelkStringSearch(std::string& text) { init(text); }

    void init(std::string& text);
    pelkStringSearch& find(const std::string& opening);
    pelkStringSearch& find(const std::string& opening, const std::string& closing);
    bool found() const { return mStart != std::string::npos && mEnd != std::string::npos; }
    // Erases from the opening marker to the end of the closing one.
    void eraseOuter();
    void reset();
    void setCheckpoint();

private:
    struct Checkpoint {
        size_t start = 0;
        size_t end = 0;
        int openingLength = 0;
        int closingLength = 0;
    };

    Checkpoint mCheckpoint;
    std::string* mText = nullptr;
    size_t mStart = std::string::npos;
    size_t mEnd = std::string::npos;
    int mOpeningLength = 0;
    int mClosingLength = 0;
};
