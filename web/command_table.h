#pragma once
// The command table: request path -> command member of OVHandler. One
// immutable table, built on first use and never destroyed, shared by every
// connection (lookups take no lock). Paths compare byte for byte.
//
// A command reads its inputs with getParameter, writes one reply and
// returns true to keep the connection, false to end it after the reply.
#include <functional>
#include <map>
#include <string>
#include <string_view>

class OVHandler;

using OVCommand = bool (OVHandler::*)();
using OVCommandTable = std::map<std::string, OVCommand, std::less<>>;

const OVCommandTable& ovCommandTable();

// Whether `path` names a command: a row of the table, one of the ten
// commands run on the base thread, or a stop command ("/die",
// "/shutdownIfRequired"). Every other path is a static file.
bool ovIsCommandPath(std::string_view path);
