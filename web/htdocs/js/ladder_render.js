// One price ladder drawn from the server's ladder element (<ladder> of the
// ladder poll, <gsmLadder> of the event poll): the header figures, a window
// of rows of the 350-price ladder and the runner's bets. The server sends
// a row only when it changed since it last sent it, so every row it ever
// sent is kept here (per ladder index) and the window is drawn from that.
//
// Clicks go to the callbacks given in `actions`; this module sends nothing
// itself (see ladder_actions.js for the requests). Server texts reach the
// page only as text.
import { el } from './dom.js';
import { t } from './texts.js';
import { PRICES, nearestIndex, ladderPriceText } from './ladder.js';
import { silkAllowed } from './runner_card.js';
import { timed } from './timing.js';

export const LADDER_SIZE = PRICES.length;  // 350: index 0 is 1000, 349 is 1.01
export const SERVER_CENTRES = 1000;        // top-row value that lets the server place the window
export const GREEN_UP_WAIT_MS = 3000;      // a green-up bet still waiting then is told of

// The price at a ladder index, and the other way round.
export function oddsAt(index) { return PRICES[LADDER_SIZE - 1 - index]; }
export function ladderIndexOf(price) { return LADDER_SIZE - 1 - nearestIndex(price); }

// The columns from left to right; `reversed` turns the rows, not the columns.
const COLUMNS = ['backStop', 'backOwn', 'backMoney', 'odds', 'layMoney', 'layOwn', 'layStop', 'volume'];

function emptyRow() {
  return { backOwn: '', backOwnWaiting: false, backPL: '', layOwn: '', layOwnWaiting: false, layPL: '',
    backStop: '', layStop: '', backMoney: '', layMoney: '', volume: '', graph: 0 };
}

// A stop-loss amount of nothing comes as "0.00".
function stopText(text) { return Number(text) === 0 && text !== 'H' ? '' : text; }

function clampInt(value, low, high) { return Math.min(Math.max(Math.trunc(value), low), high); }

export class Ladder {
  // options: rows (the window holds rows + 1 prices), reversed (low prices
  // at the top), autoCentre (follow the last traded price), scrollStep
  // (rows a wheel step moves), actions: { back(price), lay(price),
  // cancelPrice(side, price), movePrice(side, from, to), stopLoss(side,
  // price), greenUp(), cancelAll(), topRowChanged(top) } (each optional),
  // tools: elements put into the header's tool bar (a drop button...).
  constructor(container, options = {}) {
    this.options = { rows: 20, reversed: false, autoCentre: true, scrollStep: 1, actions: {}, ...options };
    this.rows = new Map();      // ladder index -> row as last sent
    this.top = null;            // first index of the window; null until the server placed it
    this.ltpIndex = -1;
    this.ltpAmount = null;      // { index, side, text } traded at the last price
    this.runnerId = '';
    this.drag = null;
    this.pointerOn = false;     // the pointer is over the rows
    this.centreHeld = false;    // a recentre waits for the pointer to leave
    this.said = null;           // the message shown: { text, holds }
    this.stateText = '';        // shown when no message is
    this.notice = '';           // the server's notice of the runner's newest bet not placed
    this.build(container);
  }

  // ---- the page elements ---------------------------------------------------

