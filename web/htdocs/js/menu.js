// The sports menu: "/getAllSports" at the top, "/getSubMenu" for an entry
// without a market, a breadcrumb back; an entry with a market opens it.
import { $, el } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';

// The path below the top: { exchange, event, menuText } per level.
let levels = [];
let openMarket = () => {};
// Hooks of the menu tabs: each drawn entry (its list item and entry), and
// the list a menu command or the restored position made current (with
// whether the entries are that list's own or those of a level below it).
let itemDrawn = () => {};
let listShown = () => {};

function entryOf(reply, node) {
  return {
    exchange: reply.value('exchange', node),
    market: reply.value('market', node),
    event: reply.value('event', node),
    parentEvent: reply.value('parentEvent', node),
    menuText: reply.value('menuText', node),
    startTime: reply.value('startTime', node),
  };
}

function drawBreadcrumb() {
  const crumb = $('breadcrumb');
  crumb.replaceChildren();
  const top = el('button', t('allSports', 'All sports'), { type: 'button', class: 'crumb' });
  top.addEventListener('click', () => goBack(0));
  crumb.append(top);
  levels.forEach((level, index) => {
    const button = el('button', level.menuText, { type: 'button', class: 'crumb' });
    button.addEventListener('click', () => goBack(index + 1));
    crumb.append(' / ', button);
  });
}

function drawItems(reply, nodes) {
  const list = $('menuItems');
  list.replaceChildren();
  const parent = levels.length ? levels[levels.length - 1].event : '0';
  for (const node of nodes) {
    const entry = entryOf(reply, node);
    const button = el('button', entry.menuText, { type: 'button', class: 'menuItem' });
    if (entry.market && entry.market !== '0') {
      button.classList.add('market');
      // A favourite names its market's event; a menu level's markets have 0.
      const event = entry.event && entry.event !== '0' ? entry.event : parent;
      button.addEventListener('click', () => openMarket({
        exchange: entry.exchange, market: entry.market, event, name: entry.menuText,
      }));
    } else {
      button.addEventListener('click', () => openLevel(entry));
    }
    const item = el('li');
    item.append(button);
    itemDrawn(item, entry, parent);
    list.append(item);
  }
  drawBreadcrumb();
}

// The top level's entries and those of a level sit directly in the reply.
function itemsOf(reply) {
  return reply.all('sport').filter((node) => node.parentNode === reply.doc.documentElement);
}

// `current()` false: another list was asked for meanwhile, this reply goes.
export async function showAllSports(current = () => true) {
  const reply = await request('/getAllSports');
  if (!current()) return;
  levels = [];
  drawItems(reply, itemsOf(reply));
  listShown('allsports', reply);
}

// A list of entries at the top ("/getFavourites", "/getActiveBets",
// "/search"): the server made it the menu's position, named `menu`.
export function showList(reply, menu) {
  levels = [];
  drawItems(reply, itemsOf(reply));
  listShown(menu, reply);
}

async function openLevel(entry) {
  const reply = await request('/getSubMenu',
    { Exchange: entry.exchange, Event: entry.event, MenuText: entry.menuText });
  levels.push({ exchange: entry.exchange, event: entry.event, menuText: entry.menuText });
  drawItems(reply, itemsOf(reply));
}

// Back to `depth` levels below the top: the server's path is rebuilt from
// the top, so a reload finds the same place.
async function goBack(depth) {
  const path = levels.slice(0, depth);
  await showAllSports();
  for (const level of path) await openLevel(level);
}

// The menu position "/getInitialMarket" reports, without asking the
// exchange again; none: the top level.
export async function restoreMenu(reply) {
  const navigation = reply.doc.getElementsByTagName('navigation')[0];
  if (!navigation) {
    await showAllSports();
    return;
  }
  const active = reply.value('activeMenu', navigation);
  levels = reply.all('subMenu', navigation).map((node) => ({
    exchange: reply.value('exchange', node),
    event: reply.value('event', node),
    menuText: reply.value('menuText', node),
  }));
  const items = reply.all('sport', navigation).filter((node) => node.parentNode === navigation);
  drawItems(reply, items);
  listShown(active || 'allsports', reply, levels.length === 0);
}

// The same place read again (after the filters changed).
export async function reloadMenu() { await goBack(levels.length); }

export function wireMenu(onOpenMarket) { openMarket = onOpenMarket; }

export function setMenuHooks(hooks) {
  if (hooks.itemDrawn) itemDrawn = hooks.itemDrawn;
  if (hooks.listShown) listShown = hooks.listShown;
}
