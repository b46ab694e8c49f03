/*
 * Defines the defaulted constructor and destructor; every text starts empty.
 */
#include "app/initial_market.h"

OVInitialMarket::OVInitialMarket() = default;
OVInitialMarket::~OVInitialMarket() = default;