  build(container) {
    const root = el('div', '', { class: 'ladder' });
    const head = el('div', '', { class: 'ladderHead' });
    this.silk = el('img', '', { class: 'silk', alt: '', hidden: '' });
    this.silk.addEventListener('error', () => { this.silk.hidden = true; });
    this.silk.addEventListener('load', () => { this.silk.hidden = false; });
    this.nameEl = el('span', '', { class: 'ladderName' });
    this.jockeyEl = el('span', '', { class: 'ladderJockey' });
    const title = el('div', '', { class: 'ladderTitle' });
    title.append(this.silk, this.nameEl, this.jockeyEl);

    const figure = (cls, token, label) => {
      const box = el('span', '', { class: 'figure ' + cls, title: t(token, label) });
      const value = el('span', '', { class: 'value' });
      box.append(value);
      return { box, value };
    };
    this.fig = {
      ltp: figure('ltp', 'ladderLtp', 'Last traded price'),
      win: figure('winPercent', 'ladderWinPercent', 'Chance the last traded price implies'),
      position: figure('position', 'ladderPosition', 'Profit or loss if it wins'),
      matched: figure('matched', 'ladderMatched', 'Matched on the runner'),
      net: figure('net', 'ladderNet', 'Back stakes less lay stakes'),
    };
    const figures = el('div', '', { class: 'ladderFigures' });
    for (const f of Object.values(this.fig)) figures.append(f.box);

    // Weight of money: the back and lay shares of the best ten offers.
    this.wom = el('div', '', { class: 'wom', title: t('ladderWeight', 'Weight of money') });
    this.womBack = el('span', '', { class: 'womBack' });
    this.womLay = el('span', '', { class: 'womLay' });
    this.wom.append(this.womBack, this.womLay);

    // Two rows of fixed cells (css/ladders.css): no button moves or
    // changes width whatever a figure says, so a click lands where aimed.
    // The hedge figure stands in a cell of its own beside its button.
    const tools = el('div', '', { class: 'ladderTools' });
    const toolsTop = el('div', '', { class: 'ladderToolsTop' });
    const toolsBottom = el('div', '', { class: 'ladderToolsBottom' });
    this.greenUp = el('button', t('ladderGreenUp', 'Green up'), { type: 'button', class: 'greenUp',
      title: t('ladderGreenUpTitle', 'Green up: hedge this runner at the last traded price') });
    this.hedgeEl = el('span', '', { class: 'hedge', title: t('ladderHedgeTitle', 'What a green-up would lock in') });
    // A hedge takes a while to stand: a second click meanwhile would hedge
    // the same position again, so the button waits for the first reply.
    // The second click of a double click (detail 2) may come after a quick
    // reply, before the hedge shows in the position: it is no new request.
    this.greenUp.addEventListener('click', async (event) => {
      if (this.greenUp.disabled || event.detail > 1) return;
      this.greenUp.disabled = true;
      const waitingBefore = this.unmatchedList.children.length;
      let placed = false;
      try {
        placed = await this.act('greenUp');
      } finally {
        this.greenUp.disabled = false;
      }
      if (placed === true) this.watchGreenUp(waitingBefore);
    });
    const cancelAll = el('button', t('ladderCancelAll', 'Cancel all'), { type: 'button', class: 'cancelRunner' });
    cancelAll.addEventListener('click', () => this.act('cancelAll'));
    const centre = el('button', t('ladderCentre', 'Centre'), { type: 'button', class: 'centre' });
    centre.addEventListener('click', () => this.centre());
    const up = el('button', '\u25B2', { type: 'button', class: 'scrollUp', 'aria-label': t('ladderUp', 'Up') });
    up.addEventListener('click', () => this.scroll(-1));
    const down = el('button', '\u25BC', { type: 'button', class: 'scrollDown', 'aria-label': t('ladderDown', 'Down') });
    down.addEventListener('click', () => this.scroll(1));
    toolsTop.append(this.greenUp, this.hedgeEl, cancelAll);
    toolsBottom.append(centre, up, down, ...(this.options.tools || []));
    tools.append(toolsTop, toolsBottom);

    head.append(title, figures, this.wom, tools);

    this.table = el('table', '', { class: 'ladderRows' });
    this.body = el('tbody');
    this.table.append(this.body);
    this.table.addEventListener('click', (event) => this.clicked(event));
    // While the pointer rests on the rows they do not move under it: a
    // recentre waits until it leaves.
    this.table.addEventListener('pointerenter', () => { this.pointerOn = true; });
    this.table.addEventListener('pointerleave', () => {
      this.pointerOn = false;
      if (this.centreHeld) this.followLtp();
    });
    this.table.addEventListener('pointerdown', (event) => this.dragStart(event));
    this.table.addEventListener('pointerup', (event) => this.dragEnd(event));
    this.table.addEventListener('wheel', (event) => {
      event.preventDefault();
      this.scroll(event.deltaY > 0 ? 1 : -1);
    }, { passive: false });
    this.endDrag = () => this.dragCancel();
    document.addEventListener('pointerup', this.endDrag);

    this.messageEl = el('p', '', { class: 'ladderMessage', hidden: '' });
    const foot = el('div', '', { class: 'ladderBets' });
    this.totalsEl = el('div', '', { class: 'ladderTotals' });
    this.totalBack = el('span', '', { class: 'totalBack', title: t('ladderWaitingBack', 'Waiting to back') });
    this.totalLay = el('span', '', { class: 'totalLay', title: t('ladderWaitingLay', 'Waiting to lay') });
    this.totalsEl.append(this.totalBack, this.totalLay);
    this.unmatchedList = el('ul', '', { class: 'ladderUnmatched' });
    this.matchedList = el('ul', '', { class: 'ladderMatched' });
    foot.append(this.totalsEl, this.unmatchedList, this.matchedList);

    root.append(head, this.messageEl, this.table, foot);
    this.element = root;
    this.cells = [];   // per window position: { tr, cells: {column: td} }
    this.drawRows();
    container.append(root);
  }

