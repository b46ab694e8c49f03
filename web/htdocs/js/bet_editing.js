// Editing of the unmatched bets in the bets panel (shared by the grid and
// the ladder screens): nudge one tick up or down ("/nudgeBackLayBet"),
// a new price and stake typed in place ("/repriceBet"), and lock or unlock
// in play ("/lockBet"). The panel is redrawn every second; the row being
// edited is kept as it is (inputs, focus and typed text) until the edit
// ends or its bet leaves the list. A refused edit shows the reply's text
// and is not sent again.
import { $, el, placeRows, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { PRICES, nearestIndex } from './ladder.js';

const MOVE_WAIT_MS = 20000;     // how long a repriced bet is looked for once its change has gone
const CHANGE_WAIT_MS = 180000;  // how long a change still on its way is waited for at most
let editing = null;       // { id, row } while a bet's price and stake are edited
const busy = new Set();   // bet ids with an edit on its way

function message(text) {
  const box = $('betMessage');
  box.textContent = text;
  show(box, text !== '');
}

// Only bets the exchange (or the simulator) has given an id can be edited;
// "L" ids are instructions still on their way.
function editable(id) { return /^[0-9A-Fa-f]+$/.test(id); }

// Runs `job` as bet `id`'s one edit on its way (none while another is),
// shows what it throws and redraws the bets when it ends.
async function edit(id, changed, job) {
  if (busy.has(id)) return;
  busy.add(id);
  message('');
  try {
    await job();
  } catch (error) {
    message(error.message);
  } finally {
    busy.delete(id);
    changed();
  }
}

function send(id, path, params, changed) {
  return edit(id, changed, async () => {
    const reply = await request(path, params);
    if (reply.errorCode !== 0) message(reply.errorText);
  });
}

// "/nudgeBackLayBet" moves a back bet Move ladder steps towards lower
// prices and a lay bet towards higher ones: the sign follows the side so
// that the arrows move the price as they show.
function nudge(market, id, side, up, changed) {
  const move = (side === 'lay') === up ? 1 : -1;
  send(id, '/nudgeBackLayBet', { Exchange: market.exchange, Market: market.market, BetId: id,
    Move: String(move) }, changed);
}

function lock(market, id, action, changed) {
  send(id, '/lockBet', { Exchange: market.exchange, Market: market.market, BetId: id, Action: action }, changed);
}

// A price the exchange takes: on its ladder, 1.01 to 1000.
function ladderPrice(text) {
  const price = Number(text);
  if (!(price >= 1.01 && price <= 1000)) return 0;
  const nearest = PRICES[nearestIndex(price)];
  return Math.abs(nearest - price) < 1e-9 ? nearest : 0;
}

function endEdit() { editing = null; }

function amount(text) { return Number(String(text).replace(/[^0-9.]/g, '')) || 0; }

// The matched size of bet `id` in a "/getBets" reply (a partly matched bet
// is listed among the matched bets too).
function matchedSize(reply, id) {
  const holder = reply.doc.getElementsByTagName('matched')[0];
  const bets = holder ? reply.all('bet', holder).filter((bet) => bet.parentNode === holder) : [];
  return bets.filter((bet) => reply.value('betId', bet).trim() === id)
    .reduce((sum, bet) => Math.max(sum, amount(reply.value('stake', bet))), 0);
}

// The "Amount" of "/repriceBet" for `wanted` unmatched of a bet with
// `remaining` unmatched and `matched` matched. The server compares it with
// the bet's whole size: below, the bet is cut to it; else the rest is
// cancelled and the amount placed anew. A cut keeps the matched part, so
// it goes as the whole size; a rise goes as the amount wanted, placed anew
// (for a bet matched in part only above its whole size: raiseRefused).
function sizeParam(wanted, remaining, matched) {
  return matched > 0 && Number(wanted) < remaining ? (Number(wanted) + matched).toFixed(2) : String(wanted);
}

// A bet matched in part cannot be raised to a stake up to its whole size:
// the server would take that amount for a cut. Null when it can; else the
// refusal's text.
function raiseRefused(wanted, remaining, matched) {
  const whole = remaining + matched;
  if (!(matched > 0 && Number(wanted) > remaining && Number(wanted) <= whole + 1e-9)) return null;
  return t('repriceRaiseMatched', 'This bet has matched in part: its stake can only be raised above its whole size,')
    + ' ' + whole.toFixed(2) + '.';
}

// The market's bets as they stand: { bets, refused }, bets the unmatched
// ones [{ id, runner, side, price, stake, matched, movedFrom }], refused the
// bet ids the exchange's refusals of the last minute name (once each
// refusal); null when the server refused the list.
async function readMarketBets(market) {
  const reply = await request('/getBets', { Exchange: market.exchange, Market: market.market });
  if (reply.errorCode !== 0) return null;
  const holder = reply.doc.getElementsByTagName('unmatched')[0];
  const bets = holder ? reply.all('bet', holder).filter((bet) => bet.parentNode === holder) : [];
  const refusals = reply.doc.getElementsByTagName('refusals')[0];
  const refused = refusals ? reply.all('refusal', refusals).map((r) => reply.value('betId', r).trim()) : [];
  return { refused, bets: bets.map((bet) => {
    const betId = reply.value('betId', bet).trim();
    return { id: betId, runner: reply.value('runnerId', bet).trim(), side: reply.value('backOrLay', bet).trim(),
      price: Number(reply.value('price', bet)), stake: amount(reply.value('stake', bet)),
      matched: matchedSize(reply, betId), movedFrom: reply.value('movedFrom', bet).trim() };
  }).filter((bet) => editable(bet.id)) };
}

// The repriced bet at its new price among `bets`: `id` itself, or the bet
// the server says the change placed anew for it (a price change may give
// the bet a new id, once or, with changes from elsewhere, several times);
// or null. Another bet at that price, however new, is never taken for it.
function findBet(bets, id, runner, side, price) {
  const lineage = new Set([id]);
  for (let grown = true; grown;) {
    grown = false;
    for (const bet of bets) {
      if (bet.movedFrom && lineage.has(bet.movedFrom) && !lineage.has(bet.id)) {
        lineage.add(bet.id);
        grown = true;
      }
    }
  }
  return bets.find((bet) => lineage.has(bet.id) && bet.runner === runner && bet.side === side
    && bet.price === price) || null;
}

const refusalsOf = (read, id) => read.refused.filter((betId) => betId === id).length;

// Bet `bet` (as it stood when its price change was sent) at its new
// `price`, or null. The server sends the change with its next orders and
// the exchange answers when it can: on a busy machine or exchange that
// may take longer than MOVE_WAIT_MS. So while the bet still stands at its
// old price, nothing moved from it and no new refusal names it, the change
// is still on its way, and the look goes on (CHANGE_WAIT_MS at most);
// MOVE_WAIT_MS counts from when it was no longer so. `refusedBefore`: the
// refusals naming the bet before the change was sent.
async function awaitMove(market, bet, price, refusedBefore) {
  const started = Date.now();
  let deadline = started + MOVE_WAIT_MS;
  while (Date.now() < deadline) {
    await new Promise((resolve) => { setTimeout(resolve, 250); });
    const read = await readMarketBets(market);
    if (!read) continue;
    const moved = findBet(read.bets, bet.id, bet.runner, bet.side, price);
    if (moved) return moved;
    const onItsWay = read.bets.some((other) => other.id === bet.id && other.price === bet.price)
      && !read.bets.some((other) => other.movedFrom === bet.id) && refusalsOf(read, bet.id) <= refusedBefore;
    if (onItsWay) deadline = Math.max(deadline, Math.min(Date.now() + MOVE_WAIT_MS, started + CHANGE_WAIT_MS));
  }
  return null;
}

// The exchange changes a bet's price or its size, one at a time: a new
// price goes first, then the size at that price, on the bet as it then
// stands (found again by runner, side and price). The sizes sent follow
// the bet as it stands when the edit is sent, not as the row showed it
// (it may have matched in part while it was edited).
function reprice(market, shown, price, stake, changed) {
  const { id } = shown;
  return edit(id, changed, async () => {
    const read = await readMarketBets(market);
    if (!read) throw new Error(t('repriceNoBets', 'The bets could not be read; nothing was changed.'));
    const bet = read.bets.find((other) => other.id === id);
    if (!bet) {
      message(t('repriceGone', 'The bet is no longer waiting; nothing was changed.'));
      return;
    }
    if (price === bet.price && Number(stake) === bet.stake) return;
    const both = price !== bet.price && Number(stake) !== bet.stake;
    const refused = price === bet.price && raiseRefused(stake, bet.stake, bet.matched);
    if (refused) {
      message(refused);
      return;
    }
    // A new price goes with the bet's whole size (matched part included):
    // a smaller size would cut the waiting part on the way.
    const params = { Exchange: market.exchange, Market: market.market, BetId: id,
      Price: String(price), Amount: price !== bet.price ? (bet.stake + bet.matched).toFixed(2)
        : sizeParam(stake, bet.stake, bet.matched) };
    let reply = await request('/repriceBet', params);
    if (reply.errorCode === 0 && both) {
      const moved = await awaitMove(market, bet, price, refusalsOf(read, id));
      if (!moved) {
        message(t('repriceSizeLost', 'The price changed; the stake did not (the bet was not found at its new price).'));
        return;
      }
      if (moved.stake !== Number(stake)) {
        const stakeRefused = raiseRefused(stake, moved.stake, moved.matched);
        if (stakeRefused) {
          message(t('repriceStakeRefused', 'The price changed; the stake did not:') + ' ' + stakeRefused);
          return;
        }
        reply = await request('/repriceBet', { ...params, BetId: moved.id, Amount: sizeParam(stake, moved.stake, moved.matched) });
        // The new price stands: the refusal is of the stake alone.
        if (reply.errorCode !== 0) {
          message(t('repriceStakeRefused', 'The price changed; the stake did not:') + ' ' + reply.errorText);
          return;
        }
      }
    }
    if (reply.errorCode !== 0) message(reply.errorText);
  });
}

function submitEdit(market, bet, priceInput, stakeInput, changed) {
  const price = ladderPrice(priceInput.value.trim());
  const stake = stakeInput.value.trim();
  if (!price) {
    message(t('repricePrice', 'The price is not one of the exchange\'s prices (1.01 to 1000).'));
    priceInput.focus();
    return;
  }
  if (!/^\d+(\.\d{1,2})?$/.test(stake) || !(Number(stake) > 0)) {
    message(t('repriceStake', 'The stake is an amount above 0 with at most two decimals.'));
    stakeInput.focus();
    return;
  }
  endEdit();
  if (price === bet.price && Number(stake) === bet.stake) {
    changed();
    return;
  }
  reprice(market, bet, price, stake, changed);
}

function startEdit(row, market, bet, changed) {
  const { id } = bet;
  if (editing || busy.has(id)) return;
  const priceInput = el('input', '', { type: 'text', inputmode: 'decimal', size: '6', class: 'editPrice',
    'aria-label': t('price', 'Price') });
  const stakeInput = el('input', '', { type: 'text', inputmode: 'decimal', size: '6', class: 'editStake',
    'aria-label': t('stake', 'Stake') });
  priceInput.value = bet.priceText;
  stakeInput.value = bet.stakeText;
  const form = el('form', '', { class: 'repriceForm', autocomplete: 'off' });
  const ok = el('button', t('reprice', 'Reprice'), { type: 'submit', class: 'repriceBet', 'data-token': 'reprice' });
  const cancel = el('button', t('cancel', 'Cancel'), { type: 'button', class: 'repriceCancel' });
  form.append(ok, cancel);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    submitEdit(market, bet, priceInput, stakeInput, changed);
  });
  const keys = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      submitEdit(market, bet, priceInput, stakeInput, changed);
    } else if (event.key === 'Escape') {
      endEdit();
      changed();
    }
  };
  priceInput.addEventListener('keydown', keys);
  stakeInput.addEventListener('keydown', keys);
  cancel.addEventListener('click', () => {
    endEdit();
    changed();
  });
  row.cells[2].replaceChildren(priceInput);
  row.cells[3].replaceChildren(stakeInput);
  row.querySelector('.betEdit').replaceChildren(form);
  row.classList.add('editing');
  editing = { id, row };
  priceInput.focus();
  priceInput.select();
}

