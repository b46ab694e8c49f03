// Runner details: the silk (or sport icon) beside each runner of the grid,
// from "/getMarketRunners", and a runner's race card from "/getRunnerSilk"
// (trainer, jockey, form, draw, breeding, forecast price, silk).
// Silks come from the exchange's content network: only the server's own
// files and https: addresses are loaded, and one that fails is hidden.
import { $, el, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';

let shown = null;   // { market, exchange, runner } of the card on show

// https: addresses, or the server's own images under "graphics/" (the blank
// silk). Any other relative address could name a command of the server
// (a content-network address set without a host puts the exchange's file
// name, "../../logoff", under the page), which an image would send with the
// session: such a silk is not loaded.
export function silkAllowed(address) {
  if (!address) return false;
  if (/^https:\/\/[^/\\]/i.test(address)) return true;
  return /^graphics\/[A-Za-z0-9_/-]+\.(png|gif|jpe?g)$/.test(address) && !address.includes('//');
}

export function silkImage(address, attributes = {}) {
  const image = el('img', '', { alt: '', class: 'silk', referrerpolicy: 'no-referrer', ...attributes });
  image.hidden = true;
  image.addEventListener('load', () => { image.hidden = false; });
  image.addEventListener('error', () => { image.hidden = true; });
  if (silkAllowed(address)) image.src = address;
  return image;
}

// One runner of the grid: its silk before the name, and the name opens the
// card. `market` gives the open market ({ exchange, market }).
export function runnerDrawn(nameCell, runner, market) {
  const open = market();
  if (shown && (!open || shown.market !== open.market || shown.exchange !== open.exchange)) hideCard();
  nameCell.prepend(silkImage(runner.silk));
  const name = nameCell.querySelector('.runnerName');
  if (!name) return;
  name.classList.add('cardLink');
  name.setAttribute('role', 'button');
  name.tabIndex = 0;
  const openCard = () => {
    const now = market();
    if (now) showCard(now, runner.key, runner.name).catch(() => {});
  };
  name.addEventListener('click', openCard);
  name.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      openCard();
    }
  });
}

function row(label, value) {
  const line = el('tr');
  line.append(el('th', label), el('td', value));
  return line;
}

function breeding(reply, node) {
  const name = reply.value('name', node).trim();
  const bred = reply.value('bred', node).trim();
  const born = reply.value('yearBorn', node).trim();
  if (!name) return '';
  return name + (bred ? ' (' + bred + ')' : '') + (born && born !== '0' ? ' ' + born : '');
}

// "5/0": the server knows no denominator; a numerator of 0 means none.
function forecast(text) {
  const [top, bottom] = text.split('/');
  if (!top || top === '0') return '';
  return bottom && bottom !== '0' ? top + '/' + bottom : top;
}

function number(text) { return text && text !== '0' ? text : ''; }

export async function showCard(open, runner, name) {
  const target = { market: open.market, exchange: open.exchange, runner };
  shown = target;
  const reply = await request('/getRunnerSilk', { Exchange: open.exchange, Market: open.market, Runner: runner });
  if (shown !== target) return;   // another card was asked for meanwhile
  const card = $('runnerCard');
  const close = el('button', t('cardClose', 'Close'), { type: 'button', class: 'closeCard' });
  close.addEventListener('click', hideCard);
  const head = el('h3');
  head.append(silkImage(reply.value('silksURL'), { class: 'silk large' }), el('span', name, { class: 'cardName' }));
  if (reply.errorCode !== 0) {
    card.replaceChildren(close, head, el('p', reply.errorText, { class: 'message' }));
    show(card, true);
    return;
  }
  const doc = reply.doc;
  const first = (tag) => doc.getElementsByTagName(tag)[0];
  const rows = [
    ['cardSilks', 'Silks', reply.value('silksText')],
    ['cardTrainer', 'Trainer', reply.value('trainerName')],
    ['cardJockey', 'Jockey', reply.value('jockeyName') + (number(reply.value('jockeyClaim'))
      ? ' (' + reply.value('jockeyClaim') + ')' : '')],
    ['cardAgeWeight', 'Age and weight', reply.value('ageWeight')],
    ['cardForm', 'Form', reply.value('form')],
    ['cardDaysSince', 'Days since last run', number(reply.value('daysSince'))],
    ['cardDraw', 'Draw', number(reply.value('stallDraw'))],
    ['cardWearing', 'Wearing', reply.value('wearing')],
    ['cardRating', 'Official rating', number(reply.value('officialRating'))],
    ['cardOwner', 'Owner', reply.value('ownerName')],
    ['cardSire', 'Sire', first('sire') ? breeding(reply, first('sire')) : ''],
    ['cardDam', 'Dam', first('dam') ? breeding(reply, first('dam')) : ''],
    ['cardDamSire', 'Dam\'s sire', first('damSire') ? breeding(reply, first('damSire')) : ''],
    ['cardForecastPrice', 'Forecast price', forecast(reply.value('forecastPrice'))],
  ];
  const table = el('table', '', { class: 'cardFields' });
  for (const [token, label, value] of rows) {
    const text = value.trim();
    if (text) table.append(row(t(token, label), text));
  }
  card.replaceChildren(close, head, table);
  card.dataset.runner = runner;
  show(card, true);
}

export function hideCard() {
  shown = null;
  show($('runnerCard'), false);
}
