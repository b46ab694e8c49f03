// pelkMarket's readers of the compressed price texts, status and bet delay.
//
// Older exchange interfaces sent those texts: header fields separated by "~",
// then ";" removed runners, ":" runner records and "|" price records.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

// Compared directly with the level the reader reports, so these numbers must stay in step with how
// it counts separators.
enum Level { kHeader = 0, kRemoved = 1, kRunner = 2, kPrices = 3 };

constexpr double kSmallestAmount = 2;
constexpr int kTopLevels = 10;

struct Field {
    std::string text;
    int level = 0;
    int position = 0;
};

// The next field with its real position in its group: the reader does not
// advance its index for the last field of the text, which would otherwise
// be taken for the field before it.
bool nextField(pelkDelString& reader, bool shortHeader, Field& out)
{
    const char* text = reader.BFGetField(shortHeader);
    if (text == nullptr)
        return false;
    // Copied at once, because the pointer may refer to the reader's own field buffer, which is not
    // ours to keep.
    out.text = text;
    out.level = reader.level;
    out.position = reader.index;
    // A pointer outside the reader's buffer points into the source text itself; a cursor still at
    // its end shows the index was not moved. If the last price field follows index 2, the index
    // still says 2 and becomes 3 here, which is what completes a record in parseMarketPrices.
    const bool inPlace = text != reader.field.c_str();
    if (inPlace && reader.cursor == text + std::strlen(text))
        ++out.position;
    return true;
}

int statusCodeOf(const std::string& text)
{
    // The array index is the status code, in the same order as kTexts in convertMarketStatus. The
    // match is exact and case-sensitive.
    static const char* const kStatuses[] = {"OPEN", "INACTIVE", "CLOSED", "SUSPENDED"};
    for (int code = 0; code < 4; ++code)
        if (text == kStatuses[code])
            return code;
    return -1;
}

// A level worth keeping: an amount of at least 2 at a price that can key a
// price map (a "nan" text would break the map's ordering; a NaN amount is
// not "at least 2" either).
bool isBookLevel(double price, double amount)
{
    return amount >= kSmallestAmount && !std::isnan(price);
}

// The amounts of the ten best levels, best first from `level`.
template <typename Iterator>
double topSum(Iterator level, Iterator end)
{
    double sum = 0;
    // A book with fewer than ten levels ends the loop early, and an empty one sums to 0.
    for (int taken = 0; level != end && taken < kTopLevels; ++level, ++taken)
        sum += level->second;
    return sum;
}

}  // namespace

std::string pelkMarket::convertMarketStatus()
{
    static const char* const kTexts[] = {"active", "inactive", "closed", "suspended"};
    const std::string text = statusCode >= 0 && statusCode < 4 ? kTexts[statusCode] : "unknown";
    set_mMarketStatusString(text);
    return text;
}

void pelkMarket::applyBetDelay(int delay)
{
    set_mInPlayDelay(delay);
    if (delay != 0) {
        // Zero doubles as "not in play", so only the change from no delay to a delay stamps the
        // time and cancels simulated bets. A market already in play with delay 5 passes through
        // here unchanged on its next book.
        if (inPlaySince == 0) {
            inPlaySince = firstBook ? localMarketTime() : pelkClock::now();
            inPlayText = "true";
            if (gBetSimulator)
                pelkMarketServices::cancelUnlockedSimulatedBets(*this);
        }
    } else {
        inPlaySince = 0;
    }
    // Cleared even when there is no delay, so a market that turns in play on a later book is
    // stamped with the clock instead of localMarketTime.
    firstBook = false;
}

