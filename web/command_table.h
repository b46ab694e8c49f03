#pragma once
// The command table: request path -> command member of OVHandler. One
// immutable table, built on first use and never destroyed, shared by every
// connection (lookups take no lock). Paths compare byte for byte.
//
// A command reads its inputs with getParameter, writes one reply and
// returns true to keep the connection, false to end it after the reply.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class OVHandler;

using OVCommand = bool (OVHandler::*)();

// Hashes a path given as any string form, so a lookup builds no string.
struct OVPathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const noexcept
    {
        return std::hash<std::string_view>{}(path);
    }
};

// Hashed: a poll's path is found with one hash and one compare, not a
// walk of some six tree nodes and their keys.
using OVCommandTable = std::unordered_map<std::string, OVCommand, OVPathHash, std::equal_to<>>;

const OVCommandTable& ovCommandTable();

// Whether `path` names a command: a row of the table, one of the ten
// commands run on the base thread, or a stop command ("/die",
// "/shutdownIfRequired"). Every other path is a static file.
bool ovIsCommandPath(std::string_view path);
