#pragma once
// The market rules as the views keep them.
class pelkMarket;

// Cleans the rules text once after a catalogue load: carriage returns and
// line feeds removed, byte 0x1D made a double quote, the result stored
// percent-escaped (the market-information reply unescapes it). The caller
// holds the market's lock and calls it once per load: a second call would
// escape the text twice.
void cleanMarketDescription(pelkMarket& market);
