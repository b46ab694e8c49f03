// The display switches the market screen obeys (the ladders read theirs
// themselves): which panels show and which start open, the net position
// column's side, the coloured market status and stake or liability in the
// bet lists; and the market information and rules panels that
// "/getMarketInfo" fills. Applied at each load of the stake settings.
import { $, el } from './dom.js';
import { t } from './texts.js';
import { onStakesChanged, switchOn, switchText } from './stake_settings.js';

// Panels built here around the page's parts: key -> { panel, body }.
const panels = new Map();

// A panel: a heading that opens and closes it, and its body. `parts` move
// into the body (their ids stay, so their owners still find them).
function makePanel(key, token, text, parts) {
  const panel = el('div', '', { class: 'panel', 'data-panel': key });
  const heading = el('button', t(token, text), { type: 'button', class: 'panelHeading', 'data-token': token,
    'aria-expanded': 'true' });
  const body = el('div', '', { class: 'panelBody' });
  heading.addEventListener('click', () => setOpen(key, panel.classList.contains('collapsed')));
  parts[0].before(panel);
  body.append(...parts);
  panel.append(heading, body);
  panels.set(key, { panel, heading });
  return body;
}

function setOpen(key, open) {
  const entry = panels.get(key);
  if (!entry) return;
  entry.panel.classList.toggle('collapsed', !open);
  entry.heading.setAttribute('aria-expanded', String(open));
}

// The bet lists' headings and what follows each up to the next heading.
function wrapBetLists() {
  const bets = $('bets');
  for (const [key, token, text] of [['UnmatchedBets', 'unmatchedBets', 'Unmatched bets'],
    ['MatchedBets', 'matchedBets', 'Matched bets'], ['PL', 'profitAndLoss', 'Profit and loss']]) {
    const heading = bets.querySelector(`:scope > h3[data-token="${token}"]`);
    if (!heading) continue;
    const parts = [];
    for (let node = heading.nextElementSibling; node && node.tagName !== 'H3'; node = node.nextElementSibling)
      parts.push(node);
    if (parts.length === 0) continue;
    makePanel(key, token, text, parts);
    heading.remove();
  }
}

function infoRow(token, text, id) {
  const row = el('tr');
  row.append(el('th', t(token, text), { 'data-token': token }), el('td', '', { id }));
  return row;
}

function buildInfoPanels() {
  const info = el('table', '', { id: 'marketInfo' });
  info.append(infoRow('infoEvent', 'Event', 'infoEvent'), infoRow('infoType', 'Market type', 'infoType'),
    infoRow('infoStatus', 'Status', 'infoStatus'), infoRow('infoMatched', 'Matched', 'infoMatched'),
    infoRow('infoRunners', 'Runners', 'infoRunners'));
  const rules = el('div', '', { id: 'marketRules' });
  const holder = el('div', '', { id: 'marketPanels' });
  holder.append(info, rules);
  $('bets').before(holder);
  makePanel('MarketInfo', 'panelMarketInfo', 'Market information', [info]);
  makePanel('Rules', 'panelRules', 'Rules', [rules]);
}

// The rules come as the exchange wrote them, with line breaks as "<br>":
// shown as text, breaks kept, other tags dropped.
function rulesText(text) {
  return text.replace(/<br\s*\/?>/gi, '\n').replace(/<[^>]*>/g, '').replace(/\n{3,}/g, '\n\n').trim();
}

// Fills the information and rules panels from a "/getMarketInfo" reply;
// null empties them (a market opening, or one whose information failed).
export function showMarketInfo(reply) {
  const ok = reply && reply.errorCode === 0;
  const value = (name) => (ok ? reply.value(name).trim() : '');
  $('infoEvent').textContent = value('eventName');
  $('infoType').textContent = value('marketType');
  $('infoStatus').textContent = value('inPlay');
  $('infoMatched').textContent = value('matched');
  $('infoRunners').textContent = value('selection');
  $('marketRules').textContent = rulesText(value('marketRules'));
}