// Adds the edit controls of one unmatched bet (`bet`, an element of the
// "/getBets" reply) to its row's last cell; `changed` asks the panel for fresh bets.
export function addEditControls(row, reply, bet, market, changed) {
  const id = reply.value('betId', bet).trim();
  const cell = el('span', '', { class: 'betEdit' });
  (row.lastElementChild || row).append(cell);
  if (!market || !editable(id) || reply.value('unplaced', bet) === 'true') return;
  const side = reply.value('backOrLay', bet).trim();
  const priceText = reply.value('price', bet).trim();
  const stakeText = reply.value('stake', bet).replace(/[^0-9.]/g, '');
  const terms = { id, side, runner: reply.value('runnerId', bet).trim(), priceText, stakeText,
    price: Number(priceText), stake: Number(stakeText), matched: matchedSize(reply, id) };
  const lockState = reply.value('lock', bet).trim();
  row.dataset.lock = lockState;
  // A row is kept only while these are the same too: its listeners hold
  // them (the cell may show a liability, the same for another stake).
  row.dataset.matched = String(terms.matched);
  row.dataset.stake = stakeText;
  const button = (text, cls, token, onClick, label = text) => {
    const b = el('button', text, { type: 'button', class: cls, title: t(token, label), 'aria-label': t(token, label) });
    b.disabled = busy.has(id);
    b.addEventListener('click', onClick);
    return b;
  };
  cell.append(
    button('\u25B2', 'nudgeUp', 'nudgeUp', () => nudge(market, id, side, true, changed), 'One tick up'),
    button('\u25BC', 'nudgeDown', 'nudgeDown', () => nudge(market, id, side, false, changed), 'One tick down'),
    button(t('edit', 'Edit'), 'editBet', 'edit', () => startEdit(row, market, terms, changed)));
  // In play the bet can be kept ("lock") or left to lapse ("unlock").
  if (lockState === 'lock') cell.append(button(t('unlockBet', 'Unlock'), 'lockBet', 'unlockBet',
    () => lock(market, id, 'unlock', changed)));
  else if (lockState === 'unlock') cell.append(button(t('lockBet', 'Lock'), 'lockBet', 'lockBet',
    () => lock(market, id, 'lock', changed)));
  for (const index of [2, 3]) {
    row.cells[index].classList.add('editable');
    row.cells[index].addEventListener('click', () => startEdit(row, market, terms, changed));
  }
}

// Puts the new unmatched rows into `body`, keeping the row being edited in
// place (so its inputs keep their text and focus).
export function placeUnmatched(body, rows) {
  const kept = editing && body.contains(editing.row) ? editing.row : null;
  const index = kept ? rows.findIndex((row) => row.dataset.bet === editing.id) : -1;
  // None kept: the bet left the list (matched, cancelled) or nothing is edited.
  if (index < 0) editing = null;
  else rows[index] = kept;
  placeRows(body, rows);
}

// The market changed: an edit in progress ends.
export function resetEditing() {
  editing = null;
  busy.clear();
}
