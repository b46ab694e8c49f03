#pragma once
// The settings records of the trading tools. Each is a plain value holding
// the browser's texts as given and writing itself as one XML element whose
// child names are also the names of the browser parameters that set it; the
// same element is the tool's stored preset and the content of its seed
// file. A record has no lock: the market's records are used under the
// market's lock, a handler's record stays on its connection's thread.
//
// Accessors follow one pattern per kind of field:
//   flag:   setX(bool), setX(text: exactly "true" sets it), isX(); a
//           C text goes to the text form, not to the bool one
//   text:   setX(text), getX()       stored unchanged
//   number: setX(text), getX()       AsInt of the text (0 without a number)
#include <string>

#define OV_TOOL_FLAG(setter, reader, member)                                                       \
    void setter(bool value) { member = value; }                                                    \
    void setter(const std::string& text) { member = ovToolIsTrueText(text); }                      \
    void setter(const char* text) { member = text && ovToolIsTrueText(text); }                     \
    bool reader() const { return member; }

#define OV_TOOL_TEXT(setter, getter, member)                                                       \
    void setter(const std::string& text) { member = text; }                                        \
    std::string getter() const { return member; }

#define OV_TOOL_NUMBER(setter, getter, member)                                                     \
    void setter(const std::string& text) { member = ovToolNumber(text); }                          \
    int getter() const { return member; }

#define OV_TOOL_RECORD                                                                             \
    static std::string asTrueFalse(bool value) { return ovToolTrueFalse(value); }                  \
    std::string asXML(bool allRunners) const;

// The flag-text rule: only the exact text "true" (no case folding, no
// trimming) sets a flag.
inline bool ovToolIsTrueText(const std::string& text) { return text == "true"; }
int ovToolNumber(const std::string& text);
std::string ovToolTrueFalse(bool value);

// Back the field (Back set) or lay the field: one bet on every runner or on one.
class OVBackField {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_TEXT(setAmount, getAmount, mAmount)
    OV_TOOL_TEXT(setPrice, getPrice, mPrice)
    OV_TOOL_FLAG(setFillOrKill, isFillOrKill, mFillOrKill)
    OV_TOOL_FLAG(setStopLoss, isStopLoss, mStopLoss)
    OV_TOOL_FLAG(setTickOffset, isTickOffset, mTickOffset)
    OV_TOOL_NUMBER(setHour, getHour, mHour)
    OV_TOOL_NUMBER(setMinute, getMinute, mMinute)
    OV_TOOL_NUMBER(setSecond, getSecond, mSecond)
    OV_TOOL_TEXT(setPlusOrMinus, getPlusOrMinus, mPlusOrMinus)
    bool isPlus() const { return mPlusOrMinus == "plus"; }
    bool isMinus() const { return mPlusOrMinus == "minus"; }
    void setBack(bool value) { mBack = value; }
    bool isBack() const { return mBack; }
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner = "all";
    std::string mAmount = "0";
    std::string mPrice = "0";
    bool mFillOrKill = false;
    bool mStopLoss = false;
    bool mTickOffset = false;
    int mHour = 0;
    int mMinute = 0;
    int mSecond = 0;
    std::string mPlusOrMinus = "minus";
    bool mBack = true;
};

class OVAutoHedge {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_FLAG(setResubmit, isResubmit, mResubmit)
    OV_TOOL_NUMBER(setResubmitSecond, getResubmitSecond, mResubmitSecond)
    OV_TOOL_NUMBER(setHour, getHour, mHour)
    OV_TOOL_NUMBER(setMinute, getMinute, mMinute)
    OV_TOOL_NUMBER(setSecond, getSecond, mSecond)
    OV_TOOL_TEXT(setPlusOrMinus, getPlusOrMinus, mPlusOrMinus)
    bool isPlus() const { return mPlusOrMinus == "plus"; }
    bool isMinus() const { return mPlusOrMinus == "minus"; }
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner = "all";
    bool mResubmit = false;
    int mResubmitSecond = 0;
    int mHour = 0;
    int mMinute = 0;
    int mSecond = 0;
    std::string mPlusOrMinus = "minus";
};

class OVChaser {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_TEXT(setTicks, getTicks, mTicks)
    OV_TOOL_TEXT(setMax, getMax, mMax)
    OV_TOOL_NUMBER(setSecond, getSecond, mSecond)
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner = "all";
    std::string mTicks = "0";
    std::string mMax = "0";
    int mSecond = 30;
};

class OVDripFeed {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_TEXT(setAmount, getAmount, mAmount)
    OV_TOOL_TEXT(setTotal, getTotal, mTotal)
    OV_TOOL_TEXT(setBackOrLay, getBackOrLay, mBackOrLay)
    bool isBack() const { return mBackOrLay == "back"; }
    bool isLay() const { return mBackOrLay == "lay"; }
    OV_TOOL_NUMBER(setSecond, getSecond, mSecond)
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner = "all";
    std::string mAmount = "0";
    std::string mTotal = "0";
    std::string mBackOrLay = "back";
    int mSecond = 30;
};

