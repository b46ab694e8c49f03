// The ladder screen of a market: the runner list, six ladder slots and the
// status block, all from one poll of "/getLadderPrices" (full first, then
// delta, each request sent as soon as the last reply is in: the server
// itself waits for fresh prices). Slots are the server's: "/addLadder" and
// "/dropLadder" put a runner on one or take it off.
import { $, el, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { userName, applySession, mode } from './session.js';
import { addView } from './views.js';
import { betsChanged, onRefusals } from './bets.js';
import { pageWindowId } from './market.js';
import { onStakesChanged, selectedStake, setLabel, stakeSets, switchText } from './stake_settings.js';
import { Ladder } from './ladder_render.js';
import { ladderActions } from './ladder_actions.js';
import { timed } from './timing.js';
import { trackFreshness, forgetFreshness, staleRefusal, unfollowedRefusal } from './freshness.js';

export const SLOTS = 6;
const RETRY_MS = 1000;          // after goAway, an error or no reply
const STALL_MS = 20000;         // a poll not answered by then is given up
const ROW_PX = 19;              // height of one ladder row before one is drawn (css/ladders.css)
const HEAD_PX = 170;            // a ladder's header and bets under it before one is drawn
const BOTTOM_PX = 8;            // room left under the ladders
const CLOSED = 'closed';        // the server's state text of a closed market
const SUSPENDED = 'suspended';  // and of a suspended one

let screen = null;              // the built page parts, made once

let running = null;             // the poll of the open market

// Slot changes run one after another: the server's "/dropLadder" empties
// whatever stands on the slot, so a drop still on its way would take off a
// runner another change has just put there.
let slotWork = Promise.resolve();

// Raised as each slot request ends: a poll reply asked for before then may
// have been built before the change and show the slots as they were.
let slotChanges = 0;

function inTurn(job) {
  // A change asked for on one market is never made on the next one opened.
  const open = running && running.open;
  const done = slotWork.then(() => (running && running.open === open ? job() : false));
  // A change the server never answers holds the rest up for a poll's
  // deadline at most.
  slotWork = withDeadline(done, STALL_MS).catch(() => {});
  return done;
}

// ---- the switches of the stake settings ----------------------------------

// "H" hedge figures, "P" position figures, anything else none.
export function ladderHedge() {
  const value = switchText('ladderUnmatchedColumn');
  return value === 'H' || value === 'P' ? value : 'N';
}

export function ladderOptions() {
  const ticks = Number.parseInt(switchText('rightTicks'), 10);
  return {
    reversed: switchText('ladderReversed') === 'true',
    autoCentre: switchText('ladderAutoCentre') !== 'false',
    scrollStep: Number.isFinite(ticks) && ticks > 0 ? Math.min(ticks, 100) : 1,
  };
}

// ---- the page ---------------------------------------------------------------

function buildScreen() {
  const root = $('ladderView');
  const bar = el('div', '', { class: 'ladderBar' });
  const stake = el('span', '', { class: 'ladderStake' });
  const status = el('div', '', { class: 'ladderStatus' });
  const item = (cls, token, label) => {
    const box = el('span', '', { class: 'statusItem ' + cls });
    const value = el('span', '', { class: 'value' });
    box.append(el('span', t(token, label), { class: 'label', 'data-token': token }), ' ', value);
    status.append(box);
    return value;
  };
  const parts = {
    state: item('state', 'ladderState', 'State'),
    countdown: item('countdown', 'ladderCountdown', 'Start'),
    inPlay: item('inPlay', 'ladderInPlay', 'In play'),
    matched: item('matched', 'ladderMarketMatched', 'Matched'),
    rate: item('rate', 'ladderRate', 'Requests'),
  };
  parts.light = el('span', '', { class: 'apiLight', title: t('ladderApiLight', 'Exchange call pacing') });
  status.append(parts.light);
  const notice = el('p', '', { class: 'ladderNotice', hidden: '' });
  bar.append(stake, status);

  const runnersTable = el('table', '', { class: 'ladderRunners' });
  const head = el('tr');
  for (const [token, label] of [['ladderSlot', 'Ladder'], ['runner', 'Runner'], ['lastTraded', 'Last traded'],
    ['ladderWinPercent', 'Chance'], ['back', 'Back'], ['lay', 'Lay']]) {
    head.append(el('th', t(token, label), { 'data-token': token }));
  }
  const thead = el('thead');
  thead.append(head);
  const runnersBody = el('tbody');
  runnersTable.append(thead, runnersBody);

  const slotsBox = el('div', '', { class: 'ladderSlots' });
  const slots = [];
  for (let k = 0; k < SLOTS; ++k) {
    const box = el('div', '', { class: 'ladderSlot', 'data-slot': String(k + 1) });
    const empty = el('p', t('ladderEmpty', 'Ladder') + ' ' + (k + 1), { class: 'slotEmpty' });
    box.append(empty);
    slotsBox.append(box);
    slots.push({ box, empty, runnerId: '', ladder: null });
  }
  const main = el('div', '', { class: 'ladderMain' });
  const side = el('div', '', { class: 'ladderSide' });
  side.append(runnersTable);
  main.append(side, slotsBox);
  root.append(bar, notice, main);
  screen = { root, stake, parts, notice, runnersBody, slotsBox, side, slots, runners: new Map() };
  drawStake();
  // The window's size, or the height above the ladders (the tools drawer
  // opening or closing), changes how many rows fit.
  const later = () => {
    clearTimeout(screen.resizeTimer);
    screen.resizeTimer = setTimeout(applyRowCount, 100);
  };
  window.addEventListener('resize', later);
  new ResizeObserver(later).observe($('toolsDrawer'));
}

// The selected set, amount and mode, shown at all times: a click places at once.
function drawStake() {
  if (!screen) return;
  const { index, amount } = selectedStake();
  const set = stakeSets()[index];
  const training = mode() === 'training';
  screen.stake.replaceChildren(
    el('span', training ? t('modeTraining', 'Training') : t('modeTrading', 'Trading'),
      { class: 'ladderMode ' + (training ? 'training' : 'trading') }), ' ',
    el('span', set ? setLabel(set.name) : '', { class: 'ladderSetName' }), ' ',
    el('span', amount, { class: 'ladderAmount' }));
}

function showNotice(text) {
  screen.notice.textContent = text;
  show(screen.notice, !!text);
}

// Rows that fit between the ladders' top and the window's bottom (the
// server's "LadderRowCount"); a drawn ladder tells how tall its rows and
// its other parts are.
function rowCount() {
  const top = screen.slotsBox.getBoundingClientRect().top + window.scrollY;
  const drawn = screen.slots.find((slot) => slot.ladder);
  const ladder = drawn ? drawn.ladder : null;
  const shown = ladder ? ladder.cells.filter((line) => !line.tr.hidden) : [];
  // The pitch from one row's top to the last's: the table's height over its
  // rows also holds its outer border, more of it per row the fewer rows,
  // and a count worked out from it changed again at the next measure.
  const span = shown.length > 1
    ? shown[shown.length - 1].tr.getBoundingClientRect().top - shown[0].tr.getBoundingClientRect().top : 0;
  const rowPx = span > 0 ? span / (shown.length - 1) : ROW_PX;
  const chrome = ladder ? ladder.element.offsetHeight - ladder.table.offsetHeight : HEAD_PX;
  const room = window.innerHeight - Math.max(0, top) - chrome - BOTTOM_PX;
  return Math.min(Math.max(Math.floor(room / rowPx) - 1, 8), 60);
}

// The runner list ends inside the window and scrolls itself.
function fitRunnerList() {
  const top = screen.side.getBoundingClientRect().top + window.scrollY;
  const room = Math.max(window.innerHeight - Math.max(0, top) - BOTTOM_PX, 8 * ROW_PX);
  screen.side.style.maxHeight = room + 'px';
}

function applyRowCount() {
  if (!screen || screen.root.hidden) return;
  fitRunnerList();
  const rows = rowCount();
  if (rows === screen.rows) return;
  for (const slot of screen.slots) if (slot.ladder) slot.ladder.setOptions({ rows });
  screen.rows = rows;
}

function applySwitches() {
  if (!screen) return;
  const options = ladderOptions();
  for (const slot of screen.slots) if (slot.ladder) slot.ladder.setOptions(options);
}

// ---- slots ------------------------------------------------------------------

function slotLadder(k) {
  const slot = screen.slots[k];
  if (slot.ladder) return slot.ladder;
  const drop = el('button', '\u00D7', { type: 'button', class: 'dropLadder',
    title: t('ladderDrop', 'Take the runner off this ladder'), 'aria-label': t('ladderDrop', 'Take the runner off this ladder') });
  drop.addEventListener('click', () => inTurn(() => dropSlot(k)));
  const open = running.open;
  let ladder = null;
  const actions = ladderActions({
    exchange: open.exchange, market: open.market,
    runner: () => slot.runnerId,
    message: (text, holds) => { if (ladder) ladder.message(text, holds); },
    changed: () => betsChanged(),
    stale: () => (laddersClosed() ? t('marketClosed', 'This market has closed.')
      : running && running.stopped ? unfollowedRefusal()
        : running && running.fresh && running.fresh.stale() ? staleRefusal(running.fresh) : null),
  });
  ladder = new Ladder(slot.box, { rows: screen.rows || rowCount(), ...ladderOptions(), tools: [drop],
    actions: { ...actions, topRowChanged: () => {} } });
  ladder.element.dataset.slot = String(k + 1);
  slot.ladder = ladder;
  show(slot.empty, false);
  return ladder;
}

function clearSlot(k) {
  const slot = screen.slots[k];
  if (slot.ladder) slot.ladder.destroy();
  slot.ladder = null;
  slot.runnerId = '';
  show(slot.empty, true);
  drawSlotMarks();
}

// Returns whether the slot changed.
function setSlot(k, runnerId) {
  const slot = screen.slots[k];
  if (slot.runnerId === runnerId && slot.ladder) return false;
  if (slot.ladder) slot.ladder.reset();
  slot.runnerId = runnerId;
  slotLadder(k);
  drawSlotMarks();
  return true;
}

// Each resolves to whether the server took it; the runner list shows the
// slots as they are afterwards either way.
async function addSlot(k, runnerId) {
  const open = running && running.open;
  if (!open) return false;
  try {
    const reply = await request('/addLadder', { Exchange: open.exchange, Market: open.market,
      Runner: runnerId, Ladder: String(k + 1) });
    if (!running || running.open !== open || laddersClosed()) return false;
    if (reply.errorCode !== 0) {
      showNotice(reply.errorText);
      return false;
    }
    showNotice('');
    setSlot(k, runnerId);
    // The slot's header is sent only where it changed: a silk equal to the
    // last runner's would never come. The next reply is a full one.
    running.full = true;
    return true;
  } catch (error) {
    showNotice(error.message);
    return false;
  } finally {
    slotChanges += 1;
    if (running && running.open === open) drawSlotMarks();
  }
}

async function dropSlot(k) {
  const open = running && running.open;
  if (!open) return false;
  try {
    const reply = await request('/dropLadder', { Exchange: open.exchange, Market: open.market,
      Runner: screen.slots[k].runnerId, Ladder: String(k + 1) });
    if (!running || running.open !== open || laddersClosed()) return false;
    // -3: the server holds no runner there any more: the slot is free anyway.
    if (reply.errorCode !== 0 && reply.errorCode !== -3) {
      showNotice(reply.errorText);
      return false;
    }
    showNotice('');
    clearSlot(k);
    return true;
  } catch (error) {
    showNotice(error.message);
    return false;
  } finally {
    slotChanges += 1;
    if (running && running.open === open) drawSlotMarks();
  }
}

function firstFreeSlot() { return screen.slots.findIndex((slot) => !slot.runnerId); }

// ---- the runner list ------------------------------------------------------

function runnerRow(id) {
  let runner = screen.runners.get(id);
  if (runner) return runner;
  const tr = el('tr', '', { 'data-runner': id });
  const select = el('select', '', { class: 'slotChoice', 'aria-label': t('ladderSlot', 'Ladder') });
  select.append(el('option', '\u2013', { value: '0' }));
  for (let k = 1; k <= SLOTS; ++k) select.append(el('option', String(k), { value: String(k) }));
  // "-" takes the runner off; a number puts it on that ladder (off the one
  // it stood on: taken off first, so the server's on-ladder mark ends set).
  select.addEventListener('change', () => {
    const wanted = Number(select.value) - 1;
    inTurn(async () => {
      const at = screen.slots.findIndex((slot) => slot.runnerId === id);
      if (wanted === at) return;
      if (at >= 0 && !(await dropSlot(at))) return;
      if (wanted >= 0) await addSlot(wanted, id);
    });
  });
  const name = el('button', '', { type: 'button', class: 'runnerName',
    'aria-description': t('ladderAddTitle', 'Put this runner on the first free ladder') });
  name.addEventListener('click', () => inTurn(async () => {
    if (screen.slots.some((slot) => slot.runnerId === id)) return;
    const k = firstFreeSlot();
    if (k < 0) showNotice(t('ladderAllUsed', 'All six ladders are in use: take a runner off one first.'));
    else await addSlot(k, id);
  }));
  const cells = { slot: el('td'), name: el('td'), ltp: el('td', '', { class: 'ltp' }),
    win: el('td', '', { class: 'win' }), back: el('td', '', { class: 'back' }), lay: el('td', '', { class: 'lay' }) };
  cells.slot.append(select);
  cells.name.append(name);
  tr.append(cells.slot, cells.name, cells.ltp, cells.win, cells.back, cells.lay);
  screen.runnersBody.append(tr);
  runner = { id, tr, select, name, cells };
  screen.runners.set(id, runner);
  return runner;
}

function priceOrBlank(text) { return Number(text) > 0 && Number(text) < 1001 ? text : ''; }

function readRunners(node, full) {
  for (const item of node.children) {
    if (item.tagName !== 'runner') continue;
    let id = '';
    for (const c of item.children) if (c.tagName === 'runnerId') id = c.textContent;
    if (!id) continue;
    const runner = runnerRow(id);
    for (const c of item.children) {
      const text = c.textContent.trim();
      switch (c.tagName) {
        case 'runnerName':
          // Cut short with an ellipsis in the list: whole in its title.
          runner.name.textContent = text;
          runner.name.title = text;
          break;
        case 'ltp': runner.cells.ltp.textContent = priceOrBlank(text); break;
        case 'winPercent': runner.cells.win.textContent = text; break;
        case 'ltpColor': runner.cells.ltp.dataset.colour = text; break;
        case 'backPrice': runner.cells.back.textContent = priceOrBlank(text); break;
        case 'layPrice': runner.cells.lay.textContent = priceOrBlank(text); break;
        case 'runnerWithdrawn': runner.tr.classList.toggle('withdrawn', text === 'true'); break;
        case 'onLadder':
          runner.onLadder = text === '1';
          // Taken off by another window: forget its ladders here and ask for
          // everything again (the server keeps what it still shows).
          if (!runner.onLadder && screen.slots.some((slot) => slot.runnerId === id)) {
            screen.slots.forEach((slot, k) => { if (slot.runnerId === id) clearSlot(k); });
            running.full = true;
          }
          break;
        case 'ladderIndex': {
          const k = Number(text) - 1;
          if (k >= 0 && k < SLOTS && !screen.slots[k].runnerId && setSlot(k, id) && !full) running.full = true;
          break;
        }
        default: break;
      }
    }
  }
}

// Each runner row shows the first slot its runner stands on.
function drawSlotMarks() {
  for (const [id, runner] of screen.runners) {
    const k = screen.slots.findIndex((slot) => slot.runnerId === id);
    runner.select.value = String(k + 1);
    runner.tr.classList.toggle('onLadder', k >= 0);
    runner.tr.dataset.slot = k >= 0 ? String(k + 1) : '';
  }
}

// ---- the exchange's refusals ---------------------------------------------------

// A bet queued from a ladder may be refused by the exchange later (the
// market suspended at the off, say): the bets poll lists the refusal, and it
// shows in the ladder of its runner, where the click was, for as long as the
// list holds it. The refusals listed when a market's bets start are old.
let refusalsListed = null;   // key -> how many the last bets reply listed

const refusalKey = (refusal) => [refusal.runnerId, refusal.betId, refusal.text].join('\n');
const selection = (runnerId) => String(runnerId).split('-')[0];

function ladderRefusals(refusals) {
  const before = refusalsListed;
  if (!refusals) {
    refusalsListed = null;
    return;
  }
  const listed = new Map();
  const fresh = [];
  for (const refusal of refusals) {
    const key = refusalKey(refusal);
    const count = (listed.get(key) || 0) + 1;
    listed.set(key, count);
    if (before && count > (before.get(key) || 0)) fresh.push({ refusal, key });
  }
  refusalsListed = listed;
  if (!screen || !running || running.stopped) return;
  for (const { refusal, key } of fresh) {
    for (const slot of screen.slots) {
      if (!slot.ladder || selection(slot.runnerId) !== selection(refusal.runnerId)) continue;
      slot.ladder.message(refusal.text, () => !!refusalsListed && refusalsListed.has(key));
    }
  }
  for (const slot of screen.slots) if (slot.ladder) slot.ladder.checkMessage();
}

// ---- the poll -----------------------------------------------------------------

function countdown(reply) {
  const pad = (n) => String(n).padStart(2, '0');
  const hour = Number(reply.value('hour')) || 0;
  const text = (hour ? hour + ':' : '') + pad(Number(reply.value('minute')) || 0) + ':'
    + pad(Number(reply.value('seconds')) || 0);
  return (reply.value('countDownInd') === 'true' ? '' : '+') + text;
}

function applyStatus(reply) {
  const p = screen.parts;
  if (reply.has('marketState')) {
    const state = reply.value('marketState');
    p.state.textContent = state;
    // The title follows the prices on show.
    $('marketState').textContent = state;
    screen.suspended = state.trim().toLowerCase() === SUSPENDED;
    if (reply.has('minute')) p.countdown.textContent = countdown(reply);
  }
  // "inPlay" is the market's turn-in-play flag; "marketStarted" whether the
  // book has it in play now.
  if (reply.has('inPlay')) screen.turnsInPlay = reply.value('inPlay') === 'true';
  if (reply.has('marketStarted')) screen.started = reply.value('marketStarted') === 'true';
  p.inPlay.textContent = screen.started ? t('ladderYes', 'yes')
    : screen.turnsInPlay ? t('ladderGoingInPlay', 'going in play') : t('ladderNo', 'no');
  if (reply.has('totalAmountMatched')) p.matched.textContent = reply.value('totalAmountMatched').trim();
  if (reply.has('rpm')) p.rate.textContent = reply.value('rpm') + '/min';
  if (reply.has('apiLights')) p.light.dataset.light = reply.value('apiLights');
}

// One reply into the page; each is measured ("ladderUpdate" in the page's
// performance entries).
// Only full replies carry loginStatus (the server answers a delta request
// in full after a refused full one).
function applyReply(reply, asked) {
  timed('ladderUpdate', () => applyLadderReply(reply, asked));
}

function applyLadderReply(reply, asked) {
  const full = asked || reply.has('loginStatus');
  applySession(reply);
  drawStake();
  const active = reply.value('uniqueId');
  show($('windowNotice'), active !== '' && active !== pageWindowId());
  const root = reply.doc.documentElement;
  for (const node of root.children) {
    if (node.tagName === 'runners') readRunners(node, full);
    else if (node.tagName === 'ladders') {
      for (const ladderNode of node.children) {
        if (ladderNode.tagName !== 'ladder') continue;
        let k = -1;
        let runnerId = '';
        for (const c of ladderNode.children) {
          if (c.tagName === 'ladderIndex') k = Number(c.textContent) - 1;
          else if (c.tagName === 'runnerId') runnerId = c.textContent;
        }
        if (!(k >= 0 && k < SLOTS) || !runnerId) continue;
        // Another window put a runner there: its header comes whole only in
        // a full reply.
        if (setSlot(k, runnerId) && !full) running.full = true;
        screen.slots[k].ladder.update(ladderNode, { full });
      }
    }
  }
  applyStatus(reply);
  drawLadderStates();
  drawSlotMarks();
  // A first ladder drawn tells the real height of its other parts.
  applyRowCount();
}

function pollParams(state, full) {
  const params = {
    Username: userName(), Market: state.open.market, Exchange: state.open.exchange,
    Delta: full ? 'false' : 'true', LadderRowCount: String(screen.rows || rowCount()),
    LadderHedge: ladderHedge(),
  };
  for (let k = 0; k < SLOTS; ++k) {
    const ladder = screen.slots[k].ladder;
    params['L' + (k + 1) + 'TopRow'] = String(ladder ? ladder.topRow() : 1000);
  }
  params.UniqueId = pageWindowId();
  return params;
}

// The promise's outcome, or a rejection once `ms` have passed.
function withDeadline(promise, ms) {
  let timer = null;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('no reply')), ms);
  });
  return Promise.race([promise.finally(() => clearTimeout(timer)), late]);
}

