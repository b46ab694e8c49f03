// The formatted text of ladder rows, kept by value (ladder_text_memo.h).
#include "views/ladder_text_memo.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "market/market.h"

// Slot numbers index the memo's arrays without a check, so a change in the market's slot count has
// to stop the build here.
static_assert(kMemoSlots == pelkMarket::kLadderSlots);

OVLadderTextMemo& OVLadderTextMemo::of(pelkMarket& market)
{
    if (!market.ladderTextMemo)
        market.ladderTextMemo = std::make_shared<OVLadderTextMemo>();
    // The cast holds only while ladderTextMemo is given nothing but an OVLadderTextMemo.
    return *static_cast<OVLadderTextMemo*>(market.ladderTextMemo.get());
}

// Neither `slot` nor `index` is checked: they must lie below kMemoSlots and kLadderSteps.
void OVLadderTextMemo::appendRow(std::string& out, int slot, int index,
                                 const OVLadderRowFigures& figures)
{
    std::vector<Row>& rows = mSlots[static_cast<size_t>(slot)];
    // All the slot's entries are made at its first row, so a slot that never writes rows costs
    // only an empty vector.
    if (rows.empty())
        rows.resize(kLadderSteps);
    Row& row = rows[static_cast<size_t>(index)];
    // `kept` is needed because a new entry holds default figures, which could equal the ones asked
    // for while its text is still empty.
    if (row.kept && row.figures == figures) {
#ifdef OV_VIEW_MEMO_CHECK
        std::string fresh;
        formatLadderRow(fresh, index, figures);
        if (fresh != row.text) {
            std::fprintf(stderr, "ladder row memo: kept \"%s\", formatted \"%s\"\n",
                         row.text.c_str(), fresh.c_str());
            std::abort();
        }
#endif
        out += row.text;
        return;
    }
    row.text.clear();
    formatLadderRow(row.text, index, figures);
    row.figures = figures;
    row.kept = true;
    out += row.text;
}

void OVLadderTextMemo::appendHeader(std::string& out, int slot,
                                    const OVLadderHeaderFigures& figures)
{
    if (figures.parts == 0)  // nothing to write, nothing to keep
        return;
    // One text is held per slot, so a delta naming other parts than the last header misses and
    // takes its place.
    Header& header = mHeaders[static_cast<size_t>(slot)];
    if (header.kept && header.figures == figures) {
#ifdef OV_VIEW_MEMO_CHECK
        std::string fresh;
        formatLadderHeader(fresh, figures);
        if (fresh != header.text) {
            std::fprintf(stderr, "ladder header memo: kept \"%s\", formatted \"%s\"\n",
                         header.text.c_str(), fresh.c_str());
            std::abort();
        }
#endif
        out += header.text;
        return;
    }
    header.text.clear();
    formatLadderHeader(header.text, figures);
    header.figures = figures;
    header.kept = true;
    out += header.text;
}

void OVLadderTextMemo::appendRunner(std::string& out, size_t position,
                                    const OVLadderRunnerTexts& texts,
                                    const OVLadderRunnerFigures& figures)
{
    if (mRunners.size() <= position)
        mRunners.resize(position + 1);
    // Taken after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    Runner& runner = mRunners[position];
    const bool names = (figures.fields & OVLadderRunnerFigures::kNames) != 0;
    // The names count only when they are written, so a new jockey does not spoil a match on
    // prices. `colour` is compared by address: equal text at another address just misses and is
    // formatted again.
    if (runner.kept && runner.figures == figures && runner.key == texts.key
        && (!names
            || (runner.name == texts.name && runner.jockey == texts.jockey
                && runner.form == texts.form))) {
#ifdef OV_VIEW_MEMO_CHECK
        std::string fresh;
        formatLadderRunner(fresh, texts, figures);
        if (fresh != runner.text) {
            std::fprintf(stderr, "ladder runner memo: kept \"%s\", formatted \"%s\"\n",
                         runner.text.c_str(), fresh.c_str());
            std::abort();
        }
#endif
        out += runner.text;
        return;
    }
    runner.text.clear();
    formatLadderRunner(runner.text, texts, figures);
    runner.figures = figures;
    // Copied into the entry's own string, because the view's characters belong to the caller.
    runner.key = texts.key;
    // Emptied when no names were written. A later hit needs equal fields, so these blanks are not
    // compared with real names.
    runner.name = names ? texts.name : std::string_view();
    runner.jockey = names ? texts.jockey : std::string_view();
    runner.form = names ? texts.form : std::string_view();
    runner.kept = true;
    out += runner.text;
}
