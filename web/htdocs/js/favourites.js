// Favourites: a star on each menu entry and on the open market adds it
// ("/addFavourite") or removes it ("/binFavourite"). Which entries are
// favourites is known from the last favourites list this page drew (asking
// the server would make that list its menu position) and from the stars
// clicked since; an entry not known shows an empty star.
import { $, el, notice } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';

const known = new Set();   // "exchange|event|market|menuText" as the server stores them
let changed = () => {};

// The four values of the stored line, from a menu entry (a market of a menu
// level names its event through the level) or the open market.
export function favouriteOf(entry, parent = '0') {
  const market = entry.market || '0';
  let event = entry.event || '0';
  if (market !== '0' && event === '0') event = parent || '0';
  return { Exchange: storedName(entry.exchange || '0'), Event: storedName(event), Market: storedName(market),
    MarketName: storedName(entry.menuText ?? entry.name ?? '') };
}

// The server keeps a favourite as one line of four "|"-separated fields and
// lists a name only up to its first "|": a name is sent without line
// breaks (another line would become a favourite of its own) and without
// "|" (such a favourite could never be removed); the ids alike.
export function storedName(name) {
  return String(name).replace(/[\r\n]+/g, ' ').replace(/\|/g, '/').trim();
}

function keyOf(favourite) {
  return [favourite.Exchange, favourite.Event, favourite.Market, favourite.MarketName].join('|');
}

export function isFavourite(favourite) { return known.has(keyOf(favourite)); }

// The list "/getFavourites" gave: exactly these are favourites now.
export function learnFavourites(reply) {
  known.clear();
  for (const node of reply.all('sport')) {
    known.add([reply.value('exchange', node), reply.value('event', node), reply.value('market', node),
      reply.value('menuText', node)].join('|'));
  }
}

function paint(star, favourite) {
  const on = isFavourite(favourite);
  star.textContent = on ? '\u2605' : '\u2606';
  star.classList.toggle('on', on);
  star.title = on ? t('removeFavourite', 'Remove from favourites') : t('addFavourite', 'Add to favourites');
  star.setAttribute('aria-pressed', on ? 'true' : 'false');
}

async function toggle(star, favourite) {
  if (star.dataset.busy) return;
  const removing = isFavourite(favourite);
  star.dataset.busy = 'true';
  try {
    const reply = await request(removing ? '/binFavourite' : '/addFavourite', favourite);
    if (reply.errorCode !== 0) {
      notice(reply.errorText);
    } else {
      if (removing) known.delete(keyOf(favourite));
      else known.add(keyOf(favourite));
      changed(favourite, !removing);
    }
  } catch (error) {
    // the refusal is shown by the request's listener
  } finally {
    delete star.dataset.busy;
  }
  repaintStars();
}

// A star for `favourite()` (read at each click: the open market's star
// follows the market on show). A span with the button role, so that the
// menu's own buttons stay the only buttons of its list.
export function starButton(favourite) {
  const star = el('span', '', { role: 'button', tabindex: '0', class: 'star' });
  const click = (event) => {
    event.stopPropagation();
    const current = favourite();
    if (current) toggle(star, current);
  };
  star.addEventListener('click', click);
  star.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      click(event);
    }
  });
  star.favourite = favourite;
  paint(star, favourite() || { Exchange: '', Event: '', Market: '', MarketName: '' });
  return star;
}

export function repaintStars() {
  for (const star of document.querySelectorAll('.star')) {
    const favourite = star.favourite && star.favourite();
    star.hidden = !favourite;
    if (favourite) paint(star, favourite);
  }
}

// Runs after each add or removal that the server took.
export function onFavouritesChanged(handler) { changed = handler; }

// The open market's star, before its title; repainted whenever the title
// changes (another market, or the name the server gave). No star while the
// name is unknown: a favourite without one lists as a blank entry.
export function wireMarketStar(openMarket) {
  const title = $('marketTitle');
  const star = starButton(() => {
    const market = openMarket();
    const name = market ? (market.name || '').trim() : '';
    return name ? favouriteOf({ exchange: market.exchange, event: market.event, market: market.market,
      menuText: name }) : null;
  });
  star.id = 'marketStar';
  title.before(star);
  new MutationObserver(repaintStars).observe(title, { childList: true, characterData: true, subtree: true });
}
