#pragma once
// The account records the exchange client reads: the funds of one wallet and
// the account's details. Plain values, copied member-wise; no lock of their
// own (the client guards its copies).
#include <string>

class pelkXMLDoc;

struct pelkBetfairAccountFunds {
    double availableToBetBalance = 0;
    double exposure = 0;
    double retainedCommission = 0;
    double exposureLimit = 0;
    double discountRate = 0;
    int pointsBalance = 0;

    // Each key looked up anywhere in the reply; a missing one reads as 0.
    static pelkBetfairAccountFunds fromReply(pelkXMLDoc& reply);
};

struct pelkBetfairAccountDetail {
    std::string currencyCode;
    std::string firstName;
    std::string lastName;
    std::string localeCode;
    std::string region;
    std::string timezone;
    double discountRate = 0;
    int pointsBalance = 0;

    // Missing keys read as empty text or 0.
    static pelkBetfairAccountDetail fromReply(pelkXMLDoc& reply);

    // "£", "€", "$" or "K" by the currency code; empty for any other.
    std::string getCurrencySymbol() const;
};
