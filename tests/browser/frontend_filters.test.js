// The menu filters against ovsrv and the test exchange's demo, with one
// more race at an Irish venue: the panel shows the 18 stored flags;
// switching Ireland off sends the 18 elements in their order and the
// menu, read again, no longer lists the Irish race while the demo race
// stays; the choice survives a reload; switching it on brings the race back;
// a stored text that does not parse shows the defaults the server applies.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_filters';
const ORDER = ['includeAusExchange', 'includeUKExchange', 'nextHorseRaceIncludeAus', 'nextHorseRaceIncludeUK',
  'includeUKHorseRacing', 'includeIREHorseRacing', 'includeFRAHorseRacing', 'includeGERHorseRacing',
  'includeITAHorseRacing', 'includeUAEHorseRacing', 'includeTURHorseRacing', 'includeSGHorseRacing',
  'includeSWEHorseRacing', 'includeUSHorseRacing', 'includeAUSHorseRacing', 'includeNZLHorseRacing',
  'includeRSAHorseRacing', 'includeAllHorseRacing'];
let server;
let browser;
let origin;
let page;
let seen;

async function shot(name) { await h.screenshot(page, TEST, name); }

const IRISH = {
  marketId: '1.126000001', startIn: 1800,
  catalogue: { marketName: '1m Mdn', description: { marketType: 'WIN' },
    eventType: { id: '7', name: 'Horse Racing' },
    event: { id: '27900001', name: 'Galway 1st Jan', countryCode: 'IE', timezone: 'Europe/Dublin', venue: 'Galway' },
    runners: [{ selectionId: 81001, runnerName: 'Green Field', sortPriority: 1 },
      { selectionId: 81002, runnerName: 'Salt Marsh', sortPriority: 2 }] },
  book: { runners: [81001, 81002].map((selectionId, i) => ({ selectionId, ex: {
    availableToBack: [{ price: 3 + i, size: 50 }], availableToLay: [{ price: 3.05 + i, size: 50 }], tradedVolume: [] } })) },
};

const entries = () => page.$$eval('#menuItems button',
  (all) => all.map((b) => ({ text: b.textContent, market: b.classList.contains('market') })));

// From the top of the menu: Horse Racing, then the event whose name
// matches; resolves to its entries.
async function openEvent(name) {
  // Clicked in the page: the menu read again after a save may redraw the
  // breadcrumb between finding it and clicking it.
  await page.$eval('#breadcrumb .crumb', (b) => b.click());
  await h.waitFor(async () => (await entries()).some((e) => e.text === 'Horse Racing'), 20000, 'the sports');
  await page.$$eval('#menuItems button', (all) => all.find((b) => b.textContent === 'Horse Racing').click());
  await h.waitFor(async () => (await entries()).some((e) => e.text.includes(name)), 20000, name);
  await page.$$eval('#menuItems button', (all, n) => all.find((b) => b.textContent.includes(n)).click(), name);
  await h.waitFor(async () => (await page.$$eval('#breadcrumb .crumb', (all) => all.length)) === 3, 20000,
    'the event level');
  return entries();
}

async function openFilters() {
  if (await page.$eval('#filtersForm', (e) => e.hidden)) await page.click('#filtersButton');
  await page.waitForSelector('#filtersForm:not([hidden]) [data-filter]');
}

const flags = () => page.$$eval('#filtersForm [data-filter]', (all) => all.map((b) => [b.dataset.filter, b.checked]));

// The last "Filters" the page sent, as [name, value] pairs in order.
function sentFilters() {
  const sent = seen.map((entry) => new URL(entry.url)).filter((url) => url.pathname === '/setFilters');
  assert.ok(sent.length > 0, 'no /setFilters');
  const text = sent[sent.length - 1].searchParams.get('Filters');
  const match = text.match(/^<filters>(.*)<\/filters>$/);
  assert.ok(match, text);
  const pairs = Array.from(match[1].matchAll(/<(\w+)>(true|false)<\/\1>/g), (m) => [m[1], m[2]]);
  assert.strictEqual(pairs.map(([n, v]) => `<${n}>${v}</${n}>`).join(''), match[1], 'nothing else in the text');
  return pairs;
}

async function setIreland(on) {
  await openFilters();
  await page.$eval('#filtersForm [data-filter="includeIREHorseRacing"]', (e, v) => { e.checked = v; }, on);
  const before = seen.filter((entry) => entry.url.includes('/getSubMenu')).length;
  await page.click('#filtersSave');
  await h.waitFor(async () => f.visible(page, '#filtersMessage'), 10000, 'the save');
  assert.match(await page.$eval('#filtersMessage', (e) => e.textContent), /Saved/);
  // The menu was read again at its place.
  await h.waitFor(async () => seen.filter((entry) => entry.url.includes('/getSubMenu')).length > before, 10000,
    'the menu read again');
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  await f.control(server, 'POST', 'markets', { load: [IRISH] });
  seen = f.track(page);
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await f.logInTraining(page, server, origin);
});

after(() => h.stopAll(browser, server));

test('the panel shows the 18 stored flags in their order', async () => {
  assert.ok((await openEvent('Galway')).some((e) => e.market), 'the Irish race is listed');
  await openFilters();
  assert.deepStrictEqual(await flags(), ORDER.map((name) => [name, name !== 'includeAllHorseRacing']));
  await shot('01-filters');
});

test('Ireland off: the 18 elements go in order and the Irish race leaves the menu; the demo race stays', async () => {
  await setIreland(false);
  assert.deepStrictEqual(sentFilters(), ORDER.map((name) => [name,
    name !== 'includeAllHorseRacing' && name !== 'includeIREHorseRacing' ? 'true' : 'false']));
  // Read again at the event's level: no race left in it.
  await h.waitFor(async () => !(await entries()).some((e) => e.market), 10000, 'the race gone');
  await shot('02-ireland-off');
  assert.ok(!(await openEvent('Galway')).some((e) => e.market));
  assert.ok((await openEvent('Riverside')).some((e) => e.market && /Hcap/.test(e.text)), 'the demo race stays');
});

test('after a reload the panel and the menu keep the stored choice; Ireland on brings the race back', async () => {
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('#session:not([hidden])');
  await openFilters();
  const now = new Map(await flags());
  assert.strictEqual(now.get('includeIREHorseRacing'), false);
  assert.strictEqual(now.get('includeUKHorseRacing'), true);
  assert.ok(!(await openEvent('Galway')).some((e) => e.market));
  await setIreland(true);
  await h.waitFor(async () => (await entries()).some((e) => e.market), 10000, 'the race back');
  await shot('03-ireland-on');
});

test('a stored text that is no filters text shows the defaults the server applies, with a message', async () => {
  const status = await page.evaluate(async () => (await fetch('/setFilters?Username=x&Filters='
    + encodeURIComponent('<filters><includeUKHorseRacing>false'), { cache: 'no-store' })).status);
  assert.strictEqual(status, 200);
  if (!(await page.$eval('#filtersForm', (e) => e.hidden))) await page.click('#filtersButton');
  await openFilters();
  assert.deepStrictEqual(await flags(), ORDER.map((name) => [name, name !== 'includeAllHorseRacing']));
  assert.match(await page.$eval('#filtersMessage', (e) => e.textContent), /could not be read/);
  // Saving writes the page's own text again.
  await setIreland(true);
  assert.strictEqual(sentFilters().length, 18);
});

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
