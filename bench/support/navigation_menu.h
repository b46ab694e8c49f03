#pragma once
// A synthetic navigation menu of about `targetBytes` bytes in the exchange's
// shape: root 0, then sports (EVENT_TYPE), groups, events, races and
// markets, eight children a level, ids numbered in document order (the
// first sport is "1"). Used by the document and the menu benchmarks.
#include <cstddef>
#include <string>

std::string makeNavigationMenu(size_t targetBytes);