// Derives the lists, best prices, percentages, overrounds and top-ten sums from the two price maps
// alone, so it has to run after the last change to them.
void pelkMarket::rebuildRunnerBooks()
{
    double backOver = 0;
    double layOver = 0;
    bool everyBack = true;
    bool everyLay = true;
    for (auto& [key, runner] : runners) {
        runner.backPriceList.clear();
        // The map ascends by price, so walking it backwards puts the highest, best back price at
        // the front; the lay side below needs no reversal.
        for (auto level = runner.backPrices.rbegin(); level != runner.backPrices.rend(); ++level)
            runner.backPriceList.push_back(level->first);
        runner.layPriceList.clear();
        for (const auto& level : runner.layPrices)
            runner.layPriceList.push_back(level.first);
        runner.bestBackPrice = runner.backPriceList.empty() ? 0 : runner.backPriceList.front();
        runner.bestLayPrice = runner.layPriceList.empty() ? 0 : runner.layPriceList.front();
        // A best price of 4 gives 100 / 4 = 25 percent; an empty side stays 0 and never divides by
        // zero.
        runner.backBookPercent = runner.bestBackPrice > 0 ? 100 / runner.bestBackPrice : 0;
        runner.layBookPercent = runner.bestLayPrice > 0 ? 100 / runner.bestLayPrice : 0;
        everyBack = everyBack && runner.bestBackPrice > 0;
        everyLay = everyLay && runner.bestLayPrice > 0;
        backOver += runner.backBookPercent;
        layOver += runner.layBookPercent;
        runner.backAmountTop10 = topSum(runner.backPrices.rbegin(), runner.backPrices.rend());
        runner.layAmountTop10 = topSum(runner.layPrices.begin(), runner.layPrices.end());
    }
    // Best backs of 2, 4 and 4 give 50 + 25 + 25 = 100. One runner without a back price leaves the
    // sum incomplete, so 0 is stored instead.
    backOverround = everyBack ? backOver : 0;
    layOverround = everyLay ? layOver : 0;
}

namespace {

// Shared by both readers.
class pelkMarketPriceReader {
public:
    explicit pelkMarketPriceReader(pelkMarket& market)
        : mMarket(market)
    {
    }

    // A text longer than one character names a removed runner.
    void markRemoved(const std::string& key)
    {
        if (key.size() > 1)
            if (pelkRunners* runner = mMarket.findRunner(key))
                runner->removed = true;
    }

    void addBack(pelkRunners& runner, double price, double amount)
    {
        addLevel(runner.backPrices, runner.backPriceList, mMarket.backAmountTotal, price, amount);
    }

    void addLay(pelkRunners& runner, double price, double amount)
    {
        addLevel(runner.layPrices, runner.layPriceList, mMarket.layAmountTotal, price, amount);
    }

    // Takes the market lock and zeroes the totals the text adds up again. Each way out after this
    // must release the lock with the same tag, through finish or by a direct unlock.
    void start(const char* tag)
    {
        mMarket.lock(tag);
        mMarket.catalogueOrder.clear();
        mMarket.totalMatched = 0;
        mMarket.backAmountTotal = 0;
        mMarket.layAmountTotal = 0;
    }

    void finish(const char* tag)
    {
        // Training amounts must be in the price maps before the rebuild, or the best prices, lists
        // and top-ten sums would leave them out.
        if (gBetSimulator)
            mMarket.addSimulatedAmounts();
        mMarket.rebuildRunnerBooks();
        mMarket.unlock(tag);
    }

private:
    static void addLevel(pelkRunners::PriceMap& book, std::vector<double>& list, double& total,
                         double price, double amount)
    {
        if (!isBookLevel(price, amount))
            return;
        book[price] = amount;
        // Pushed in text order, which need not be best first; rebuildRunnerBooks replaces the list
        // with a sorted one in finish.
        list.push_back(price);
        total += amount;
    }

    pelkMarket& mMarket;
};

}  // namespace