  // The rows + 1 row elements of the window, made again when the count changes.
  drawRows() {
    this.body.replaceChildren();
    this.cells = [];
    for (let position = 0; position <= this.options.rows; ++position) {
      const tr = el('tr');
      const cells = {};
      for (const column of COLUMNS) {
        const td = el('td', '', { class: column });
        if (column === 'volume') {
          td.append(el('span', '', { class: 'bar' }), el('span', '', { class: 'amount' }));
        }
        cells[column] = td;
        tr.append(td);
      }
      this.body.append(tr);
      this.cells.push({ tr, cells, shown: null });
    }
    this.render();
  }

  // A green-up whose bet has not matched a while later says so: the
  // position is not closed yet.
  watchGreenUp(waitingBefore) {
    clearTimeout(this.greenUpTimer);
    this.greenUpTimer = setTimeout(() => {
      const waiting = () => this.unmatchedList.children.length > waitingBefore;
      if (waiting()) {
        this.message(t('ladderGreenUpWaiting', 'The green-up bet is waiting to be matched: the position is still open.'),
          waiting);
      }
    }, GREEN_UP_WAIT_MS);
  }

  destroy() {
    clearTimeout(this.greenUpTimer);
    document.removeEventListener('pointerup', this.endDrag);
    this.element.remove();
  }

  // ---- options and the window ----------------------------------------------

  setOptions(changes) {
    const rowsBefore = this.options.rows;
    Object.assign(this.options, changes);
    this.options.rows = clampInt(this.options.rows || 20, 2, LADDER_SIZE - 1);
    if (this.options.rows !== rowsBefore) {
      if (this.top !== null) this.top = this.clampTop(this.top);
      this.drawRows();
    } else {
      this.render();
    }
  }

  // The top row to ask the server for: the server's own choice until the
  // first reply has placed the window.
  topRow() { return this.top === null ? SERVER_CENTRES : this.top; }

  clampTop(top) { return clampInt(top, 0, LADDER_SIZE - 1 - this.options.rows); }

  setTop(top, byUser) {
    const next = this.clampTop(top);
    if (next === this.top) return;
    this.top = next;
    if (byUser) this.centreHeld = false;
    this.render();
    if (byUser) this.act('topRowChanged', next);
  }

