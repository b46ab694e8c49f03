/*
 * Converts between prices and array indexes through the one shared ladder.
 */
#include "market/sim_price_array.h"

int simPriceArray::getIndex(double price) { return ladderPrices::shared().getIndex(price, true); }

double simPriceArray::priceFromIndex(int index) { return *ladderPrices::shared().getOdds(index); }