int pelkMarket::parseMarketPrices()
{
    static const char* const kTag = "parseMarketPrices";
    pelkMarketPriceReader reader(*this);
    reader.start(kTag);

    pelkRunners* runner = nullptr;
    std::string key;
    double price = 0;
    double amount = 0;
    std::string type;
    Field field;
    while (nextField(compressedPrices, false, field)) {
        if (field.level == kHeader) {
            if (field.position == 1) {
                set_mCurrencyCode(field.text);
            } else if (field.position == 2) {
                const int code = statusCodeOf(field.text);
                // An unknown status ends the read with -1; finish is not reached from here, so the
                // lock is released by hand.
                if (code < 0) {
                    unlock(kTag);
                    return -1;
                }
                // Repeated polls with the same status must not raise the change counter or move
                // the time of the last change.
                if (code != statusCode) {
                    statusCode = code;
                    ++statusChanges;
                    convertMarketStatus();
                    statusChangedAt = pelkClock::now();
                }
            } else if (field.position == 3) {
                applyBetDelay(AsInt(field.text));
            }
        } else if (field.level == kRemoved) {
            if (field.position == 0)
                reader.markRemoved(field.text);
        } else if (field.level == kRunner) {
            if (field.position == 0) {
                runner = nullptr;
                // This text gives only the first part of the key. The dash closes it, so id 12
                // looks for "12-" and cannot match "123-0".
                const std::string prefix = field.text + "-";
                if (pelkRunners* exact = findRunner(prefix)) {
                    runner = exact;
                    key = prefix;
                } else {
                    for (auto& [candidateKey, candidate] : runners) {
                        if (!candidateKey.starts_with(prefix))
                            continue;
                        if (runner != nullptr) {
                            unlock(kTag);
                            return -1;  // two runners answer to this id
                        }
                        runner = &candidate;
                        key = candidateKey;
                    }
                }
                // Emptied before its price records arrive, so a level absent from the new text
                // does not linger.
                if (runner != nullptr)
                    runner->clearBook();
                continue;
            }
            if (runner == nullptr)
                continue;
            const double value = AsDouble(field.text);
            switch (field.position) {
            // Stores the full runner key found above, since the text holds only its first part.
            case 1: catalogueOrder[AsInt(field.text)] = key; break;
            case 2:
                runner->set_mTotalAmountMatched(value);
                totalMatched += value;
                break;
            case 3: runner->set_mLastPriceMatched(value); break;
            case 4: runner->set_handicap(value); break;
            case 5: runner->set_mReductionFactor(value); break;
            case 6: runner->set_mVacant(AsBool(field.text)); break;
            case 7: runner->set_mFarSPPrice(value); break;
            case 8: runner->set_mNearSPPrice(value); break;
            case 9: runner->set_mActualSPPrice(value); break;
            default: break;
            }
        } else if (field.level == kPrices && runner != nullptr) {
            // The position runs on across a runner's price records, four fields each: positions 4,
            // 5 and 6 hold the second record's price, amount and type, and 7 commits it. A record
            // cut off before its fourth field adds nothing.
            switch (field.position % 4) {
            case 0: price = AsDouble(field.text); break;
            case 1: amount = AsDouble(field.text); break;
            case 2: type = field.text; break;
            case 3:
                // Offers marked "L" are the ones available to back, so they go to the back book.
                if (type == "L")
                    reader.addBack(*runner, price, amount);
                else
                    reader.addLay(*runner, price, amount);
                break;
            }
        }
    }
    reader.finish(kTag);
    return 0;
}

