// One open market: its runners, the grid of prices polled about once a
// second (full, then delta), the closed test every 5 s, the stake buttons,
// the bet slip and one-click betting.
import { $, el, show, placeNear, lastPressPoint } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';
import { stepPrice, priceText, readPrice } from './ladder.js';
import { timed } from './timing.js';
import { trackFreshness, forgetFreshness, staleRefusal } from './freshness.js';
import { userName, applySession } from './session.js';
import { startBets, stopBets, betsChanged } from './bets.js';
import { addView, startViews, stopViews } from './views.js';
import { runnerDrawn } from './runner_card.js';
import { onStakesChanged, selectAmount, selectedStake, stakeSets, switchOn } from './stake_settings.js';
import { showMarketInfo } from './switches.js';
import { renderStakeChooser } from './stake_chooser.js';
import { wireGridHedge, hedgeGridDrawn, hedgeGridUpdated } from './grid_hedge.js';

const windowId = 'w' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
// This page's window id, the "UniqueId" of every market screen's poll.
export function pageWindowId() { return windowId; }
const SIDES = { back: ['BackPrice', 'BackMoney'], lay: ['LayPrice', 'LayMoney'] };

let current = null;   // { exchange, market, event, name, runners: Map, stoppers: [] }
let slip = null;      // { runner, side }
let gridFresh = null; // the grid's freshness tracker while it polls

function cell(text = '', attributes = {}) { return el('td', text, attributes); }

// The open market ({ exchange, market, event, name }), null when none.
export function currentMarket() { return current; }

// The open market's bet lists from nothing (after a mode switch).
export function redrawBets() { if (current) startBets(current); }

function drawRunners(reply) {
  const body = $('gridBody');
  body.replaceChildren();
  current.runners = new Map();
  for (const node of reply.all('runners')) {
    const key = reply.value('runnerId', node);
    const name = reply.value('runnerName', node);
    const number = reply.value('runnerNumber', node);
    const row = el('tr', '', { 'data-runner': key });
    const nameCell = cell();
    if (number && number !== '0') nameCell.append(el('span', number, { class: 'cloth' }), ' ');
    nameCell.append(el('span', name, { class: 'runnerName' }));
    runnerDrawn(nameCell, { key, name, silk: reply.value('runnerSilk', node) }, () => current);
    const cells = { position: cell('', { class: 'position' }), ltp: cell('', { class: 'ltp' }) };
    row.append(nameCell, cells.position);
    // Back 3, 2, 1 then lay 1, 2, 3: the best prices meet in the middle.
    for (const [side, levels] of [['back', [3, 2, 1]], ['lay', [1, 2, 3]]]) {
      for (const level of levels) {
        const priceCell = cell('', { class: 'price ' + side + (level === 1 ? ' best' : ''),
          'data-side': side, 'data-level': String(level) });
        priceCell.append(el('span', '', { class: 'odds' }), el('span', '', { class: 'amount' }));
        priceCell.addEventListener('click', () => priceClicked(key, side, priceCell));
        cells[side + level] = priceCell;
        row.append(priceCell);
      }
    }
    row.append(cells.ltp);
    body.append(row);
    current.runners.set(key, { name, cells, row });
  }
  hedgeGridDrawn(current);
}

// Each update is measured ("gridUpdate" in the page's performance entries).
function applyGrid(reply) {
  timed('gridUpdate', () => updateGrid(reply));
}

function updateGrid(reply) {
  applySession(reply);
  const active = reply.value('uniqueId');
  show($('windowNotice'), active !== '' && active !== windowId);
  if (reply.has('marketState')) {
    $('marketState').textContent = reply.value('marketState');
    // Known closed here long before "/isClosed" says so: no more bets.
    if (reply.value('marketState').trim().toLowerCase() === 'closed') current.closed = true;
  }
  const fields = new Map();
  for (const node of reply.all('fields')) fields.set(reply.value('name', node), reply.value('value', node).trim());
  for (const [key, runner] of current.runners) {
    const field = (name) => fields.get(name + '_' + key);
    for (const side of ['back', 'lay']) {
      for (const level of [1, 2, 3]) {
        const price = field('gridRunner' + SIDES[side][0] + level);
        const amount = field('gridRunner' + SIDES[side][1] + level);
        const target = runner.cells[side + level];
        if (price !== undefined) {
          const value = Number(price);
          target.dataset.price = value > 0 ? String(value) : '';
          target.firstChild.textContent = value > 0 ? price : '';
        }
        if (amount !== undefined) target.lastChild.textContent = amount;
      }
    }
    // A removed runner does not come back.
    if (fields.get('gridRunnerWithdrawn' + key) === 'true') runner.row.classList.add('withdrawn');
    const ltp = fields.get('gridRunnerWeight' + key);
    if (ltp !== undefined) runner.cells.ltp.textContent = Number(ltp) > 0 ? ltp : '';
    const position = fields.get('gridRunnerLiability' + key);
    if (position !== undefined) {
      runner.cells.position.textContent = position;
      runner.cells.position.classList.toggle('negative', position.includes('-'));
    }
  }
  hedgeGridUpdated(reply, fields);
}

