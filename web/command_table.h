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

class OVHandler;

using OVCommand = bool (OVHandler::*)();
using OVCommandTable = std::map<std::string, OVCommand, std::less<>>;

const OVCommandTable& ovCommandTable();