int pelkMarket::parsePrices()
{
    static const char* const kTag = "parsePrices";
    // Returns before the lock and the resets, so an empty text leaves the previous book and totals
    // standing.
    if (compressedPrices.isEmpty())
        return 0;
    pelkMarketPriceReader reader(*this);
    reader.start(kTag);

    pelkRunners* runner = nullptr;
    std::string record[7];  // runner fields 0..6, kept until the key is known
    double price = 0;
    Field field;
    while (nextField(compressedPrices, true, field)) {
        if (field.level == kHeader) {
            if (field.position == 1)
                applyBetDelay(AsInt(field.text));
        } else if (field.level == kRemoved) {
            if (field.position == 0)
                reader.markRemoved(field.text);
        } else if (field.level == kRunner) {
            if (field.position < 7) {
                if (field.position == 0)
                    runner = nullptr;
                record[field.position] = field.text;
            } else if (field.position == 7) {
                // The second half of the key comes only at field 7: "123" in record[0] and "0"
                // here make "123-0". Until then no runner is set, so the earlier fields wait in
                // `record`, and the prices of a runner not found are skipped.
                const std::string key = record[0] + "-" + field.text;
                runner = findRunner(key);
                if (runner != nullptr) {
                    runner->clearBook();
                    // clearBook leaves these two alone, and the price records below add to them,
                    // so without the reset they would grow with each poll.
                    runner->spBackStakeTaken = 0;
                    runner->spLayLiabilityTaken = 0;
                    catalogueOrder[AsInt(record[1])] = key;
                    const double matched = AsDouble(record[2]);
                    runner->set_mTotalAmountMatched(matched);
                    totalMatched += matched;
                    runner->set_mLastPriceMatched(AsDouble(record[3]));
                    runner->set_handicap(AsDouble(record[4]));
                    runner->set_mReductionFactor(AsDouble(record[5]));
                    runner->set_mVacant(AsBool(record[6]));
                }
            } else if (runner != nullptr) {
                const double value = AsDouble(field.text);
                if (field.position == 8)
                    runner->set_mFarSPPrice(value);
                else if (field.position == 9)
                    runner->set_mNearSPPrice(value);
                else if (field.position == 10)
                    runner->set_mActualSPPrice(value);
            }
        } else if (field.level == kPrices && runner != nullptr) {
            if (field.text == "0.0")
                continue;
            const double value = AsDouble(field.text);
            // Five fields make a record: a price, its back amount, its lay amount and two
            // starting-price amounts. Position 6 is the second record's back amount, stored under
            // the price read at position 5.
            switch (field.position % 5) {
            case 0: price = value; break;
            case 1: reader.addBack(*runner, price, value); break;
            case 2: reader.addLay(*runner, price, value); break;
            case 3: runner->spBackStakeTaken += value; break;
            case 4: runner->spLayLiabilityTaken += value; break;
            }
        }
    }
    // Called once the whole text is read, with the lock held and before finish, so any change it
    // makes to the price maps reaches the rebuilt lists.
    addCrossBets();
    // A text that placed no known runner leaves the last usable order in force.
    if (!catalogueOrder.empty())
        bookOrder = catalogueOrder;
    reader.finish(kTag);
    return 0;
}

namespace {

// Takes back the amounts an earlier add left in `prices` (a runner the
// book did not replace keeps them).
void takeBackAdded(pelkRunners::PriceMap& prices, pelkRunners::PriceMap& added)
{
    for (const auto& [price, amount] : added) {
        const auto found = prices.find(price);
        if (found == prices.end())
            continue;
        found->second -= amount;
        // The tolerance absorbs floating-point residue. A level of 60 with 10 added returns to 50
        // and stays, while one made only of the added 10 drops to about 0 and is erased.
        if (found->second <= 1e-9)
            prices.erase(found);
    }
    // Forgotten once subtracted, so the next call cannot take the same amounts off twice.
    added.clear();
}

}  // namespace

void pelkMarket::addSimulatedAmounts()
{
    for (auto& [key, runner] : runners) {
        // Runs ahead of the removed check, so a removed runner loses its old training amounts and
        // gains no new ones. Where clearBook ran, the record is already empty and nothing is
        // subtracted.
        takeBackAdded(runner.backPrices, runner.simBackAdded);
        takeBackAdded(runner.layPrices, runner.simLayAdded);
        if (runner.removed)
            continue;
        for (int i = 0; i < kLadderSteps; ++i) {
            const double price = simPriceArray::priceFromIndex(i);
            if (runner.simBackPrices[i] > 0) {
                runner.backPrices[price] += runner.simBackPrices[i];
                // Records exactly what this pass put in, which is what the next takeBackAdded will
                // subtract.
                runner.simBackAdded[price] += runner.simBackPrices[i];
                backAmountTotal += runner.simBackPrices[i];
            }
            if (runner.simLayPrices[i] > 0) {
                runner.layPrices[price] += runner.simLayPrices[i];
                runner.simLayAdded[price] += runner.simLayPrices[i];
                layAmountTotal += runner.simLayPrices[i];
            }
        }
    }
}
