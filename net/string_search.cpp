/*
 * Narrows the range mStart to mEnd of the caller's string to a marked section and cuts it out. The
 * string is held by pointer, so it must outlive the cursor. A failed search leaves mStart at npos,
 * and later finds do nothing until reset().
 */
#include "net/string_search.h"

void pelkStringSearch::init(std::string& text)
{
    mText = &text;
    reset();
}

void pelkStringSearch::reset()
{
    mStart = 0;
    mEnd = mText->size();
    mOpeningLength = 0;
    mClosingLength = 0;
    setCheckpoint();
}

void pelkStringSearch::setCheckpoint()
{
    mCheckpoint = {mStart, mEnd, mOpeningLength, mClosingLength};
}

pelkStringSearch& pelkStringSearch::find(const std::string& opening)
{
    if (!found())
        return *this;
    mOpeningLength = static_cast<int>(opening.size());
    mStart = mText->find(opening, mStart);
    if (mStart != std::string::npos && mStart + static_cast<size_t>(mClosingLength) >= mEnd)
        mStart = std::string::npos;
    return *this;
}

pelkStringSearch& pelkStringSearch::find(const std::string& opening, const std::string& closing)
{
    find(opening);
    if (mStart == std::string::npos)
        return *this;
    const size_t at = mText->find(closing, mStart + static_cast<size_t>(mOpeningLength));
    if (at != std::string::npos && at + static_cast<size_t>(mClosingLength) <= mEnd) {
        mClosingLength = static_cast<int>(closing.size());
        // With "a<b>c", "<" and ">", mStart is 1 and mEnd becomes 4, so eraseOuter() leaves "ac".
        mEnd = at + closing.size();
    }
    return *this;
}

void pelkStringSearch::eraseOuter()
{
    if (!found())
        return;
    mText->erase(mStart, mEnd - mStart);
    // The old offsets do not fit the shortened text.
    reset();
}
