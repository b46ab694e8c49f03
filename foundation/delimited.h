#pragma once
// Cuts a text into fields in place: at one delimiter (`assign`, `parse`), or
// field by field in the exchange's compressed price format (`BFGetField`),
// where "~" separates fields, ":", ";" and "|" open groups and "," separates
// list items. A backslash escapes the character after it. Cutting writes
// zero bytes into the text and shifts it left over removed escapes, so a
// borrowed text is changed and must outlive the object. One thread at a time.
#include <cstdint>
#include <string>
#include <vector>

class pelkDelString {
public:
    pelkDelString() = default;
    ~pelkDelString();
    pelkDelString(const pelkDelString&) = delete;
    pelkDelString& operator=(const pelkDelString&) = delete;

    bool isEmpty() const { return source == nullptr; }

    // Starts a new reading of `text` (null allowed), borrowed or copied.
    // Returns 0, or -1 when the copy cannot be allocated.
    int setSource(char* text, bool copy);
    // setSource then parse with the backslash escape: the number of fields,
    // or -1 when setSource failed.
    int assign(char* text, char delimiter, bool copy);
    // Copies the text (up to its first NUL) and cuts it at the first
    // character of `delimiter`.
    int assign(const std::string& text, const std::string& delimiter);

    // Cuts the whole text at `delimiter` into `fields`. A field is never
    // empty: of two adjacent delimiters the second starts the next field.
    long parse(char delimiter, char escape);

    // Removes the escapes of the field at `cursor` and ends it at the first
    // group or field delimiter; returns `cursor` (not moved).
    char* BFUnEscape(char escape);
    // The next field of the compressed format, or null at the end (then
    // `level` is 4); `level` and `index` tell where the field belongs.
    char* BFGetField(bool shortHeader);

    char* source = nullptr;
    bool ownsSource = false;
    char escapeCharacter = '\\';
    uint32_t length = 0;
    char* cursor = nullptr;
    std::string field;  // a field that ended at a group opener; valid until the next call
    std::vector<char*> fields;
    int level = 0;   // 0 header, 1 ";" group, 2 ":" group, 3 "|" group, 4 exhausted
    int index = -1;  // the field's number within its group
};
