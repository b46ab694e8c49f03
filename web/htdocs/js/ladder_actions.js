// The one-click requests of a ladder: back or lay at a row's price, cancel
// or move the user's waiting money at a price, stop loss, green-up and
// cancel all of the runner. They use the selected stake set and amount and
// the keep-in-play choice, ask for nothing (that is what a ladder is for)
// and never repeat a request the server refused: its text goes to
// `message` (shown beside the ladder).
import { $ } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { selectedStake, switchOn } from './stake_settings.js';

function keepInPlay() {
  const box = $('keepInPlay');
  return (box ? box.checked : switchOn('keepInPlay')) ? 'true' : 'false';
}

function priceParam(price) { return String(Number(price)); }

// context: { exchange, market, runner: () => selection key ("8665860-0"),
// message(text, holds) ('' clears; holds() whether what it tells still
// stands), changed() (a bet changed: refresh the polls),
// stale() (optional: the refusal's text while the prices are too old to
// bet on, else null) }.
// Resolves each action to true when the server accepted it.
export function ladderActions(context) {
  const base = () => ({ Exchange: context.exchange, Market: context.market });

  async function send(path, params) {
    context.message('');
    try {
      const reply = await request(path, params);
      if (reply.errorCode !== 0) {
        context.message(reply.errorText || t('ladderRefused', 'The server refused this.'));
        return false;
      }
      // Done, with something the trader must know (a stop that fires at once).
      if (reply.has('message')) context.message(reply.value('message'));
      return true;
    } catch (error) {
      context.message(error.message);
      return false;
    } finally {
      if (context.changed) context.changed();
    }
  }

  function stakeParams() {
    const { index, amount } = selectedStake();
    return { Amount: amount, StakeSetIndex: String(index), KeepInPlay: keepInPlay() };
  }

  // Prices too old to click on (context.stale), else null.
  function staleText() { return context.stale ? context.stale() : null; }

  // A request that puts money at a price read off the ladder; refused while
  // the prices are too old to read it from (cancels and green-ups still go).
  // The refusal goes once fresh prices are in.
  function refusedAsStale() {
    const text = staleText();
    if (text) context.message(text, () => !!staleText());
    return !!text;
  }

  function bet(side, price) {
    if (refusedAsStale()) return Promise.resolve(false);
    if (!selectedStake().amount) {
      context.message(t('ladderNoStake', 'Choose a stake first.'));
      return Promise.resolve(false);
    }
    return send('/betRunner', { ...base(), RunnerId: context.runner(), BackOrLayOrHedge: side,
      Price: priceParam(price), ...stakeParams() });
  }

  return {
    back: (price) => bet('back', price),
    lay: (price) => bet('lay', price),
    cancelPrice: (side, price) => send('/cancelPriceBets', { ...base(), RunnerId: context.runner(),
      BackOrLay: side, Price: priceParam(price) }),
    movePrice: (side, from, to) => (refusedAsStale() ? Promise.resolve(false)
      : send('/movePriceBets', { ...base(), RunnerId: context.runner(), BackOrLay: side,
        OriginalPrice: priceParam(from), NewPrice: priceParam(to) })),
    // A second click at the stop's own price removes it (the server decides).
    stopLoss: (side, price) => {
      if (refusedAsStale()) return Promise.resolve(false);
      if (!selectedStake().amount) {
        context.message(t('ladderNoStake', 'Choose a stake first.'));
        return Promise.resolve(false);
      }
      return send('/placeStopLoss', { ...base(), RunnerId: context.runner(), BackOrLayOrHedge: side,
        Price: priceParam(price), ...stakeParams() });
    },
    greenUp: () => send('/hedgeBetRunner', { ...base(), RunnerId: context.runner(), KeepInPlay: keepInPlay(),
      IsLadder: 'true' }),
    cancelAll: () => send('/cancelAllBets', { ...base(), Runner: context.runner() }),
  };
}
