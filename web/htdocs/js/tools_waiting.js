// The market's waiting tools in the bets panel: the instructions the bets
// reply lists among the unmatched bets as not yet placed ("unplaced"),
// each with its tool text and a cancel on its "L" id.
import { $, el, placeRows, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';

// The tool text writes a condition as an XML entity inside its CDATA; the
// page shows the character, as text.
const ENTITIES = [['&lt;', '<'], ['&gt;', '>'], ['&#61;', '=']];
export function toolText(text) {
  let result = text;
  for (const [entity, character] of ENTITIES) result = result.split(entity).join(character);
  return result;
}

function sideText(side) { return t(side, side === 'lay' ? 'Lay' : 'Back'); }

async function cancelTool(market, id, refresh) {
  const message = $('toolsWaitingMessage');
  show(message, false);
  try {
    const reply = await request('/cancelBet', { Exchange: market.exchange, Market: market.market, BetId: id });
    if (reply.errorCode !== 0) {
      message.textContent = reply.errorText;
      show(message, true);
    }
  } catch (error) {
    message.textContent = error.message;
    show(message, true);
  }
  refresh();
}

// Whether a bet of the unmatched list is a waiting tool (listed here).
export function isWaitingTool(reply, bet) { return reply.value('unplaced', bet) === 'true'; }

// Draws the waiting tools of a "/getBets" reply for `market`; null clears.
export function showWaitingTools(reply, market = null, refresh = () => {}) {
  const body = $('toolsWaitingBody');
  if (!body) return;
  const rows = [];
  const holder = reply ? reply.doc.getElementsByTagName('unmatched')[0] : null;
  for (const bet of holder ? reply.all('bet', holder) : []) {
    if (bet.parentNode !== holder || !isWaitingTool(reply, bet)) continue;
    const id = reply.value('betId', bet);
    const side = reply.value('backOrLay', bet);
    const row = el('tr', '', { 'data-bet': id, class: side === 'lay' ? 'lay' : 'back' });
    const button = el('button', t('cancel', 'Cancel'), { type: 'button', class: 'cancelTool' });
    button.addEventListener('click', () => {
      button.disabled = true;  // one cancel a click; the next poll redraws the row
      cancelTool(market, id, refresh);
    });
    const cancelCell = el('td');
    cancelCell.append(button);
    row.append(el('td', reply.value('runnerName', bet)), el('td', sideText(side), { 'data-side': side }),
      el('td', reply.value('price', bet)), el('td', reply.value('stake', bet).trim()),
      el('td', toolText(reply.value('pl', bet)), { class: 'toolText' }), el('td', id), cancelCell);
    rows.push(row);
  }
  placeRows(body, rows);
  show($('toolsWaiting'), rows.length > 0);
}

// The table, placed after the unmatched bets.
export function wireWaitingTools() {
  const section = el('div', '', { id: 'toolsWaiting', hidden: '' });
  const head = el('tr');
  for (const [token, text] of [['runner', 'Runner'], ['side', 'Side'], ['price', 'Price'], ['stake', 'Stake'],
    ['toolColumn', 'Tool'], ['betId', 'Bet id']]) {
    head.append(el('th', t(token, text), { 'data-token': token }));
  }
  head.append(el('th'));
  const table = el('table');
  const thead = el('thead');
  thead.append(head);
  table.append(thead, el('tbody', '', { id: 'toolsWaitingBody' }));
  section.append(el('h3', t('toolsWaiting', 'Waiting tools'), { 'data-token': 'toolsWaiting' }), table,
    el('p', '', { id: 'toolsWaitingMessage', class: 'message', hidden: '' }));
  const unmatched = $('unmatchedBody') && $('unmatchedBody').closest('table');
  if (unmatched) unmatched.after(section);
  else $('bets').append(section);
}