// Each poll belongs to the market it was started for: a reply that comes
// back after another market opened is dropped.
async function pollPrices(state) {
  const open = current;
  const reply = await request('/getMarketPrices', {
    Username: userName(), Market: open.market, Exchange: open.exchange,
    Delta: state.full ? 'false' : 'true', UniqueId: windowId,
  });
  if (current !== open) return;
  if (reply.errorCode !== 0) {
    $('marketState').textContent = reply.errorText;
    return;
  }
  applyGrid(reply);
  state.full = false;
  if (gridFresh) gridFresh.book();
}

async function pollClosed() {
  const open = current;
  const reply = await request('/isClosed', { Market: open.market, Exchange: open.exchange });
  if (current === open && reply.value('isClosed') === 'true') {
    // The prices stop here: what the grid last drew takes no more bets.
    open.closed = true;
    stopPolling();
    show($('closedBox'), true);
  }
}

function stopPolling() {
  if (!current) return;
  stopViews();
  for (const stop of current.stoppers) stop();
  current.stoppers = [];
  stopBets();
}

export function closeMarket() {
  stopPolling();
  current = null;
  show($('marketScreen'), false);
}

export async function openMarket(market) {
  closeMarket();
  const open = { ...market, runners: new Map(), stoppers: [] };
  current = open;
  show($('marketScreen'), true);
  show($('closedBox'), false);
  closeSlip();
  $('marketTitle').textContent = (market.name || '').trim();
  $('marketState').textContent = '';
  $('gridBody').replaceChildren();
  forgetFreshness($('gridView'));
  showMarketInfo(null);
  const params = { Market: market.market, Exchange: market.exchange };
  try {
    const info = await request('/getMarketInfo', params);
    if (current !== open) return;
    showMarketInfo(info);
    if (info.has('name') && info.value('name').trim()) {
      open.name = info.value('name').trim();
      $('marketTitle').textContent = open.name;
    }
  } catch (error) {
    // the title stays as the menu gave it
  }
  const runners = await request('/getMarketRunners', { Username: userName(), ...params });
  // Another market opened meanwhile: that one goes on.
  if (current !== open) return;
  if (runners.errorCode !== 0 || runners.errorText) $('marketState').textContent = runners.errorText;
  drawRunners(runners);
  history.replaceState(null, '', '?Exchange=' + encodeURIComponent(market.exchange)
    + '&Market=' + encodeURIComponent(market.market) + '&Event=' + encodeURIComponent(market.event || ''));
  await request('/setInitialMarket', { Username: userName(), ...params,
    Event: market.event || '', MarketName: open.name || '' }).catch(() => {});
  await request('/setActiveWindow', { UniqueId: windowId }).catch(() => {});
  if (current !== open) return;
  startViews(open);
  open.stoppers.push(poll(pollClosed, 5000));
  startBets(open);
}

// ---- stakes, slip and placement -------------------------------------------

// The selected set's buttons; the one of the selected amount is marked.
function drawStakes() {
  const set = stakeSets()[selectedStake().index];
  const holder = $('stakeButtons');
  holder.replaceChildren();
  for (const amount of set ? set.buttons : []) {
    const button = el('button', amount, { type: 'button', class: 'stake', 'data-stake': amount });
    button.classList.toggle('selected', amount === selectedStake().amount);
    button.addEventListener('click', () => selectAmount(amount));
    holder.append(button);
  }
  if (slip) $('slipStake').value = selectedStake().amount;
}

function priceClicked(key, side, priceCell) {
  const price = Number(priceCell.dataset.price || 0);
  if (priceCell.parentElement.classList.contains('withdrawn')) {
    betMessage(t('runnerWithdrawn', 'This runner has been removed from the market.'));
    return;
  }
  if (current.closed) {
    betMessage(t('marketClosed', 'This market has closed.'));
    return;
  }
  if ($('oneClick').checked) {
    if (gridFresh && gridFresh.stale()) betMessage(staleRefusal(gridFresh));
    else if (price > 0 && selectedStake().amount) place(key, side, price, selectedStake().amount);
    return;
  }
  slip = { runner: key, side };
  $('slipSide').textContent = t(side, side === 'back' ? 'Back' : 'Lay');
  $('slipRunner').textContent = current.runners.get(key).name;
  $('slipPrice').value = price > 0 ? priceText(price) : '';
  $('slipStake').value = selectedStake().amount;
  $('slip').dataset.side = side;
  slipMessage('');
  show($('slip'), true);
  placeNear($('slip'), priceCell);
  $('slipPrice').focus();
}

function closeSlip() {
  slip = null;
  show($('slip'), false);
}

