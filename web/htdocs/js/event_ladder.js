// The event ladder: one price ladder for the runner picked on the event
// screen, fed by the event poll's "gsmLadder" element (rows by ladder index,
// only what changed in a delta), with the one-click actions of the ladders:
// a click on a price's back or lay cell bets the selected stake there
// (shift-click: a stop-loss bet), a click on the user's bets at a price
// cancels them, dragging them to another row moves them, "Hedge" greens the
// runner up and "Cancel runner" cancels all its bets. The server's replies
// say what happened; a refusal shows its text and is never repeated.
import { el, notice } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { PRICES, nearestIndex } from './ladder.js';
import { selectedStake } from './stake_settings.js';
import { child, childText, shown, runnerKey } from './event_xml.js';

const ROW_COUNT = 20;
const CENTRED = 1000;
const LADDER_END = PRICES.length - 1;
// Row fields as the reply names them.
const ROW_FIELDS = ['odds', 'layMoney', 'backMoney', 'layStopLoss', 'backStopLoss', 'totalMatched', 'totalGraph',
  'ltpLayAmount', 'ltpBackAmount'];
const HEADER_FIELDS = ['runnerName', 'jockeyName', 'horseForm', 'silk', 'ltp', 'winPercent', 'backPercent',
  'layPercent', 'hedgedBetValue', 'hedgedProfitLoss', 'hedgeAmountBackOrLay', 'profitOrLoss', 'totalMatched',
  'netButton', 'netBlueOrPink', 'totalUnmatchedBack', 'totalUnmatchedLay'];

// The price of ladder index i (0 is 1000, 349 is 1.01).
const priceOf = (index) => PRICES[LADDER_END - index];