// ---- the grid's net column ------------------------------------------------

// Moves each row's position cell (and the heading's) to the right end, or
// back to second place.
function placeNetColumn() {
  const right = switchOn('netRight');
  const rows = [document.querySelector('#grid thead tr'), ...document.querySelectorAll('#gridBody > tr')];
  for (const row of rows) {
    if (!row) continue;
    const cell = row.querySelector(':scope > .position, :scope > th[data-token="position"]');
    if (!cell) continue;
    const atEnd = row.lastElementChild === cell;
    if (right && !atEnd) row.append(cell);
    else if (!right && row.children.length > 1 && row.children[1] !== cell) row.children[1].before(cell);
  }
  $('grid').classList.toggle('netRight', right);
}

// ---- coloured market status ------------------------------------------------

const STATES = [['OPEN', 'open'], ['ACTIVE', 'open'], ['SUSPENDED', 'suspended'], ['CLOSED', 'closed'],
  ['INACTIVE', 'closed']];

function colourState() {
  const line = $('marketState');
  const on = switchOn('colourStatus');
  const text = line.textContent.toUpperCase();
  // Whole words: "INACTIVE" holds "ACTIVE".
  const found = STATES.find(([word]) => new RegExp(`\\b${word}\\b`).test(text));
  line.dataset.state = on && found ? found[1] : '';
  line.classList.toggle('inPlay', on && /IN.?PLAY/.test(text));
}

// ---- stake or liability in the bet lists ---------------------------------

// A bet's amount as the lists show it: its stake, or with the switch at
// "L" a lay bet's liability (stake times price less one).
export function betAmountText(side, price, stake) {
  if (switchText('stakeLiability') !== 'L' || side !== 'lay') return stake;
  const amount = Number(String(stake).replace(/[^0-9.]/g, ''));
  const odds = Number(price);
  if (!(amount >= 0) || !(odds > 1)) return stake;
  return (amount * (odds - 1)).toFixed(2);
}

function labelStakeColumns() {
  const liability = switchText('stakeLiability') === 'L';
  // The two bet lists only: other tables in the panel (the waiting tools)
  // show their stake whatever the switch says.
  const headings = [$('unmatchedBody'), $('matchedBody')].filter(Boolean)
    .flatMap((body) => Array.from(body.closest('table').querySelectorAll(
      'th[data-token="stake"], th[data-token="liability"]')));
  for (const cell of headings) {
    const token = liability ? 'liability' : 'stake';
    cell.setAttribute('data-token', token);
    cell.textContent = liability ? t('liability', 'Liability') : t('stake', 'Stake');
  }
}

// ---- applying ------------------------------------------------------------

function applyPanels() {
  for (const key of ['Tools', 'UnmatchedBets', 'MatchedBets', 'PL', 'MarketInfo', 'Rules']) {
    const shown = switchText('show' + key) !== 'false';
    const open = switchText('open' + key) !== 'false';
    if (key === 'Tools') {
      // The drawer is the tools' own; here it is only switched off.
      $('toolsDrawer').classList.toggle('switchedOff', !shown);
      continue;
    }
    const entry = panels.get(key);
    if (!entry) continue;
    entry.panel.classList.toggle('switchedOff', !shown);
    setOpen(key, open);
  }
}

function applySwitches() {
  applyPanels();
  placeNetColumn();
  colourState();
  labelStakeColumns();
}

export function wireSwitches() {
  wrapBetLists();
  buildInfoPanels();
  new MutationObserver(() => {
    if (switchOn('netRight')) placeNetColumn();
  }).observe($('gridBody'), { childList: true });
  new MutationObserver(colourState).observe($('marketState'), { childList: true, characterData: true, subtree: true });
  onStakesChanged((kind) => {
    if (kind === 'loaded') applySwitches();
  });
}