function moveSlipPrice(ticks) {
  const price = Number(String($('slipPrice').value).trim().replace(',', '.'));
  $('slipPrice').value = priceText(stepPrice(price > 0 ? price : 1.01, ticks));
  slipMessage('');
}

// A refusal of the slip's own, shown in it; `nearest` are ladder prices the
// user can take with a click.
function slipMessage(text, nearest = []) {
  const box = $('slipMessage');
  const offers = nearest.map((price) => {
    const button = el('button', priceText(price), { type: 'button', class: 'nearestPrice',
      'data-price': String(price) });
    button.addEventListener('click', () => {
      $('slipPrice').value = priceText(price);
      slipMessage('');
    });
    return button;
  });
  box.replaceChildren(text, ...offers);
  show(box, !!text);
}

// Sends the slip's bet at the price as typed, a decimal comma read as the
// point; a price off the exchange's ladder is never rounded to one.
function submitSlip() {
  if (!slip) return;
  if (current && current.closed) {
    slipMessage(t('marketClosed', 'This market has closed.'));
    return;
  }
  const read = readPrice($('slipPrice').value);
  if (!read.price) {
    slipMessage(read.nearest.length ? t('slipOffLadder', 'Not one of the exchange\'s prices; take one of:')
      : t('slipNotPrice', 'The price is a number such as 5.5.'), read.nearest);
    $('slipPrice').focus();
    return;
  }
  // The stake the same way: "2,5" is 2.5, never 2.
  const stake = String($('slipStake').value).trim().replace(/^(\d+),(\d+)$/, '$1.$2');
  if (!/^\d+(\.\d{1,2})?$/.test(stake) || !(Number(stake) > 0)) {
    slipMessage(t('repriceStake', 'The stake is an amount above 0 with at most two decimals.'));
    $('slipStake').focus();
    return;
  }
  place(slip.runner, slip.side, read.price, stake);
  closeSlip();
}

function betMessage(text) {
  const message = $('betMessage');
  message.textContent = text;
  show(message, true);
}

async function place(key, side, price, amount) {
  const message = $('betMessage');
  show(message, false);
  try {
    const reply = await request('/betRunner', {
      Exchange: current.exchange, Market: current.market, RunnerId: key, BackOrLayOrHedge: side,
      Price: String(price), Amount: String(amount), StakeSetIndex: String(selectedStake().index),
      KeepInPlay: $('keepInPlay').checked ? 'true' : 'false',
    });
    if (reply.errorCode !== 0) {
      message.textContent = reply.errorText;
      show(message, true);
    }
    betsChanged();
  } catch (error) {
    message.textContent = error.message;
    show(message, true);
  }
}

// The bet message floats beside the press that caused it (a click on a
// price, a slip's button, a bet's cancel), over the page rather than in
// its flow; a click on it, or a press anywhere else, puts it away.
function wireBetMessage() {
  const box = $('betMessage');
  box.addEventListener('click', () => show(box, false));
  // The user has moved on: another view, or a press anywhere else, puts it away.
  $('screenSwitch').addEventListener('click', () => show(box, false));
  document.addEventListener('pointerdown', (event) => {
    if (!box.hidden && !box.contains(event.target)) show(box, false);
  }, true);
  new MutationObserver(() => {
    if (box.hidden) return;
    const at = lastPressPoint();
    placeNear(box, at ? { x: at.x + 8, y: at.y + 8 } : $('marketTitle'));
  }).observe(box, { attributes: true, attributeFilter: ['hidden'], childList: true, characterData: true,
    subtree: true });
}

// The grid view: "/getMarketPrices" full, then delta.
function startGrid() {
  const gridState = { full: true };
  const stop = poll(() => pollPrices(gridState), 1000);
  const fresh = trackFreshness($('gridView'));
  gridFresh = fresh;
  return () => {
    stop();
    fresh.stop();
    if (gridFresh === fresh) gridFresh = null;
  };
}

export function wireMarket() {
  addView('grid', { element: $('gridView'), token: 'gridView', label: 'Grid', start: startGrid });
  renderStakeChooser($('stakeSetChooser'));
  wireGridHedge();
  onStakesChanged((kind) => {
    drawStakes();
    if (kind === 'loaded') $('keepInPlay').checked = switchOn('keepInPlay');
  });
  wireBetMessage();
  $('slipUp').addEventListener('click', () => moveSlipPrice(1));
  $('slipDown').addEventListener('click', () => moveSlipPrice(-1));
  $('slipCancel').addEventListener('click', closeSlip);
  $('slip').addEventListener('submit', (event) => {
    event.preventDefault();
    submitSlip();
  });
  $('reportButton').addEventListener('click', () => {
    if (!current) return;
    window.open('getClosedMarketStats?marketId=' + encodeURIComponent(current.market)
      + '&exchangeId=' + encodeURIComponent(current.exchange)
      + '&MarketSummaryList=' + encodeURIComponent(current.market), '_blank', 'noopener');
  });
}
