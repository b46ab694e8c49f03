// One open market: its runners, the grid of prices polled about once a
// second (full, then delta), the closed test every 5 s, the stake buttons,
// the bet slip and one-click betting.
import { $, el, show } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';
import { stepPrice, priceText } from './ladder.js';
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

function cell(text = '', attributes = {}) { return el('td', text, attributes); }

// The open market ({ exchange, market, event, name }), null when none.
export function currentMarket() { return current; }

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
    current.runners.set(key, { name, cells });
  }
  hedgeGridDrawn(current);
}

// Each update is measured ("gridUpdate" in the page's performance entries).
function applyGrid(reply) {
  performance.mark('gridUpdateStart');
  updateGrid(reply);
  performance.measure('gridUpdate', 'gridUpdateStart');
}

function updateGrid(reply) {
  applySession(reply);
  const active = reply.value('uniqueId');
  show($('windowNotice'), active !== '' && active !== windowId);
  if (reply.has('marketState')) $('marketState').textContent = reply.value('marketState');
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
}

async function pollClosed() {
  const open = current;
  const reply = await request('/isClosed', { Market: open.market, Exchange: open.exchange });
  if (current === open && reply.value('isClosed') === 'true') {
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
  $('marketTitle').textContent = market.name || '';
  $('marketState').textContent = '';
  $('gridBody').replaceChildren();
  showMarketInfo(null);
  const params = { Market: market.market, Exchange: market.exchange };
  try {
    const info = await request('/getMarketInfo', params);
    if (current !== open) return;
    showMarketInfo(info);
    if (info.has('name') && info.value('name')) {
      open.name = info.value('name');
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
  if ($('oneClick').checked) {
    if (price > 0 && selectedStake().amount) place(key, side, price, selectedStake().amount);
    return;
  }
  slip = { runner: key, side };
  $('slipSide').textContent = t(side, side === 'back' ? 'Back' : 'Lay');
  $('slipRunner').textContent = current.runners.get(key).name;
  $('slipPrice').value = price > 0 ? priceText(price) : '';
  $('slipStake').value = selectedStake().amount;
  $('slip').dataset.side = side;
  show($('slip'), true);
}

function closeSlip() {
  slip = null;
  show($('slip'), false);
}

function moveSlipPrice(ticks) {
  const price = Number($('slipPrice').value);
  $('slipPrice').value = priceText(stepPrice(price > 0 ? price : 1.01, ticks));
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

// The grid view: "/getMarketPrices" full, then delta.
function startGrid() {
  const gridState = { full: true };
  return poll(() => pollPrices(gridState), 1000);
}

export function wireMarket() {
  addView('grid', { element: $('gridView'), token: 'gridView', label: 'Grid', start: startGrid });
  renderStakeChooser($('stakeSetChooser'));
  wireGridHedge();
  onStakesChanged((kind) => {
    drawStakes();
    if (kind === 'loaded') $('keepInPlay').checked = switchOn('keepInPlay');
  });
  $('slipUp').addEventListener('click', () => moveSlipPrice(1));
  $('slipDown').addEventListener('click', () => moveSlipPrice(-1));
  $('slipCancel').addEventListener('click', closeSlip);
  $('slip').addEventListener('submit', (event) => {
    event.preventDefault();
    if (!slip) return;
    place(slip.runner, slip.side, $('slipPrice').value, $('slipStake').value);
    closeSlip();
  });
  $('reportButton').addEventListener('click', () => {
    if (!current) return;
    window.open('getClosedMarketStats?marketId=' + encodeURIComponent(current.market)
      + '&exchangeId=' + encodeURIComponent(current.exchange)
      + '&MarketSummaryList=' + encodeURIComponent(current.market), '_blank', 'noopener');
  });
}