  // A wheel step or arrow: `direction` -1 shows the rows above on the screen.
  scroll(direction) {
    if (this.top === null) return;
    const step = Math.max(1, Math.trunc(Number(this.options.scrollStep)) || 1);
    this.setTop(this.top + direction * step * (this.options.reversed ? -1 : 1), true);
  }

  // The last traded price in the middle of the window (else the server's choice).
  centre() {
    if (this.ltpIndex >= 0) this.setTop(this.ltpIndex - Math.trunc(this.options.rows / 2), true);
    else if (this.serverTop !== undefined) this.setTop(this.serverTop, true);
  }

  // ---- replies -------------------------------------------------------------

  // Forgets every row (a full reply, or another runner on the ladder).
  reset() {
    this.rows.clear();
    this.ltpIndex = -1;
    this.ltpAmount = null;
    this.top = null;
    this.serverTop = undefined;
  }

  // node: the <ladder> or <gsmLadder> element; full: the reply was full.
  update(node, { full = false } = {}) {
    const runner = childText(node, 'runnerId');
    if (full || (runner && runner !== this.runnerId)) {
      const keepTop = !full || runner !== this.runnerId ? null : this.top;
      this.reset();
      this.top = keepTop;
      if (runner !== this.runnerId) this.clearHeader();
    }
    if (runner) this.runnerId = runner;
    const ltpBefore = this.ltpIndex;
    for (const child of node.children) {
      switch (child.tagName) {
        case 'topRowIndex': this.serverTop = Math.trunc(Number(child.textContent)) || 0; break;
        case 'rows': this.readRows(child); break;
        case 'betsUnmatched': this.readBets(child, this.unmatchedList, true); break;
        case 'betsMatched': this.readBets(child, this.matchedList, false); break;
        case 'totalUnmatchedBack': this.totalBack.textContent = child.textContent.trim(); break;
        case 'totalUnmatchedLay': this.totalLay.textContent = child.textContent.trim(); break;
        default: this.readHeader(child);
      }
    }
    this.placeWindow(ltpBefore);
    this.render();
    this.checkMessage();
  }

  // The name may be cut short with an ellipsis: its title holds it whole.
  setName(text) {
    this.nameEl.textContent = text;
    this.nameEl.title = text;
  }

  clearHeader() {
    this.notice = '';
    this.setName('');
    this.jockeyEl.textContent = '';
    this.silk.hidden = true;
    this.silk.removeAttribute('src');
    for (const f of Object.values(this.fig)) f.value.textContent = '';
    this.fig.position.box.classList.remove('negative');
    delete this.fig.net.box.dataset.colour;
    this.setWeight(this.womBack, '');
    this.setWeight(this.womLay, '');
    this.hedgeEl.textContent = '';
    this.greenUp.classList.remove('loss');
    this.totalBack.textContent = '';
    this.totalLay.textContent = '';
    this.unmatchedList.replaceChildren();
    this.matchedList.replaceChildren();
  }

  readHeader(child) {
    const text = child.textContent.trim();
    switch (child.tagName) {
      case 'runnerName': this.setName(text); break;
      case 'jockeyName': this.jockeyEl.textContent = text; break;
      case 'horseForm': this.jockeyEl.dataset.form = text; break;
      case 'silk':
        // Only addresses that cannot name a command of the server.
        if (silkAllowed(text)) {
          this.silk.setAttribute('src', text);
        } else {
          this.silk.hidden = true;
          this.silk.removeAttribute('src');
        }
        break;
      case 'ltp': {
        const price = Number(text);
        this.fig.ltp.value.textContent = price > 0 ? text : '';
        this.ltpIndex = price > 0 ? ladderIndexOf(price) : -1;
        if (!(price > 0)) this.fig.win.value.textContent = '';
        break;
      }
      case 'winPercent': this.fig.win.value.textContent = text; break;
      case 'backPercent': this.setWeight(this.womBack, text); break;
      case 'layPercent': this.setWeight(this.womLay, text); break;
      case 'hedgedProfitLoss':
        this.hedgeEl.textContent = text;
        this.hedgeEl.classList.toggle('loss', text.includes('-'));
        this.greenUp.classList.toggle('loss', text.includes('-'));
        break;
      case 'hedgedBetValue': this.greenUp.dataset.stake = text; break;
      case 'hedgeAmountBackOrLay': this.greenUp.dataset.side = text; break;
      case 'profitOrLoss':
        this.fig.position.value.textContent = text;
        this.fig.position.box.classList.toggle('negative', text.includes('-'));
        break;
      case 'totalMatched': this.fig.matched.value.textContent = text; break;
      case 'netButton': this.fig.net.value.textContent = Number(text) === 0 ? '' : text; break;
      case 'netBlueOrPink': this.fig.net.box.dataset.colour = text === 'pink' ? 'pink' : 'blue'; break;
      default: break;
    }
  }

