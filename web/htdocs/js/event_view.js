// The event screen: every market of the open market's event side by side
// (prices, state and position of each runner), the bets of all of them and
// the event ladder of one picked runner. "/getEventMarketInfo" lays the
// screen out once; "/getEventMarketData" is then its one market poll (full,
// then delta); a closed check of the whole list every 5 s offers the
// settlement report of the event.
import { $, el, show } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';
import { timed } from './timing.js';
import { trackFreshness, forgetFreshness, staleRefusal, unfollowedRefusal } from './freshness.js';
import { addView } from './views.js';
import { applySession } from './session.js';
import { pageWindowId } from './market.js';
import { createEventLadder } from './event_ladder.js';
import { eventBets } from './event_bets.js';
import { child, childText, shown } from './event_xml.js';

const POLL_MS = 1000;
const CLOSED_MS = 5000;
// Slots 1-3 of a runner are its back prices (3 the best), 4-6 its lay prices
// (4 the best): in slot order the best meet in the middle.
const SLOT_ORDER = [1, 2, 3, 4, 5, 6];

let screen = null;
let shownOpen = null;      // the market whose event the view last showed

// ---- layout -----------------------------------------------------------------

function marketBox(state, id, name, column) {
  const box = el('section', '', { class: 'eventMarket', 'data-market': id });
  const head = el('div', '', { class: 'eventMarketHead' });
  const title = el('span', name, { class: 'eventMarketName' });
  const status = el('span', '', { class: 'eventMarketState' });
  const inPlay = el('span', '', { class: 'eventMarketInPlay' });
  const another = el('span', t('eventOpenElsewhere', 'open in another window'), { class: 'eventMarketElsewhere' });
  another.hidden = true;
  head.append(title, status, inPlay, another);
  const table = el('table', '', { class: 'eventRunners' });
  const body = el('tbody');
  table.append(body);
  box.append(head, table);
  const summary = { id, box, title, status, inPlay, another, body, runners: new Map(), described: false };
  state.markets.set(id, summary);
  columnOf(state, column).append(box);
  return summary;
}

function columnOf(state, index) {
  const column = Math.max(1, Math.min(index || 1, state.columns.length));
  return state.columns[column - 1];
}

function runnerRow(state, summary, id, name, number) {
  const row = el('tr', '', { 'data-runner': id });
  const nameCell = el('td', '', { class: 'eventRunnerName', title: t('eventPickRunner', 'Show on the event ladder') });
  if (number && number !== '0') nameCell.append(el('span', number, { class: 'cloth' }), ' ');
  const label = el('span', name, { class: 'runnerName' });
  const weight = el('span', '', { class: 'eventWeight' });
  nameCell.append(label, weight);
  nameCell.addEventListener('click', () => pickRunner(state, summary.id, id, label.textContent));
  const cells = { name: label, weight, pl: el('td', '', { class: 'eventPl' }) };
  row.append(nameCell, cells.pl);
  for (const slot of SLOT_ORDER) {
    const side = slot <= 3 ? 'back' : 'lay';
    const cell = el('td', '', { class: 'price ' + side + (slot === 3 || slot === 4 ? ' best' : ''),
      'data-slot': String(slot) });
    cell.append(el('span', '', { class: 'odds' }), el('span', '', { class: 'amount' }));
    cells['slot' + slot] = cell;
    row.append(cell);
  }
  cells.ltp = el('td', '', { class: 'eventLtp' });
  cells.tv = el('td', '', { class: 'eventTv' });
  cells.hedge = el('td', '', { class: 'eventHedge' });
  row.append(cells.ltp, cells.tv, cells.hedge);
  summary.body.append(row);
  summary.runners.set(id, { row, cells });
}

function describe(state, marketNode) {
  const id = childText(marketNode, 'gsmMarketId');
  if (!id || !state.markets.has(id)) return false;
  const summary = state.markets.get(id);
  summary.body.replaceChildren();
  summary.runners = new Map();
  for (const runner of marketNode.children) {
    if (runner.tagName !== 'gsmRunner') continue;
    runnerRow(state, summary, childText(runner, 'gsmRunnerId') || '', childText(runner, 'gsmRunnerName') || '',
      shown(childText(runner, 'gsmRunnerNumber')));
  }
  // Described again (another window's event screen made the server forget
  // it): the picked runner stays marked.
  const picked = state.ladder && state.ladder.picked();
  for (const [runnerId, runner] of summary.runners)
    runner.row.classList.toggle('picked', !!picked && picked.runnerId === runnerId);
  summary.described = summary.runners.size > 0;
  return summary.described;
}