const GO_AWAY = ['ladderGoAway', 'Another window is polling this market; trying again.'];

// One request and its reply; resolves to the pause before the next. A reply
// that never arrived may have been built (the server's delta state moved
// on), so the one after any failure is full.
async function pollOnce(state) {
  const full = state.full;
  state.full = false;
  const changes = slotChanges;
  let reply;
  try {
    // A poll the server never answers would stop the screen: after a while
    // its reply, should it still come, is left unread.
    reply = await withDeadline(request('/getLadderPrices', pollParams(state, full)), STALL_MS);
  } catch (error) {
    state.full = true;
    return RETRY_MS;
  }
  if (state.stopped) return 0;
  // Left unread (its slots may be older than the page's); the server's
  // delta state moved on with it, so the next is full.
  if (slotChanges !== changes) {
    state.full = true;
    return 0;
  }
  if (reply.value('goAway') === '1') {
    // Another window polls this market: try again, in full, in a while.
    showNotice(t(...GO_AWAY));
    state.full = true;
    return RETRY_MS;
  }
  if (reply.errorCode !== 0) {
    showNotice(reply.errorText);
    state.full = true;
    return RETRY_MS;
  }
  if (screen.notice.textContent === t(...GO_AWAY)) showNotice('');
  applyReply(reply, full);
  state.fresh.book();
  // Fresh prices: a refusal for stale ones goes.
  for (const slot of screen.slots) if (slot.ladder) slot.ladder.checkMessage();
  if (reply.value('marketState').toLowerCase() === CLOSED) showClosed(state);
  return 0;
}