  setWeight(part, text) {
    part.textContent = text;
    const share = Number.parseInt(text, 10);
    part.style.flexGrow = String(Number.isFinite(share) ? share : 0);
  }

  readRows(rowsNode) {
    for (const rowNode of rowsNode.children) {
      if (rowNode.tagName !== 'row') continue;
      let index = -1;
      const fields = [];
      for (const child of rowNode.children) {
        if (child.tagName === 'rowIndex') index = Number(child.textContent);
        else fields.push(child);
      }
      if (!Number.isInteger(index) || index < 0 || index >= LADDER_SIZE) continue;
      const row = this.rows.get(index) || emptyRow();
      for (const child of fields) {
        const text = child.textContent.trim();
        switch (child.tagName) {
          case 'betBackUnmatched':
            row.backOwnWaiting = text.endsWith('!');
            row.backOwn = row.backOwnWaiting ? text.slice(0, -1) : text;
            break;
          case 'betLayUnmatched':
            row.layOwnWaiting = text.endsWith('!');
            row.layOwn = row.layOwnWaiting ? text.slice(0, -1) : text;
            break;
          case 'backProfitOrLoss': row.backOwn = ''; row.backOwnWaiting = false; row.backPL = text; break;
          case 'layProfitOrLoss': row.layOwn = ''; row.layOwnWaiting = false; row.layPL = text; break;
          case 'backStopLoss': row.backStop = stopText(text); break;
          case 'layStopLoss': row.layStop = stopText(text); break;
          case 'backMoney': row.backMoney = text; break;
          case 'layMoney': row.layMoney = text; break;
          case 'totalMatched': row.volume = text; break;
          case 'totalGraph': row.graph = clampInt(Number(child.textContent) || 0, 0, 85); break;
          case 'graphLtp': this.ltpIndex = index; break;
          case 'ltpLayAmount': this.ltpAmount = { index, side: 'lay', text }; break;
          case 'ltpBackAmount': this.ltpAmount = { index, side: 'back', text }; break;
          default: break;
        }
      }
      this.rows.set(index, row);
    }
  }

  readBets(node, list, unmatched) {
    const items = [];
    let notice = '';
    for (const bet of node.children) {
      if (unmatched && bet.tagName === 'notice') {
        notice = bet.textContent.trim();
        continue;
      }
      if (bet.tagName !== 'bet') continue;
      const side = childText(bet, 'backOrLay');
      const item = el('li', childText(bet, 'betText').trim(), { class: side === 'lay' ? 'lay' : 'back',
        'data-bet': childText(bet, 'betId') });
      if (unmatched && childText(bet, 'betPlaced') === 'false') item.classList.add('waiting');
      items.push(item);
    }
    list.replaceChildren(...items);
    if (unmatched) this.showNotice(notice);
  }

