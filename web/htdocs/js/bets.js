// The bets of the open market, polled about once a second: unmatched (each
// with its cancel), matched, and profit and loss per runner; "Cancel all";
// the exchange's refusals of the last minute.
import { $, el, placeRows } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';
import { isWaitingTool, showWaitingTools } from './tools_waiting.js';
import { betAmountText } from './switches.js';
import { ladderPriceText } from './ladder.js';
import { addEditControls, placeUnmatched, resetEditing } from './bet_editing.js';

let market = null;
let stop = null;
const refusalListeners = [];

// listener(refusals): each bets reply's refusals, [{ runnerId, betId, text }]
// oldest first, and null when another market's bets start.
export function onRefusals(listener) { refusalListeners.push(listener); }

// A waiting bet stands at a ladder price: written as the ladders write it
// ("2.60", not "2.6"). A matched bet's price is an average, as the server
// writes it.
function waitingPrice(text) {
  const price = Number(text.trim());
  return /^\s*\d+(\.\d+)?\s*$/.test(text) && price > 0 ? ladderPriceText(price) : text;
}

function sideText(side) { return t(side, side === 'lay' ? 'Lay' : 'Back'); }

function betRows(reply, list, withCancel) {
  const rows = [];
  const holder = reply.doc.getElementsByTagName(list)[0];
  if (!holder) return rows;
  for (const bet of reply.all('bet', holder)) {
    if (bet.parentNode !== holder) continue;
    if (withCancel && isWaitingTool(reply, bet)) continue;  // listed with the waiting tools
    const id = reply.value('betId', bet);
    const side = reply.value('backOrLay', bet);
    const row = el('tr', '', { 'data-bet': id, class: side === 'lay' ? 'lay' : 'back' });
    row.append(el('td', reply.value('runnerName', bet)), el('td', sideText(side)),
      el('td', withCancel ? waitingPrice(reply.value('price', bet)) : reply.value('price', bet)),
      el('td', betAmountText(side, reply.value('price', bet), reply.value('stake', bet).trim())), el('td', id));
    if (withCancel) {
      const button = el('button', t('cancel', 'Cancel'), { type: 'button', class: 'cancelBet' });
      button.addEventListener('click', () => cancelBet(id));
      const cancelCell = el('td');
      cancelCell.append(button);
      row.append(cancelCell);
      addEditControls(row, reply, bet, market, betsChanged);
    }
    rows.push(row);
  }
  return rows;
}

// The refusal list under "Cancel all", made on first use.
function refusalList() {
  let list = $('betRefusals');
  if (!list) {
    list = el('ul', '', { id: 'betRefusals', class: 'refusals', 'aria-live': 'polite' });
    list.hidden = true;
    $('cancelAll').after(list);
  }
  return list;
}

// A tool's own bet (a stop's closing bet, say) has no click to answer: its
// refusal, with the exchange's reason, shows here while the reply lists it.
function showRefusals(reply) {
  const holder = reply ? reply.doc.getElementsByTagName('refusals')[0] : null;
  const items = [];
  const refusals = [];
  for (const refusal of holder ? reply.all('refusal', holder) : []) {
    const name = reply.value('runnerName', refusal).trim();
    const text = reply.value('text', refusal).trim();
    const runnerId = reply.value('runnerId', refusal);
    items.push(el('li', name ? `${name}: ${text}` : text, { 'data-runner': runnerId }));
    refusals.push({ runnerId, betId: reply.value('betId', refusal), text });
  }
  const list = refusalList();
  list.replaceChildren(...items);
  list.hidden = items.length === 0;
  for (const listener of refusalListeners) listener(reply ? refusals : null);
}

async function pollBets() {
  const open = market;
  const reply = await request('/getBets', { Exchange: open.exchange, Market: open.market });
  if (market !== open || reply.errorCode !== 0) return;
  placeUnmatched($('unmatchedBody'), betRows(reply, 'unmatched', true));
  showWaitingTools(reply, open, betsChanged);
  placeRows($('matchedBody'), betRows(reply, 'matched', false));
  showRefusals(reply);
  const pl = reply.doc.getElementsByTagName('profitAndLoss')[0];
  const rows = [];
  for (const runner of pl ? reply.all('runner', pl) : []) {
    const row = el('tr');
    row.append(el('td', reply.value('runnerName', runner)), el('td', reply.value('pl', runner).trim()),
      el('td', reply.value('worstCase', runner).trim()));
    rows.push(row);
  }
  placeRows($('plBody'), rows);
}

function showMessage(reply) {
  const message = $('betMessage');
  message.textContent = reply.errorCode !== 0 ? reply.errorText : '';
  message.hidden = reply.errorCode === 0;
}

async function cancelBet(id) {
  try {
    showMessage(await request('/cancelBet', { Exchange: market.exchange, Market: market.market, BetId: id }));
  } catch (error) {
    // the refusal is shown by the request's listener
  }
  betsChanged();
}

export function startBets(open) {
  stopBets();
  // A copy of its own: a poll still on its way for an earlier start is
  // dropped when it ends, even for the same market.
  market = { ...open };
  resetEditing();
  $('unmatchedBody').replaceChildren();
  showWaitingTools(null);
  showRefusals(null);
  $('matchedBody').replaceChildren();
  $('plBody').replaceChildren();
  stop = poll(pollBets, 1000);
}

export function stopBets() {
  if (stop) stop();
  stop = null;
}

// A bet was placed or cancelled: show it without waiting for the next poll.
export function betsChanged() { if (stop) stop.soon(); }

export function wireBets() {
  $('cancelAll').addEventListener('click', async () => {
    if (!market) return;
    try {
      showMessage(await request('/cancelAllBets', { Exchange: market.exchange, Market: market.market }));
    } catch (error) {
      // the refusal is shown by the request's listener
    }
    betsChanged();
  });
}