// No runner: asXML ignores its argument.
class OVFillOrKill {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_NUMBER(setSeconds, getSeconds, mSeconds)
    void setSeconds(int seconds) { mSeconds = seconds; }
    OV_TOOL_RECORD

private:
    bool mActive = false;
    int mSeconds = 0;
};

// One cancels other: two legs; ShowPrice is a text, not a flag.
class OVOCO {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_TEXT(setBackOrLay, getBackOrLay, mBackOrLay)
    OV_TOOL_TEXT(setOperator1, getOperator1, mOperator1)
    OV_TOOL_TEXT(setOperator2, getOperator2, mOperator2)
    OV_TOOL_TEXT(setPriceCondition1, getPriceCondition1, mPriceCondition1)
    OV_TOOL_TEXT(setPriceCondition2, getPriceCondition2, mPriceCondition2)
    OV_TOOL_TEXT(setAmount1, getAmount1, mAmount1)
    OV_TOOL_TEXT(setAmount2, getAmount2, mAmount2)
    OV_TOOL_TEXT(setPrice1, getPrice1, mPrice1)
    OV_TOOL_TEXT(setPrice2, getPrice2, mPrice2)
    OV_TOOL_TEXT(setLTPPrice1, getLTPPrice1, mLTPPrice1)
    OV_TOOL_TEXT(setLTPPrice2, getLTPPrice2, mLTPPrice2)
    OV_TOOL_TEXT(setShowPrice1, getShowPrice1, mShowPrice1)
    OV_TOOL_TEXT(setShowPrice2, getShowPrice2, mShowPrice2)
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner;
    std::string mBackOrLay = "BACK";
    std::string mOperator1 = "lt";
    std::string mOperator2 = "gt";
    std::string mPriceCondition1 = "2.0";
    std::string mPriceCondition2 = "6.0";
    std::string mAmount1 = "2";
    std::string mAmount2 = "2";
    std::string mPrice1 = "6.0";
    std::string mPrice2 = "2.0";
    std::string mLTPPrice1 = "LTP";
    std::string mLTPPrice2 = "LTP";
    std::string mShowPrice1 = "true";
    std::string mShowPrice2 = "true";
};

// Stop entry: the first leg of the one-cancels-other tool alone.
class OVStopEntry {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_TEXT(setBackOrLay, getBackOrLay, mBackOrLay)
    OV_TOOL_TEXT(setOperator1, getOperator1, mOperator1)
    OV_TOOL_TEXT(setPriceCondition1, getPriceCondition1, mPriceCondition1)
    OV_TOOL_TEXT(setAmount1, getAmount1, mAmount1)
    OV_TOOL_TEXT(setPrice1, getPrice1, mPrice1)
    OV_TOOL_TEXT(setLTPPrice1, getLTPPrice1, mLTPPrice1)
    OV_TOOL_TEXT(setShowPrice1, getShowPrice1, mShowPrice1)
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner;
    std::string mBackOrLay = "BACK";
    std::string mOperator1 = "lt";
    std::string mPriceCondition1 = "2.0";
    std::string mAmount1 = "2";
    std::string mPrice1 = "6.0";
    std::string mLTPPrice1 = "LTP";
    std::string mShowPrice1 = "true";
};

// Value is written as slAmount.
class OVStopLoss {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setRunner, getRunner, mRunner)
    OV_TOOL_TEXT(setValue, getValue, mValue)
    OV_TOOL_TEXT(setType, getType, mType)
    OV_TOOL_FLAG(setTrailingInd, isTrailing, mTrailing)
    OV_TOOL_FLAG(setHedged, isHedged, mHedged)
    OV_TOOL_FLAG(setChaser, isChaser, mChaser)
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mRunner = "all";
    std::string mValue = "0";
    std::string mType = "tick";
    bool mTrailing = false;
    bool mHedged = false;
    bool mChaser = false;
};

// No runner: asXML ignores its argument. Value is written as toAmount,
// FillValue as toFillPercent.
class OVTickOffset {
public:
    OV_TOOL_FLAG(setActive, isActive, mActive)
    OV_TOOL_TEXT(setValue, getValue, mValue)
    OV_TOOL_TEXT(setFillValue, getFillValue, mFillValue)
    OV_TOOL_TEXT(setType, getType, mType)
    OV_TOOL_FLAG(setHedged, isHedged, mHedged)
    OV_TOOL_RECORD

private:
    bool mActive = false;
    std::string mValue = "0";
    std::string mFillValue = "0";
    std::string mType = "tick";
    bool mHedged = false;
};

#undef OV_TOOL_FLAG
#undef OV_TOOL_TEXT
#undef OV_TOOL_NUMBER
#undef OV_TOOL_RECORD