// While the market is suspended every ladder says so where its messages go.
function drawLadderStates() {
  const text = screen.suspended && !laddersClosed()
    ? t('ladderSuspended', 'Market suspended: nothing is matched until it opens again.') : '';
  for (const slot of screen.slots) {
    if (!slot.ladder) continue;
    slot.ladder.setStateText(text);
    slot.ladder.checkMessage();
  }
}

// Whether the ladders' market is known closed: by their own poll, or by
// the market screen (a grid reply, "/isClosed") while they were not polling.
function laddersClosed() {
  return !!running && (running.closed || !!running.open.closed);
}

// The market closed: the poll ends, the status and notice say so, and the
// ladders refuse bets (their stale() asks laddersClosed()).
function showClosed(state) {
  state.stopped = true;
  state.closed = true;
  screen.parts.state.textContent = CLOSED;
  showNotice(t('marketClosed', 'This market has closed.'));
}

function startLadders(open) {
  if (!screen) buildScreen();
  // Another market: its own runners and slots.
  if (!running || running.open !== open) {
    screen.runnersBody.replaceChildren();
    screen.runners.clear();
    for (let k = 0; k < SLOTS; ++k) clearSlot(k);
    forgetFreshness(screen.slotsBox);
    // The last market's figures would stand until this one's first reply
    // (a closed market's replies carry no countdown at all).
    for (const part of ['state', 'countdown', 'inPlay', 'matched', 'rate']) screen.parts[part].textContent = '';
    delete screen.parts.light.dataset.light;
  }
  showNotice('');
  screen.started = false;
  screen.turnsInPlay = false;
  screen.suspended = false;
  const state = { open, full: true, stopped: false, timer: null, fresh: trackFreshness(screen.slotsBox) };
  running = state;
  // The window may have changed size while another view showed.
  screen.rows = undefined;
  applyRowCount();
  // Known closed already (a grid reply said so): no poll, the ladders say so.
  if (open.closed) showClosed(state);
  const loop = async () => {
    state.timer = null;
    if (state.stopped) return;
    let wait = RETRY_MS;
    try {
      wait = await pollOnce(state);
    } catch (error) {
      // A reply the page could not take: start again from a full one.
      state.full = true;
    }
    if (state.stopped) return;
    state.timer = setTimeout(loop, wait);
  };
  loop();
  return () => {
    state.stopped = true;
    clearTimeout(state.timer);
    state.fresh.stop();
    // The market screen stops every poll once "/isClosed" says the market
    // closed, maybe before this poll read a closed reply (a slow one is
    // left unread): the ladders must not go on showing it open.
    if (open.closed) showClosed(state);
  };
}

export function wireLadders() {
  addView('ladder', { element: $('ladderView'), token: 'ladderView', label: 'Ladders', start: startLadders,
    // Shown on a market stopped as closed: its ladders, whichever market
    // they last showed, start and stop at once (a closed start shows closed).
    closed: (open) => startLadders(open)() });
  onStakesChanged((kind) => {
    drawStake();
    if (kind === 'loaded') applySwitches();
  });
  onRefusals(ladderRefusals);
}
