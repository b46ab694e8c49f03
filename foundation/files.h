#pragma once
// Whole-file reading and writing, and renaming with a readable reason.
// No state, no locks: callable from any thread.
#include <string>

// The bytes of a regular file followed by one zero byte, allocated with
// malloc (release with free); null when the path cannot be opened, is not a
// regular file, or its size cannot be determined or allocated.
char* pelkReadFile(const char* path);

// Prints the path on standard output, then creates or empties the file and
// writes `length` bytes of `data` (a length of 0 means `data` is a
// NUL-terminated text). Returns the number of bytes written; 0 when the file
// cannot be opened, the path or data is null or the length negative (the
// file is then left untouched), or the bytes fail to reach it.
int pelkWriteFile(const char* path, const char* data, int length);

// Renames `from` to `to`. On failure returns false and, for the errors it
// knows, explains them in `errorText` with each path in brackets.
bool RenameFile(std::string from, std::string to, std::string& errorText);
