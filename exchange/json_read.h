#pragma once

// Readers shared by the exchange's reply records: a member's name against a
// key, and a member's value into a field of the record being read.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/doc/doc_node.h"

namespace ngJson {

inline bool named(const pelkQuickString& name, std::string_view key)
{
    return name.length == static_cast<int32_t>(key.size())
           && std::memcmp(name.data, key.data(), key.size()) == 0;
}

inline void readValue(pelkXMLNode& node, std::string& out) { node.getValue(out, false); }

// The exchange writes "NaN" for a price it does not have; like any text
// where a number belongs it reads 0, and so does a number past the range.
inline void readValue(pelkXMLNode& node, double& out)
{
    node.getValue(out);
    if (!std::isfinite(out))
        out = 0;
}

inline void readValue(pelkXMLNode& node, int64_t& out)
{
    long value = 0;
    node.getValue(value);
    out = value;
}

inline void readValue(pelkXMLNode& node, int& out) { node.getValue(out); }
inline void readValue(pelkXMLNode& node, bool& out) { node.getValue(out); }

template <typename T>
struct Field {
    std::string_view key;
    T& out;
};

template <typename T>
Field<T> field(std::string_view key, T& out)
{
    return {key, out};
}

// Reads the member into the first field whose key is its name; false when
// no field takes it.
template <typename... T>
bool readField(const pelkQuickString& name, pelkXMLNode& node, Field<T>... fields)
{
    return ((named(name, fields.key) && (readValue(node, fields.out), true)) || ...);
}

}  // namespace ngJson
