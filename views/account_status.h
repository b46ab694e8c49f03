#pragma once
// Wallet texts of the account views.
#include <string>

// A balance as the account views show it: "<![CDATA[" + the amount with two
// decimals and thousands separators + "]]>", also for 0 ("0.00").
std::string walletText(double balance);