function build(state, reply) {
  const info = reply.doc.getElementsByTagName('gsmEventInfo')[0];
  const view = $('eventView');
  const head = el('div', '', { class: 'eventHead' });
  state.title = el('h3', reply.value('gsmEventName', info), { class: 'eventName' });
  state.time = el('span', reply.value('gsmEventTime', info), { class: 'eventTime' });
  state.countdown = el('span', '', { class: 'eventCountdown' });
  state.rate = el('span', '', { class: 'eventRate' });
  state.report = el('button', t('eventReport', 'Settlement report of the event'), { type: 'button', class: 'eventReport' });
  state.report.hidden = true;
  state.report.addEventListener('click', () => openReport(state));
  head.append(state.title, state.time, state.countdown, state.rate, state.report);
  // As many columns as the server filled, never more than there are markets.
  const markets = Array.from(info.children).filter((node) => node.tagName === 'gsmMarket');
  const count = Math.min(Math.max(1, Math.trunc(Number(reply.value('gsmLadderCount', info))) || 1),
    Math.max(1, markets.length));
  const grid = el('div', '', { class: 'eventColumns' });
  grid.style.setProperty('--event-columns', String(count));
  state.columns = Array.from({ length: count }, () => el('div', '', { class: 'eventColumn' }));
  grid.append(...state.columns);
  const lower = el('div', '', { class: 'eventLower' });
  const soon = () => state.stopData && state.stopData.soon();
  state.ladder = createEventLadder({ exchange: state.exchange, changed: soon,
    stale: () => (state.stopped ? unfollowedRefusal()
      : state.fresh && state.fresh.stale() ? staleRefusal(state.fresh) : null) });
  state.bets = eventBets({ exchange: state.exchange, list: () => state.list, changed: soon });
  lower.append(state.ladder.element, state.bets.element);
  view.replaceChildren(head, grid, lower);

  for (const market of markets) {
    const id = childText(market, 'gsmMarketId');
    if (!id || state.markets.has(id)) continue;
    marketBox(state, id, childText(market, 'gsmMarketName') || '', Number(childText(market, 'gsmLadderIndex')));
    state.list.push(id);
    describe(state, market);
  }
  const listed = reply.value('gsmMarketList', info).split(',').filter((id) => /^\d+$/.test(id));
  for (const id of listed) if (!state.list.includes(id)) state.list.push(id);

  const selection = info.getElementsByTagName('gsmLadderSelection')[0];
  if (selection) {
    const market = reply.value('marketId', selection);
    const runnerId = market + '_' + reply.value('asianLineId', selection) + '_' + reply.value('selectionId', selection);
    state.ladder.pick({ market, runnerId, name: reply.value('selectionName', selection) });
  }
}

function pickRunner(state, market, runnerId, name) {
  for (const summary of state.markets.values())
    for (const [id, runner] of summary.runners) runner.row.classList.toggle('picked', id === runnerId);
  state.ladder.pick({ market, runnerId, name });
  // The server keeps what it last sent of a market's event ladder, which
  // may be another runner's picked before: a full reply starts it afresh.
  state.full = true;
  if (state.stopData) state.stopData.soon();
}

// ---- the poll ---------------------------------------------------------------

function setPrice(cell, price, amount) {
  if (price !== undefined) {
    const value = Number(shown(price));
    cell.dataset.price = value > 0 ? String(value) : '';
    cell.firstChild.textContent = value > 0 ? shown(price) : '';
  }
  if (amount !== undefined) cell.lastChild.textContent = shown(amount);
}

function colour(element, name, value) {
  element.classList.remove(...Array.from(element.classList).filter((c) => c.startsWith(name)));
  if (value) element.classList.add(name + value);
}

function applyRunner(runner, data) {
  const { cells } = runner;
  const text = (name) => childText(data, name);
  if (text('gsmRunnerName') !== undefined) cells.name.textContent = text('gsmRunnerName');
  if (text('gsmRunnerPL') !== undefined) cells.pl.textContent = shown(text('gsmRunnerPL'));
  if (text('gsmRunnerPLColor') !== undefined) colour(cells.pl, 'c-', shown(text('gsmRunnerPLColor')));
  if (text('gsmRunnerTV') !== undefined) cells.tv.textContent = shown(text('gsmRunnerTV'));
  if (text('gsmRunnerLtp') !== undefined) cells.ltp.textContent = shown(text('gsmRunnerLtp'));
  if (text('gsmRunnerLtpColor') !== undefined) colour(cells.ltp, 'c-', shown(text('gsmRunnerLtpColor')));
  const back = text('gsmRunnerBackPercent');
  const lay = text('gsmRunnerLayPercent');
  if (back !== undefined || lay !== undefined) {
    runner.weight = { back: back !== undefined ? shown(back) : runner.weight?.back ?? '',
      lay: lay !== undefined ? shown(lay) : runner.weight?.lay ?? '' };
    cells.weight.textContent = runner.weight.back && runner.weight.lay
      ? ' ' + runner.weight.back + '/' + runner.weight.lay : '';
  }
  if (text('gsmRunnerHedge') !== undefined) cells.hedge.textContent = shown(text('gsmRunnerHedge'));
  if (text('gsmRunnerHedgeColor') !== undefined) colour(cells.hedge, 'c-', shown(text('gsmRunnerHedgeColor')));
  for (const price of data.children) {
    if (price.tagName !== 'gsmPrice') continue;
    const slot = Number(childText(price, 'gsmRunnerPriceIndex'));
    const cell = cells['slot' + slot];
    if (cell) setPrice(cell, childText(price, 'gsmRunnerPrice'), childText(price, 'gsmRunnerMoney'));
  }
}