  // The runner's newest bet not placed, not sent or refused, of the last
  // minute: shown where a click's refusal shows when it is new, and gone
  // once the server no longer tells it. Told again with the bets it comes
  // with, it does not come back over a message said since (a later click's).
  showNotice(text) {
    if (text === this.notice) return;
    this.notice = text;
    if (text) this.message(text, () => this.notice === text);
  }

  // The window: the server's choice at first; then, with auto-centre, the
  // last traded price back in the middle whenever it moves out of the
  // window's inner part.
  placeWindow(ltpBefore) {
    if (this.top === null) {
      if (this.options.autoCentre && this.ltpIndex >= 0) this.setTop(this.ltpIndex - Math.trunc(this.options.rows / 2));
      else if (this.serverTop !== undefined) this.setTop(this.serverTop);
      return;
    }
    if (this.ltpIndex !== ltpBefore) this.followLtp();
  }

  // With auto-centre, the last traded price back in the middle once it is
  // out of the window's inner part; not under a resting pointer.
  followLtp() {
    this.centreHeld = false;
    if (!this.options.autoCentre || this.ltpIndex < 0 || this.top === null) return;
    if (this.pointerOn) {
      this.centreHeld = true;
      return;
    }
    const margin = Math.min(2, Math.trunc(this.options.rows / 4));
    if (this.ltpIndex < this.top + margin || this.ltpIndex > this.top + this.options.rows - margin) {
      this.setTop(this.ltpIndex - Math.trunc(this.options.rows / 2));
    }
  }

  // ---- drawing -------------------------------------------------------------

  // The ladder index shown at a window position.
  indexAt(position) {
    if (this.top === null) return -1;
    return this.options.reversed ? this.top + this.options.rows - position : this.top + position;
  }

  render() { timed('ladderRender', () => this.drawWindow()); }

  drawWindow() {
    this.table.classList.toggle('reversed', !!this.options.reversed);
    for (let position = 0; position < this.cells.length; ++position) {
      const line = this.cells[position];
      const index = this.indexAt(position);
      const valid = index >= 0 && index < LADDER_SIZE;
      const row = (valid && this.rows.get(index)) || null;
      const values = valid ? this.rowValues(index, row) : null;
      const key = values ? JSON.stringify(values) : '';
      if (line.shown === key) continue;
      line.shown = key;
      line.tr.hidden = !valid;
      if (!valid) {
        delete line.tr.dataset.index;
        continue;
      }
      line.tr.dataset.index = String(index);
      line.tr.dataset.price = String(oddsAt(index));
      line.tr.classList.toggle('ltp', values.ltp);
      const c = line.cells;
      setText(c.odds, values.odds);
      setText(c.backStop, values.backStop);
      setText(c.layStop, values.layStop);
      setText(c.backMoney, values.backMoney);
      setText(c.layMoney, values.layMoney);
      c.backMoney.classList.toggle('traded', values.tradedSide === 'back');
      c.layMoney.classList.toggle('traded', values.tradedSide === 'lay');
      for (const side of ['back', 'lay']) {
        const cell = c[side + 'Own'];
        const own = values[side + 'Own'];
        setText(cell, own || values[side + 'PL']);
        cell.classList.toggle('own', !!own);
        cell.classList.toggle('waiting', values[side + 'Waiting']);
        cell.classList.toggle('negative', !own && values[side + 'PL'].startsWith('-'));
      }
      c.backStop.classList.toggle('set', !!values.backStop);
      c.layStop.classList.toggle('set', !!values.layStop);
      setText(c.volume.lastChild, values.volume);
      c.volume.firstChild.style.width = (values.graph * 100 / 85).toFixed(1) + '%';
    }
  }

