// The bets of every market of the event screen, from the event poll's
// "unmatched" and "matched" lists (sent when they change): unmatched bets
// with their cancel, matched bets, and "Cancel all" over the whole event.
import { el, notice, placeRows } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { child, childText, shown } from './event_xml.js';

function sideText(side) { return t(side, side === 'lay' ? 'Lay' : 'Back'); }

function table(headings) {
  const holder = el('table', '', { class: 'eventBetTable' });
  const head = el('tr');
  for (const [token, text] of headings) head.append(el('th', t(token, text)));
  const body = el('tbody');
  holder.append(el('thead'), body);
  holder.firstChild.append(head);
  return { holder, body };
}

const HEADINGS = [['eventMarket', 'Market'], ['runner', 'Runner'], ['side', 'Side'], ['price', 'Price'],
  ['stake', 'Stake'], ['betId', 'Bet id']];

// options: { exchange, list() (the event's market ids), changed() (poll soon) }
export function eventBets(options) {
  const element = el('section', '', { class: 'eventBets' });
  const unmatched = table([...HEADINGS, ['', '']]);
  const matched = table(HEADINGS);
  const cancelAll = el('button', t('eventCancelAll', 'Cancel all bets of the event'),
    { type: 'button', class: 'eventCancelAll' });
  element.append(el('h3', t('unmatchedBets', 'Unmatched bets')), cancelAll, unmatched.holder,
    el('h3', t('matchedBets', 'Matched bets')), matched.holder);

  // A refusal shows its text; the click is never repeated.
  async function send(path, params) {
    try {
      const reply = await request(path, params);
      if (reply.errorCode !== 0) notice(reply.errorText);
    } catch (error) {
      // the refusal is shown by the request's listener
    }
    options.changed();
  }

  cancelAll.addEventListener('click', () => {
    const list = options.list();
    if (!list.length) return;
    send('/cancelAllBets', { Exchange: options.exchange, Market: list[0], marketSummaryList: list.join(',') });
  });

  function rows(holder, withCancel) {
    const out = [];
    for (const bet of holder.children) {
      if (bet.tagName !== 'bet') continue;
      const text = (name) => shown(childText(bet, name));
      const id = text('betId');
      const market = text('marketId');
      const side = text('backOrLay');
      const row = el('tr', '', { 'data-bet': id, 'data-market': market, class: side === 'lay' ? 'lay' : 'back' });
      if (text('unplaced') === 'true') row.classList.add('waiting');
      row.append(el('td', text('marketName')), el('td', text('runnerName')), el('td', sideText(side)),
        el('td', text('price')), el('td', text('stake')), el('td', id));
      if (withCancel) {
        const button = el('button', t('cancel', 'Cancel'), { type: 'button', class: 'cancelBet' });
        button.addEventListener('click', () => send('/cancelBet', { Exchange: text('exchangeId') || options.exchange,
          Market: market, BetId: id }));
        const cell = el('td');
        cell.append(button);
        row.append(cell);
      }
      out.push(row);
    }
    return out;
  }

  return {
    element,
    // root: the reply's OVR element, which holds both lists.
    apply(root) {
      const open = child(root, 'unmatched');
      const done = child(root, 'matched');
      if (open) placeRows(unmatched.body, rows(open, true));
      if (done) placeRows(matched.body, rows(done, false));
    },
  };
}
