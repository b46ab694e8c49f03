#pragma once
// The navigation menu's texts for the event-type codes of the exchange
// client.
#include <string>

// The ErrorText of the sports list for a non-zero event-type code; empty
// for codes without a text of their own.
std::string menuErrorText(int code);