function applyMarket(state, data) {
  const summary = state.markets.get(childText(data, 'gsmMarketId') || '');
  if (!summary) return;
  const status = childText(data, 'gsmMarketState');
  if (status !== undefined) {
    summary.status.textContent = status;
    summary.box.dataset.state = status;
  }
  const another = childText(data, 'gsmMarketOpenOnAnotherTab');
  if (another !== undefined) summary.another.hidden = another !== 'true';
  const inPlay = childText(data, 'gsmMarketInPlay');
  if (inPlay !== undefined) {
    summary.inPlay.textContent = t('inPlay_' + inPlay, inPlay === 'inplay' ? 'in play'
      : inPlay === 'goinginplay' ? 'going in play' : '');
    summary.box.dataset.inplay = inPlay;
  }
  for (const runner of data.children) {
    if (runner.tagName !== 'gsmRunner') continue;
    const found = summary.runners.get(childText(runner, 'gsmRunnerId') || '');
    if (found) applyRunner(found, runner);
  }
}

function applyStatus(state, root) {
  const text = (name) => childText(root, name);
  if (text('rpm') !== undefined) {
    state.rate.textContent = t('eventRate', 'Calls') + ' ' + text('rpm') + '/s';
    colour(state.rate, 'c-', shown(text('apiLights')));
  }
  if (text('countDownInd') !== undefined) {
    const pad = (v) => String(Number(v) || 0).padStart(2, '0');
    const clock = `${Number(text('hour')) || 0}:${pad(text('minute'))}:${pad(text('seconds'))}`;
    state.countdown.textContent = text('marketStarted') === 'true' ? t('eventStarted', 'Started')
      : (text('countDownInd') === 'true' ? '' : '-') + clock;
  }
  const active = text('uniqueId');
  if (active !== undefined) show($('windowNotice'), active !== '' && active !== pageWindowId());
}

// Each update is measured ("eventUpdate" in the page's performance entries).
function applyData(state, reply, picked, full) {
  return timed('eventUpdate', () => applyEventData(state, reply, picked, full));
}

function applyEventData(state, reply, picked, full) {
  const root = reply.doc.documentElement;
  applySession(reply);
  let described = false;
  const info = child(root, 'gsmEventInfo');
  if (info) {
    for (const market of info.children) if (market.tagName === 'gsmMarket') described = describe(state, market) || described;
  }
  const data = child(root, 'gsmEventData');
  if (data) {
    for (const market of data.children) if (market.tagName === 'gsmMarket') applyMarket(state, market);
    const ladder = child(data, 'gsmLadder');
    // A ladder asked for before another runner was picked is dropped.
    if (ladder && state.ladder.picked() === picked) state.ladder.apply(ladder, full);
  }
  // No status block: the ladder's market was passed over. Passed over
  // three polls running and not described again, it is closed:
  // its ladder goes, so that the poll's ladder market is the open one again,
  // whose reply carries the bets of every market. (Another window's event
  // screen may have it described or loaded again meanwhile.)
  const passedOver = picked && picked === state.ladder.picked()
    && picked.market !== state.open.market && !child(root, 'marketState')
    && !(info && Array.from(info.children).some((m) => childText(m, 'gsmMarketId') === picked.market));
  state.ladderMissed = passedOver ? (state.ladderMissed || 0) + 1 : 0;
  if (state.ladderMissed >= 3) {
    state.ladderMissed = 0;
    state.ladder.drop();
    for (const summary of state.markets.values())
      for (const runner of summary.runners.values()) runner.row.classList.remove('picked');
    described = true;
  }
  applyStatus(state, root);
  if (child(root, 'unmatched')) state.bets.apply(root);
  // A market described just now: the next reply writes all its figures.
  return described;
}