// A silk is an image of the server or of an "https:" address; anything
// else (a script address, another scheme) is not loaded.
function silkAddress(text) {
  if (/^https:\/\//i.test(text)) return text;
  if (/^[a-z0-9_./-]+$/i.test(text) && !text.startsWith('/') && !text.includes('..')) return text;
  return '';
}

// options: { exchange, changed() (poll soon) }
export function createEventLadder(options) {
  const state = { picked: null, rows: new Map(), header: {}, top: 0, topRow: CENTRED, hedge: '', drag: null };
  const element = el('section', '', { class: 'eventLadder' });
  const head = el('div', '', { class: 'eventLadderHead' });
  const silk = el('img', '', { class: 'eventSilk', alt: '' });
  silk.hidden = true;
  silk.addEventListener('error', () => { silk.hidden = true; });
  const name = el('span', t('eventPickHint', 'Pick a runner for the event ladder'), { class: 'eventLadderName' });
  const details = el('span', '', { class: 'eventLadderDetails' });
  const figures = el('div', '', { class: 'eventLadderFigures' });
  const controls = el('div', '', { class: 'eventLadderControls' });
  const hedgeMode = el('select', '', { class: 'eventHedgeMode', title: t('eventHedgeMode', 'Profit figures') });
  for (const [value, token, text] of [['', 'eventHedgeNone', 'No figures'], ['H', 'eventHedgeH', 'Hedged'],
    ['P', 'eventHedgeP', 'Position']]) hedgeMode.append(el('option', t(token, text), { value }));
  hedgeMode.addEventListener('change', () => { state.hedge = hedgeMode.value; options.changed(); });
  const centre = el('button', t('eventCentre', 'Centre'), { type: 'button', class: 'eventCentre' });
  centre.addEventListener('click', () => { state.topRow = CENTRED; render(); options.changed(); });
  const hedge = el('button', t('eventHedge', 'Hedge'), { type: 'button', class: 'eventHedgeRunner' });
  hedge.addEventListener('click', () => act('/hedgeBetRunner', { KeepInPlay: keepInPlay(), IsLadder: 'true' }));
  const cancelRunner = el('button', t('eventCancelRunner', 'Cancel runner'), { type: 'button', class: 'eventCancelRunner' });
  cancelRunner.addEventListener('click', () => {
    if (state.picked) send('/cancelAllBets', { Exchange: options.exchange, Market: state.picked.market,
      Runner: runnerKey(state.picked.runnerId) });
  });
  controls.append(hedgeMode, centre, hedge, cancelRunner);
  head.append(silk, name, details);
  const table = el('table', '', { class: 'eventLadderRows' });
  const body = el('tbody');
  table.append(body);
  element.append(head, figures, controls, table);

  // The window's rows, made once: bets | back | price | lay | bets | volume.
  const lines = [];
  for (let i = 0; i <= ROW_COUNT; ++i) {
    const row = el('tr');
    const cells = {
      backBets: el('td', '', { class: 'bets backBets' }), back: el('td', '', { class: 'money backMoney' }),
      odds: el('td', '', { class: 'odds' }), lay: el('td', '', { class: 'money layMoney' }),
      layBets: el('td', '', { class: 'bets layBets' }), volume: el('td', '', { class: 'volume' }),
    };
    cells.bar = el('span', '', { class: 'bar' });
    cells.volumeText = el('span', '', { class: 'volumeText' });
    cells.volume.append(cells.bar, cells.volumeText);
    row.append(cells.backBets, cells.back, cells.odds, cells.lay, cells.layBets, cells.volume);
    const line = { row, cells, index: -1 };
    cells.back.addEventListener('click', (event) => priceClicked(line, 'back', event.shiftKey));
    cells.lay.addEventListener('click', (event) => priceClicked(line, 'lay', event.shiftKey));
    for (const side of ['back', 'lay']) {
      const cell = cells[side + 'Bets'];
      cell.addEventListener('mousedown', (event) => {
        if (event.button === 0 && cell.dataset.bets === 'true') state.drag = { from: line.index, side };
      });
    }
    row.addEventListener('mouseup', () => dropOn(line));
    lines.push(line);
    body.append(row);
  }
  table.addEventListener('mouseleave', () => { state.drag = null; });
  table.addEventListener('wheel', (event) => {
    if (!state.picked) return;
    event.preventDefault();
    const from = state.topRow === CENTRED ? state.top : state.topRow;
    state.topRow = Math.min(Math.max(from + (event.deltaY > 0 ? 3 : -3), -ROW_COUNT), LADDER_END);
    render();
    options.changed();
  }, { passive: false });

  function keepInPlay() {
    const box = document.getElementById('keepInPlay');
    return box && box.checked ? 'true' : 'false';
  }

  async function send(path, params) {
    try {
      const reply = await request(path, params);
      if (reply.errorCode !== 0) notice(reply.errorText);
    } catch (error) {
      // the refusal is shown by the request's listener
    }
    options.changed();
  }

  function act(path, params) {
    if (!state.picked) return;
    send(path, { Exchange: options.exchange, Market: state.picked.market, RunnerId: runnerKey(state.picked.runnerId),
      ...params });
  }

  function priceClicked(line, side, stopLoss) {
    if (line.index < 0 || !state.picked) return;
    const { index: setIndex, amount } = selectedStake();
    if (!amount) {
      notice(t('eventNoStake', 'Choose a stake first.'));
      return;
    }
    act(stopLoss ? '/placeStopLoss' : '/betRunner', { BackOrLayOrHedge: side, Price: String(priceOf(line.index)),
      Amount: String(amount), StakeSetIndex: String(setIndex), KeepInPlay: keepInPlay() });
  }

  // A click on bets cancels them; a drag to another row moves them there.
  function dropOn(line) {
    const drag = state.drag;
    state.drag = null;
    if (!drag || line.index < 0) return;
    if (line.index === drag.from) {
      act('/cancelPriceBets', { BackOrLay: drag.side, Price: String(priceOf(drag.from)) });
    } else {
      act('/movePriceBets', { BackOrLay: drag.side, OriginalPrice: String(priceOf(drag.from)),
        NewPrice: String(priceOf(line.index)) });
    }
  }

  function applyRow(rowNode) {
    const index = Number(childText(rowNode, 'rowIndex'));
    if (!Number.isInteger(index) || index < 0 || index > LADDER_END) return;
    const row = state.rows.get(index) || {};
    for (const field of ROW_FIELDS) {
      const value = childText(rowNode, field);
      if (value !== undefined) row[field] = value;
    }
    // A side shows either the user's bets there or the profit figure.
    for (const side of ['back', 'lay']) {
      const bets = childText(rowNode, 'bet' + (side === 'back' ? 'Back' : 'Lay') + 'Unmatched');
      const figure = childText(rowNode, side + 'ProfitOrLoss');
      if (bets !== undefined) row[side + 'Bets'] = { text: bets, bets: true };
      else if (figure !== undefined) row[side + 'Bets'] = { text: figure, bets: false };
    }
    state.rows.set(index, row);
  }

  function render() {
    const start = state.topRow === CENTRED ? state.top : state.topRow;
    const ltp = Number(shown(state.header.ltp));
    const ltpIndex = ltp > 0 ? LADDER_END - nearestIndex(ltp) : -1;
    for (let i = 0; i < lines.length; ++i) {
      const line = lines[i];
      const index = start + i;
      const inLadder = state.picked && index >= 0 && index <= LADDER_END;
      line.index = inLadder ? index : -1;
      const row = (inLadder && state.rows.get(index)) || {};
      const { cells } = line;
      line.row.dataset.index = inLadder ? String(index) : '';
      line.row.classList.toggle('ltp', inLadder && index === ltpIndex);
      cells.odds.textContent = inLadder ? (row.odds || priceOf(index).toFixed(2)) : '';
      cells.back.textContent = shown(row.backMoney);
      cells.lay.textContent = shown(row.layMoney);
      for (const side of ['back', 'lay']) {
        const cell = cells[side + 'Bets'];
        const entry = row[side + 'Bets'];
        const stop = shown(row[side + 'StopLoss']);
        const text = entry ? shown(entry.text) : '';
        cell.textContent = text + (stop && Number(stop) !== 0 ? ' [' + stop + ']' : '');
        cell.dataset.bets = entry && entry.bets && text ? 'true' : 'false';
        cell.classList.toggle('negative', !!entry && !entry.bets && text.startsWith('-'));
      }
      cells.volumeText.textContent = shown(row.totalMatched);
      cells.bar.style.width = (Number(row.totalGraph) || 0) + 'px';
    }
  }

  function renderHeader() {
    const h = state.header;
    name.textContent = shown(h.runnerName) || (state.picked ? state.picked.name : '');
    details.textContent = [shown(h.jockeyName), shown(h.horseForm)].filter((v) => v).join(' \u00b7 ');
    const address = silkAddress(shown(h.silk));
    if (address && silk.getAttribute('src') !== address) {
      silk.hidden = false;
      silk.setAttribute('src', address);
    } else if (!address) {
      silk.hidden = true;
    }
    const parts = [
      ['eventLtp', 'Last', h.ltp], ['eventWin', 'Win', h.winPercent],
      ['eventWom', 'Back/lay', shown(h.backPercent) ? shown(h.backPercent) + '/' + shown(h.layPercent) : ''],
      ['eventPosition', 'Position', h.profitOrLoss], ['eventHedgeValue', 'Hedge',
        shown(h.hedgedBetValue) ? shown(h.hedgeAmountBackOrLay) + ' ' + shown(h.hedgedBetValue) + ' \u2192 '
          + shown(h.hedgedProfitLoss) : ''],
      ['eventMatched', 'Matched', h.totalMatched], ['eventNet', 'Net', h.netButton],
    ];
    figures.replaceChildren(...parts.filter(([, , value]) => shown(value)).map(([token, label, value]) => {
      const item = el('span', t(token, label) + ' ' + shown(value), { class: 'figure ' + token });
      if (token === 'eventNet') item.classList.add('c-' + shown(h.netBlueOrPink));
      return item;
    }));
  }

  function clear() {
    state.rows = new Map();
    state.header = {};
    state.top = 0;
  }

  return {
    element,
    picked: () => state.picked,
    hedgeMode: () => state.hedge,
    topRow: () => state.topRow,
    rowCount: () => ROW_COUNT,
    // picked: { market, runnerId ("market_line_selection"), name }
    pick(picked) {
      state.picked = picked;
      state.topRow = CENTRED;
      clear();
      element.dataset.runner = picked.runnerId;
      renderHeader();
      render();
    },
    // A "gsmLadder" element; a full reply starts from nothing.
    apply(ladder, full) {
      if (full) clear();
      const top = Number(childText(ladder, 'topRowIndex'));
      if (Number.isFinite(top)) state.top = top;
      for (const field of HEADER_FIELDS) {
        const value = childText(ladder, field);
        if (value !== undefined) state.header[field] = value;
      }
      const rows = child(ladder, 'rows');
      if (rows) for (const row of rows.children) if (row.tagName === 'row') applyRow(row);
      renderHeader();
      render();
    },
  };
}
