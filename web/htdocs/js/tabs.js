// The menu's tabs: All sports, Favourites ("/getFavourites"), My bets
// ("/getActiveBets"), Search ("/search") and Next race ("/nextHorseRace").
// The server keeps which list was shown last ("allsports", "mymarkets",
// "activebets", "searchresults"); a reload restores that tab.
import { $, el, notice, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { setMenuHooks, showAllSports, showList } from './menu.js';
import { favouriteOf, learnFavourites, onFavouritesChanged, repaintStars, starButton,
  wireMarketStar } from './favourites.js';

const TABS = [
  { menu: 'allsports', token: 'allSports', label: 'All sports', show: () => {
    const mine = ++asked;
    return showAllSports(() => mine === asked);
  } },
  { menu: 'mymarkets', token: 'favourites', label: 'Favourites', show: () => showFavourites() },
  { menu: 'activebets', token: 'myBets', label: 'My bets', show: () => showMyBets() },
  { menu: 'searchresults', token: 'search', label: 'Search', show: () => showSearch() },
];

let openMarket = () => {};
let shownMenu = 'allsports';
let asked = 0;   // the last list asked for; an earlier reply that comes later is dropped

function selectTab(menu) {
  shownMenu = menu;
  for (const button of document.querySelectorAll('#menuTabs .tab'))
    button.classList.toggle('selected', button.dataset.menu === menu);
  show($('searchForm'), menu === 'searchresults');
}

async function showFavourites() {
  const mine = ++asked;
  const reply = await request('/getFavourites');
  if (mine !== asked) return;
  showList(reply, 'mymarkets');
  if (reply.errorCode !== 0 && reply.errorText) notice(reply.errorText);  // the list could not be read
}

async function showMyBets() {
  const mine = ++asked;
  const reply = await request('/getActiveBets');
  if (mine === asked) showList(reply, 'activebets');
}

// The Search tab shows the field; the list changes with the first search.
function showSearch() {
  selectTab('searchresults');
  $('searchTerm').focus();
}

async function search(term) {
  const mine = ++asked;
  const reply = await request('/search', { SearchTerm: term });
  if (mine !== asked) return;
  if (reply.errorCode !== 0) {
    notice(reply.errorText);
    return;
  }
  showList(reply, 'searchresults');
}

async function nextRace(button) {
  button.disabled = true;
  try {
    const reply = await request('/nextHorseRace');
    const market = reply.value('market');
    if (reply.errorCode !== 0 || !market || market === '0') {
      notice(reply.errorText || t('noNextRace', 'No race found.'));
      return;
    }
    await openMarket({ exchange: reply.value('exchange'), market, event: '',
      name: reply.value('name').trim() });
  } catch (error) {
    // the refusal is shown by the request's listener
  } finally {
    button.disabled = false;
  }
}

function drawTabs() {
  const holder = $('menuTabs');
  const bar = el('div', '', { class: 'tabBar', role: 'tablist' });
  for (const tab of TABS) {
    const button = el('button', t(tab.token, tab.label), { type: 'button', class: 'tab',
      'data-menu': tab.menu, 'data-token': tab.token, role: 'tab' });
    // A tab's show may return a promise (a list asked for) or nothing.
    button.addEventListener('click', async () => {
      try {
        await tab.show();
      } catch (error) {
        // the refusal is shown by the request's listener
      }
    });
    bar.append(button);
  }
  const next = el('button', t('nextRace', 'Next race'), { type: 'button', id: 'nextRace',
    class: 'tab action', 'data-token': 'nextRace' });
  next.addEventListener('click', () => nextRace(next));
  bar.append(next);

  const form = el('form', '', { id: 'searchForm', autocomplete: 'off', role: 'search' });
  const field = el('input', '', { id: 'searchTerm', type: 'search', size: '16',
    placeholder: t('searchPlaceholder', 'Market or event') });
  const go = el('button', t('searchGo', 'Find'), { type: 'submit', id: 'searchGo', 'data-token': 'searchGo' });
  form.append(field, go);
  form.hidden = true;
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    // Anything typed goes: the server says why a term is too short.
    const term = field.value;
    if (term === '') return;
    search(term).catch(() => {});
  });
  holder.replaceChildren(bar, form);
}

export function wireTabs(onOpenMarket, currentMarket) {
  openMarket = onOpenMarket;
  drawTabs();
  setMenuHooks({
    itemDrawn: (item, entry, parent) => {
      const favourite = favouriteOf(entry, parent);
      item.prepend(starButton(() => favourite));
    },
    listShown: (menu, reply, atTop = true) => {
      if (menu === 'mymarkets' && atTop) learnFavourites(reply);
      selectTab(TABS.some((tab) => tab.menu === menu) ? menu : 'allsports');
      repaintStars();
    },
  });
  // The list on show follows a change of the favourites.
  onFavouritesChanged(() => {
    const atTop = document.querySelectorAll('#breadcrumb .crumb').length === 1;
    if (shownMenu === 'mymarkets' && atTop) showFavourites().catch(() => {});
  });
  wireMarketStar(currentMarket);
}