// The poll's parameters, every one the server takes.
function dataParams(state, picked, full) {
  const ladderMarket = picked ? picked.market : state.open.market;
  const [, line = '0', selection = '0'] = picked ? picked.runnerId.split('_') : [];
  return {
    Delta: full ? 'false' : 'true',
    LadderHedge: state.ladder.hedgeMode(),
    LadderMarketId: ladderMarket,
    LadderTopRow: String(state.ladder.topRow()),
    LadderRowCount: String(state.ladder.rowCount()),
    LadderExchangeId: state.exchange,
    LadderSelectionId: selection,
    LadderAsianLineId: line,
    MarketSummaryList: state.list.join(','),
    // The market on the event ladder when it is not the open one. The
    // server keeps it as the open market's second market only from a poll
    // whose ladder is on the open market, which then clears it (0).
    TurboMarket: ladderMarket !== state.open.market ? ladderMarket : '0',
    UniqueId: pageWindowId(),
  };
}

async function pollData(state) {
  const picked = state.ladder.picked();
  // A pick while this poll is under way asks for the next one in full; a
  // full poll that fails is asked for again.
  const full = state.full;
  state.full = false;
  let reply;
  try {
    reply = await request('/getEventMarketData', dataParams(state, picked, full));
  } catch (error) {
    state.full = state.full || full;
    throw error;
  }
  if (screen !== state || state.stopped) return;
  if (reply.errorCode !== 0) {
    state.full = state.full || full;
    state.message.textContent = reply.errorText;
    show(state.message, true);
    return;
  }
  show(state.message, false);
  if (applyData(state, reply, picked, full)) state.full = true;
  if (state.fresh) state.fresh.book();
}

// ---- closed markets -----------------------------------------------------------

function reportAddress(state) {
  return 'getClosedMarketStats?marketId=' + encodeURIComponent(state.open.market)
    + '&exchangeId=' + encodeURIComponent(state.exchange)
    + '&MarketSummaryList=' + encodeURIComponent(state.list.join(','));
}

function openReport(state) { window.open(reportAddress(state), '_blank', 'noopener'); }

async function pollClosed(state) {
  if (!state.list.length) return;
  const reply = await request('/isClosed', { Market: state.open.market, Exchange: state.exchange,
    MarketSummaryList: state.list.join(',') });
  if (screen !== state || state.stopped || reply.value('isClosed') !== 'true') return;
  state.report.hidden = false;
  for (const summary of state.markets.values()) summary.box.dataset.state = 'closed';
  stopPolls(state);
}

// ---- start and stop -----------------------------------------------------------

function stopPolls(state) {
  if (state.stopData) state.stopData();
  if (state.stopClosed) state.stopClosed();
  state.stopData = null;
  state.stopClosed = null;
}

async function load(state) {
  let reply;
  try {
    reply = await request('/getEventMarketInfo', { MarketId: state.open.market, ExchangeId: state.exchange,
      Width: String(window.innerWidth), Height: String(window.innerHeight) });
  } catch (error) {
    if (screen === state) {
      state.message.textContent = error.message;
      show(state.message, true);
    }
    return;
  }
  if (screen !== state || state.stopped) return;
  if (reply.errorCode !== 0 || !reply.has('gsmEventInfo')) {
    state.message.textContent = reply.errorText || t('eventNoEvent', 'The event could not be read.');
    show(state.message, true);
    return;
  }
  const message = state.message;
  build(state, reply);
  $('eventView').prepend(message);
  // Built from this reply: nothing older is shown.
  forgetFreshness($('eventView'));
  state.fresh = trackFreshness($('eventView'));
  state.stopData = poll(() => pollData(state), POLL_MS);
  state.stopClosed = poll(() => pollClosed(state), CLOSED_MS);
}

function start(open) {
  const state = { open, exchange: open.exchange, markets: new Map(), list: [], columns: [], full: true,
    stopped: false, stopData: null, stopClosed: null };
  state.message = el('p', '', { class: 'message eventMessage' });
  state.message.hidden = true;
  $('eventView').replaceChildren(state.message);
  screen = state;
  shownOpen = open;
  load(state);
  return () => {
    state.stopped = true;
    stopPolls(state);
    if (state.fresh) state.fresh.stop();
    if (screen === state) screen = null;
    // The open market's close stops every view; its report also lists the
    // event's other markets that have closed.
    setTimeout(() => {
      if (state.report && !$('closedBox').hidden && !$('eventView').hidden) state.report.hidden = false;
    }, 0);
  };
}

export function wireEvent() {
  // Shown on a market stopped as closed: another market's event goes (the
  // market screen's closed box offers the report); this market's stays.
  addView('event', { element: $('eventView'), token: 'eventView', label: 'Event', start,
    closed: (open) => { if (shownOpen !== open) $('eventView').replaceChildren(); } });
}
