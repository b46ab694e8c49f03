// Green-up in the grid: each runner's hedge (the equal profit, the hedge
// bet and its price) with its "Green up" button and the wheel on the hedge
// price, and the market's hedge block from the grid reply: the proposed
// hedge bets at the last traded price and at the offset, their totals,
// "Green up market" for each list, and the offset in ticks.
// Green-up commands cancel the runner's or the market's waiting bets and
// may take many seconds: a button stays disabled while its request runs and
// nothing is sent again after a refusal. A green-up whose bet still waits
// a while after its reply says so, as the ladder's does.
import { $, el, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { betsChanged } from './bets.js';
import { isWaitingTool } from './tools_waiting.js';
import { GREEN_UP_WAIT_MS } from './ladder_render.js';

let open = null;            // the grid's market { exchange, market, runners }
const runners = new Map();  // key -> { cells, gridProfit, gridPrice, scrolled, busy }
const lists = { ltp: [], plus: [] };
let block = null;           // the hedge block's elements
let greenUpTimer = null;    // the check of the last green-up's bets

// The grid's runner id of a runner key ("<selection>-<line>", the line
// may be negative: "4711--2"): market number, line and selection joined
// by "_".
export function gridRunnerId(market, key) {
  const dash = key.indexOf('-');
  const selection = dash < 0 ? key : key.slice(0, dash);
  const line = dash < 0 ? '0' : key.slice(dash + 1);
  return market + '_' + line + '_' + selection;
}

function message(text) {
  const box = $('betMessage');
  box.textContent = text;
  show(box, text !== '');
}

// The selection of a runner key ("<selection>-<line>").
const selectionOf = (key) => key.split('-')[0];

// GREEN_UP_WAIT_MS after a green-up of `market` was answered, its bets of
// the runners `selections` still unmatched are told of: the position is
// still open. A message shown meanwhile (a refusal) is not covered up.
function watchGreenUp(market, selections) {
  clearTimeout(greenUpTimer);
  greenUpTimer = setTimeout(async () => {
    if (open !== market || !$('betMessage').hidden) return;
    let reply;
    try {
      reply = await request('/getBets', { Exchange: market.exchange, Market: market.market });
    } catch (error) {
      return;
    }
    if (open !== market || reply.errorCode !== 0 || !$('betMessage').hidden) return;
    const holder = reply.doc.getElementsByTagName('unmatched')[0];
    const waiting = holder ? reply.all('bet', holder).filter((bet) => bet.parentNode === holder
      && !isWaitingTool(reply, bet) && selections.includes(selectionOf(reply.value('runnerId', bet).trim()))) : [];
    if (waiting.length === 0) return;
    message(waiting.length === 1
      ? t('gridGreenUpWaiting', 'The green-up bet is waiting to be matched: the position is still open.')
      : t('gridGreenUpsWaiting', 'The green-up bets are waiting to be matched: the position is still open.'));
  }, GREEN_UP_WAIT_MS);
}

// A money text of the server ("-0.16", "!3.20", " "): its number, NaN for none.
function amountOf(text) {
  const number = Number(String(text).replace(/[^0-9.-]/g, ''));
  return String(text).trim() === '' ? NaN : number;
}

function drawRunnerHedge(runner) {
  const shown = runner.scrolled || { profit: runner.gridProfit, price: runner.gridPrice,
    stake: runner.gridStake, side: runner.gridSide };
  const { profit, price, stake } = runner.cells;
  profit.textContent = (shown.profit || '').trim();
  profit.classList.toggle('negative', amountOf(shown.profit) < 0);
  price.textContent = (shown.price || '').trim();
  price.dataset.price = Number(shown.price) > 0 ? String(Number(shown.price)) : '';
  const side = shown.side ? t(shown.side, shown.side === 'lay' ? 'Lay' : 'Back') + ' ' : '';
  stake.textContent = (shown.stake || '').trim() ? side + shown.stake.trim() : '';
  runner.cells.at.hidden = stake.textContent === '';
  runner.cells.cell.classList.toggle('scrolled', Boolean(runner.scrolled));
}

async function greenUpRunner(key) {
  const runner = runners.get(key);
  const market = open;
  if (!runner || !market || runner.busy) return;
  runner.busy = true;
  runner.cells.button.disabled = true;
  message('');
  const params = { Exchange: market.exchange, Market: market.market, RunnerId: key,
    KeepInPlay: $('keepInPlay').checked ? 'true' : 'false' };
  // A price chosen with the wheel is the hedge's price; else the server's.
  if (runner.scrolled && Number(runner.scrolled.price) > 0) params.Price = runner.scrolled.price.trim();
  try {
    const reply = await request('/hedgeBetRunner', params);
    if (reply.errorCode !== 0) message(reply.errorText);
    else watchGreenUp(market, [selectionOf(key)]);
  } catch (error) {
    message(error.message);
  } finally {
    runner.busy = false;
    runner.cells.button.disabled = false;
    betsChanged();
  }
}

// One wheel notch: the hedge one tick lower ("left") or higher. Notches
// that come while a step is on its way are dropped.
async function scrollHedge(key, event) {
  event.preventDefault();
  const runner = runners.get(key);
  const market = open;
  if (!runner || !market || runner.scrolling || event.deltaY === 0) return;
  const price = runner.cells.price.dataset.price;
  if (!price) return;
  runner.scrolling = true;
  try {
    const reply = await request('/hedgeScrollRunner', { Exchange: market.exchange, Market: market.market,
      RunnerId: gridRunnerId(market.market, key), ScrollDirection: event.deltaY > 0 ? 'left' : 'right',
      Price: price });
    if (open !== market) return;
    if (reply.errorCode !== 0) {
      message(reply.errorText);
      return;
    }
    // Off either end of the ladder the reply has no price: the hedge stays.
    if (!(Number(reply.value('hedgePrice')) > 0)) return;
    runner.scrolled = { price: reply.value('hedgePrice'), stake: reply.value('hedgeBetAmount'),
      profit: reply.value('hedgeAmount'), side: runner.gridSide, gridProfit: runner.gridProfit };
    drawRunnerHedge(runner);
  } catch (error) {
    message(error.message);
  } finally {
    runner.scrolling = false;
  }
}

function hedgeCell(key) {
  const cell = el('td', '', { class: 'hedge' });
  const profit = el('span', '', { class: 'hedgeProfit' });
  const price = el('span', '', { class: 'hedgePrice', title: t('hedgeWheel', 'Turn the wheel to move the hedge price') });
  const stake = el('span', '', { class: 'hedgeStake' });
  const button = el('button', t('greenUp', 'Green up'), { type: 'button', class: 'greenUp', 'data-token': 'greenUp' });
  const at = el('span', '@', { class: 'at' });
  const figures = el('span', '', { class: 'hedgeFigures' });
  figures.append(profit, ' ', stake, ' ', at, ' ', price);
  cell.append(figures, button);
  price.addEventListener('wheel', (event) => scrollHedge(key, event), { passive: false });
  // The second click of a double click (detail 2) may come after a quick
  // reply, before the hedge shows in the position: it is no new green-up.
  button.addEventListener('click', (event) => { if (event.detail <= 1) greenUpRunner(key); });
  return { cell, profit, price, stake, at, button };
}

// The grid drew its runner rows for `market`: each gets its hedge cell.
export function hedgeGridDrawn(market) {
  open = market;
  runners.clear();
  lists.ltp = [];
  lists.plus = [];
  for (const row of $('gridBody').querySelectorAll('tr[data-runner]')) {
    const key = row.dataset.runner;
    const cells = hedgeCell(key);
    row.append(cells.cell);
    runners.set(key, { cells, gridProfit: '', gridPrice: '', gridStake: '', gridSide: '', scrolled: null });
  }
  drawBlock({ ltp: '', ltpColour: 'black', plus: '', plusColour: 'black' });
}

function betsOf(reply, listName) {
  const holder = reply.doc.getElementsByTagName(listName)[0];
  if (!holder) return [];
  return reply.all('bet', holder).map((bet) => ({
    market: reply.value('marketId', bet).trim(), exchange: reply.value('exchangeId', bet).trim(),
    selection: reply.value('selectionId', bet).trim(), side: reply.value('betType', bet).trim(),
    stake: reply.value('betAmount', bet).trim(), price: reply.value('betPrice', bet).trim(),
  }));
}

// A grid reply arrived; `fields` maps the field names to their texts.
export function hedgeGridUpdated(reply, fields) {
  if (!open) return;
  const hedge = reply.doc.getElementsByTagName('marketHedge')[0];
  const proposed = new Map();
  if (hedge) {
    lists.ltp = betsOf(reply, 'hedgeBets');
    lists.plus = betsOf(reply, 'hedgePlusBets');
    for (const bet of lists.ltp) proposed.set(bet.selection, bet);
  }
  for (const [key, runner] of runners) {
    const profit = fields.get('gridRunnerHedgedLiability' + key);
    const price = fields.get('gridRunnerHedgedPrice' + key);
    if (profit !== undefined) {
      // The position moved: a price chosen with the wheel no longer holds.
      if (runner.scrolled && profit !== runner.scrolled.gridProfit) runner.scrolled = null;
      runner.gridProfit = profit;
    }
    if (price !== undefined) runner.gridPrice = price;
    // A withdrawn runner has nothing to green up.
    runner.cells.button.hidden = fields.get('gridRunnerWithdrawn' + key) === 'true';
    if (hedge) {
      const bet = proposed.get(key);
      runner.gridStake = bet ? bet.stake : '';
      runner.gridSide = bet ? bet.side : '';
    }
    drawRunnerHedge(runner);
  }
  if (hedge) {
    drawBlock({ ltp: reply.value('marketHedgeLtp', hedge), ltpColour: reply.value('marketHedgeLtpColor', hedge),
      plus: reply.value('marketHedgeLtpPlus', hedge), plusColour: reply.value('marketHedgeLtpPlusColor', hedge),
      offset: reply.value('marketHedgeLtpOffset', hedge) });
  }
}

function drawBlock({ ltp, ltpColour, plus, plusColour, offset }) {
  if (!block) return;
  for (const [total, button, value, colour, list] of [[block.ltp, block.ltpButton, ltp, ltpColour, lists.ltp],
    [block.plus, block.plusButton, plus, plusColour, lists.plus]]) {
    total.textContent = value.trim();
    total.dataset.colour = colour.trim();
    // "black": no hedge found, or a bet still on its way.
    button.disabled = block.busy || list.length === 0 || colour.trim() === 'black';
  }
  if (offset !== undefined && document.activeElement !== block.offset && !block.savingOffset) {
    block.offset.value = offset.trim();
  }
}

// The "Bets" text of "/hedgeMarket": market, exchange, selection, side,
// price, stake joined by "|||", the bets joined by "|-|".
export function hedgeBetsText(bets) {
  return bets.map((bet) => [bet.market, bet.exchange, bet.selection, bet.side, bet.price, bet.stake].join('|||'))
    .join('|-|');
}

// Only the bets of the market on screen, backs and lays, and none whose
// texts hold a separator: the server takes the market from the first bet
// and reads the fields by position.
function sendable(bets, market) {
  return bets.filter((bet) => bet.market === market.market && bet.exchange === market.exchange
    && (bet.side === 'back' || bet.side === 'lay') && ![bet.market, bet.exchange, bet.selection, bet.side, bet.price, bet.stake].some((v) => v.includes('|')));
}

async function greenUpMarket(which) {
  const market = open;
  // While another market opens, its grid is not drawn yet: nothing to send.
  const shown = market && Array.from(runners.values()).some((runner) => runner.cells.cell.isConnected);
  const bets = shown ? sendable(lists[which], market) : [];
  if (!market || block.busy || bets.length === 0) return;
  block.busy = true;
  block.ltpButton.disabled = true;
  block.plusButton.disabled = true;
  message('');
  try {
    const reply = await request('/hedgeMarket', { Market: market.market, Exchange: market.exchange,
      Bets: hedgeBetsText(bets) });
    if (reply.errorCode !== 0) message(reply.errorText);
    else watchGreenUp(market, bets.map((bet) => selectionOf(bet.selection)));
  } catch (error) {
    message(error.message);
  } finally {
    block.busy = false;
    betsChanged();
  }
}

async function saveOffset() {
  const text = block.offset.value.trim();
  if (!/^-?\d{1,3}$/.test(text)) {
    message(t('hedgeOffsetNumber', 'The offset is a whole number of ticks.'));
    return;
  }
  block.savingOffset = true;
  try {
    const reply = await request('/saveHedgeMarketOffset', { TickOffset: text });
    message(reply.errorCode !== 0 ? reply.errorText : '');
  } catch (error) {
    message(error.message);
  } finally {
    block.savingOffset = false;
  }
}

// The hedge column's heading and the market's hedge block, once.
export function wireGridHedge() {
  const headRow = $('grid').tHead.rows[0];
  headRow.append(el('th', t('greenUpColumn', 'Green-up'), { class: 'hedge', 'data-token': 'greenUpColumn' }));
  const holder = $('gridHedge');
  const total = (cls) => el('span', '', { class: 'hedgeTotal ' + cls, 'data-colour': 'black' });
  block = {
    ltp: total('ltp'), plus: total('plus'),
    ltpButton: el('button', t('greenUpMarket', 'Green up market'), { type: 'button', id: 'greenUpMarket',
      'data-token': 'greenUpMarket' }),
    plusButton: el('button', t('greenUpMarket', 'Green up market'), { type: 'button', id: 'greenUpMarketOffset',
      'data-token': 'greenUpMarket' }),
    offset: el('input', '', { id: 'hedgeOffset', type: 'number', step: '1', min: '-50', max: '50',
      'aria-label': t('hedgeOffset', 'Offset in ticks') }),
    busy: false, savingOffset: false,
  };
  const line = (token, label, totalBox, button, extra = []) => {
    const row = el('div', '', { class: 'hedgeLine' });
    row.append(el('span', t(token, label), { 'data-token': token }), ' ', totalBox, ' ', button, ...extra);
    return row;
  };
  const offsetLabel = el('label', '', { class: 'hedgeOffsetLabel' });
  offsetLabel.append(el('span', t('hedgeOffset', 'Offset in ticks'), { 'data-token': 'hedgeOffset' }), ' ',
    block.offset);
  holder.replaceChildren(el('h3', t('marketGreenUp', 'Market green-up'), { 'data-token': 'marketGreenUp' }),
    line('hedgeAtLtp', 'At the last traded prices', block.ltp, block.ltpButton),
    line('hedgeAtOffset', 'At the offset', block.plus, block.plusButton, [' ', offsetLabel]));
  block.ltpButton.addEventListener('click', (event) => { if (event.detail <= 1) greenUpMarket('ltp'); });
  block.plusButton.addEventListener('click', (event) => { if (event.detail <= 1) greenUpMarket('plus'); });
  block.offset.addEventListener('change', saveOffset);
  drawBlock({ ltp: '', ltpColour: 'black', plus: '', plusColour: 'black' });
}