  rowValues(index, row) {
    const r = row || emptyRow();
    // The amount traded at the last price shows only in a cell with no money
    // offered: it may be older than the row's, and must not hide it.
    const candidate = this.ltpAmount && this.ltpAmount.index === index && index === this.ltpIndex
      ? this.ltpAmount : null;
    const traded = candidate && !(candidate.side === 'back' ? r.backMoney : r.layMoney) ? candidate : null;
    return {
      odds: ladderPriceText(oddsAt(index)),
      ltp: index === this.ltpIndex,
      backStop: r.backStop, layStop: r.layStop,
      backMoney: traded && traded.side === 'back' ? traded.text : r.backMoney,
      layMoney: traded && traded.side === 'lay' ? traded.text : r.layMoney,
      tradedSide: traded ? traded.side : '',
      backOwn: r.backOwn, backWaiting: r.backOwnWaiting, backPL: r.backPL,
      layOwn: r.layOwn, layWaiting: r.layOwnWaiting, layPL: r.layPL,
      volume: r.volume, graph: r.graph,
    };
  }

  // The message area keeps its height whether shown or not (css/ladders.css);
  // a long text is cut there and whole in its title. A message tied to a
  // state comes with `holds`, which says whether the state lasts: it goes
  // once not (checked at each reply, and by checkMessage()). The state
  // text (the market suspended, say) shows while no message does.
  message(text, holds = null) {
    this.said = text ? { text, holds } : null;
    this.drawMessage();
  }

  setStateText(text) {
    if (this.stateText === (text || '')) return;
    this.stateText = text || '';
    this.drawMessage();
  }

  checkMessage() {
    if (this.said && this.said.holds && !this.said.holds()) this.message('');
  }

  drawMessage() {
    const text = this.said ? this.said.text : this.stateText;
    this.messageEl.textContent = text;
    this.messageEl.title = text;
    this.messageEl.hidden = !text;
    this.messageEl.classList.toggle('state', !this.said && !!text);
  }

  // ---- clicks ----------------------------------------------------------------

  act(name, ...args) {
    const action = this.options.actions[name];
    return action ? action(...args) : undefined;
  }

  // The row and column under an event: { index, price, column } or null.
  target(event) {
    const td = event.target.closest ? event.target.closest('td') : null;
    if (!td || !this.body.contains(td)) return null;
    const index = Number(td.parentElement.dataset.index);
    if (!Number.isInteger(index)) return null;
    return { index, price: oddsAt(index), column: td.className.split(' ')[0], td };
  }

  clicked(event) {
    const hit = this.target(event);
    if (!hit) return;
    switch (hit.column) {
      case 'backMoney': this.act('back', hit.price); break;
      case 'layMoney': this.act('lay', hit.price); break;
      case 'backStop': this.act('stopLoss', 'back', hit.price); break;
      case 'layStop': this.act('stopLoss', 'lay', hit.price); break;
      default: break;  // own money: pointer up decides (cancel or move)
    }
  }

  // Own waiting money: a press and release on the same row cancels it, a
  // release on another row moves it there.
  dragStart(event) {
    const hit = this.target(event);
    if (!hit || (hit.column !== 'backOwn' && hit.column !== 'layOwn') || !hit.td.classList.contains('own')) return;
    event.preventDefault();
    this.drag = { side: hit.column === 'backOwn' ? 'back' : 'lay', index: hit.index, price: hit.price };
    this.element.classList.add('dragging');
  }

  dragEnd(event) {
    const drag = this.drag;
    if (!drag) return;
    this.dragCancel();
    const hit = this.target(event);
    if (!hit) return;
    if (hit.index === drag.index) this.act('cancelPrice', drag.side, drag.price);
    else this.act('movePrice', drag.side, drag.price, hit.price);
  }

  // Also the document's pointer-up: a release outside the rows ends the drag.
  dragCancel() {
    this.drag = null;
    this.element.classList.remove('dragging');
  }
}

function childText(node, name) {
  for (const child of node.children) if (child.tagName === name) return child.textContent;
  return '';
}

function setText(element, text) { if (element.textContent !== text) element.textContent = text; }

export function createLadder(container, options) { return new Ladder(container, options); }
