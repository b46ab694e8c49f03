// The menu tabs in Chromium against ovsrv and the test exchange's demo:
// Favourites (the default four, a star adds the open race first, a star in
// the list removes it), Next race, My bets, Search, and the tab a reload
// restores; the content-security policy widened for silk images only.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_tabs';
const RACE = '125875153';
const DEFAULTS = ['Horse Racing - Todays Card', 'Soccer - Fixtures', 'Cricket', 'Greyhound - Todays Card'];
let server;
let browser;
let origin;
let page;
let seen;

async function shot(name) { await h.screenshot(page, TEST, name); }

const entries = () => page.$$eval('#menuItems li', (all) => all.map((li) => ({
  text: li.querySelector('button.menuItem').textContent,
  starred: li.querySelector('.star').classList.contains('on'),
})));

const selectedTab = () => page.$eval('#menuTabs .tab.selected', (b) => b.dataset.menu).catch(() => '');

async function clickTab(menu) {
  await page.click(`#menuTabs .tab[data-menu="${menu}"]`);
  await h.waitFor(async () => (await selectedTab()) === menu, 10000, `the ${menu} tab`);
}

async function waitForEntries(test, what) {
  await h.waitFor(async () => test(await entries()), 15000, what);
  return entries();
}

async function marketOpen(market) {
  await h.waitFor(async () => page.url().includes('Market=' + market), 15000, 'market ' + market);
  await f.gridReady(page);
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  // A bet of the account that stands at the exchange before the login: the
  // first list of markets with bets, read at the login, holds its market.
  await f.control(server, 'POST', 'orders', { place: { marketId: '1.' + RACE, instructions: [{
    selectionId: 8665860, handicap: 0, side: 'BACK', orderType: 'LIMIT',
    limitOrder: { size: 2, price: 1000, persistenceType: 'LAPSE' } }] } });
  seen = f.track(page);
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
});

after(() => h.stopAll(browser, server));

test('the policy lets images come from the server and https: addresses, nothing else from elsewhere', () => {
  const index = fs.readFileSync(path.join(process.env.OV_STAGED_HTDOCS, 'index.html'), 'utf8');
  const policy = index.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
  const directives = new Map(policy.split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v.join(' ')]));
  assert.strictEqual(directives.get('img-src'), "'self' https:");
  for (const name of ['default-src', 'script-src', 'style-src', 'connect-src', 'font-src', 'media-src'])
    assert.strictEqual(directives.get(name), "'self'", name);
  assert.strictEqual(directives.get('object-src'), "'none'");
});

test('Favourites lists the default four before any change', async () => {
  await clickTab('mymarkets');
  // Starred, all four: the tab shown before may list four entries too.
  const list = await waitForEntries((all) => all.length === 4 && all.every((e) => e.starred), 'the default favourites');
  assert.deepStrictEqual(list.map((e) => e.text), DEFAULTS);
  assert.ok(list.every((e) => e.starred), JSON.stringify(list));
  await shot('01-favourites');
});

test('Next race opens the demo race', async () => {
  await page.click('#nextRace');
  await marketOpen(RACE);
  assert.match(await page.$eval('#marketTitle', (e) => e.textContent), /Hcap/);
  await shot('02-next-race');
});

test('starring the open race adds it first; a reload restores the tab and the list; its star in the list removes it', async () => {
  assert.strictEqual(await page.$eval('#marketStar', (b) => b.classList.contains('on')), false);
  await page.click('#marketStar');
  await h.waitFor(async () => page.$eval('#marketStar', (b) => b.classList.contains('on')), 10000, 'the star');
  const list = await waitForEntries((all) => all.length === 5, 'the race among the favourites');
  assert.match(list[0].text, /Hcap/);
  assert.deepStrictEqual(list.slice(1).map((e) => e.text), DEFAULTS);
  await shot('03-starred');

  await page.reload({ waitUntil: 'load' });
  await marketOpen(RACE);
  await h.waitFor(async () => (await selectedTab()) === 'mymarkets', 10000, 'the restored tab');
  const restored = await waitForEntries((all) => all.length === 5, 'the restored list');
  assert.deepStrictEqual(restored.map((e) => e.text), list.map((e) => e.text));
  assert.ok(await page.$eval('#marketStar', (b) => b.classList.contains('on')));
  await shot('04-reloaded');

  // The list entry opens the race; its star takes it out.
  await page.$$eval('#menuItems li .star', (all) => all[0].click());
  const after = await waitForEntries((all) => all.length === 4, 'the race gone');
  assert.deepStrictEqual(after.map((e) => e.text), DEFAULTS);
  await h.waitFor(async () => !(await page.$eval('#marketStar', (b) => b.classList.contains('on'))), 10000,
    'the open market unstarred');
  await shot('05-unstarred');
});

test('a star on a menu level\'s entry adds it; the server refuses nothing', async () => {
  await page.click('#breadcrumb .crumb');
  await h.waitFor(async () => (await selectedTab()) === 'allsports', 10000, 'all sports');
  const sports = await waitForEntries((all) => all.some((e) => e.text === 'Soccer'), 'the sports');
  const soccer = sports.findIndex((e) => e.text === 'Soccer');
  assert.strictEqual(sports[soccer].starred, false);
  await page.$$eval('#menuItems li .star', (all, i) => all[i].click(), soccer);
  await h.waitFor(async () => (await entries())[soccer].starred, 10000, 'the star on Soccer');
  await clickTab('mymarkets');
  const list = await waitForEntries((all) => all.length === 5, 'Soccer among the favourites');
  assert.strictEqual(list[0].text, 'Soccer');
  await page.$$eval('#menuItems li .star', (all) => all[0].click());
  await waitForEntries((all) => all.length === 4, 'Soccer gone again');
});

test('a market name with a line break and "|" is starred as one favourite and can be unstarred', async () => {
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.300000201', startIn: 3600,
    catalogue: { marketName: 'Match Odds', description: { marketType: 'MATCH_ODDS' },
      eventType: { id: '1', name: 'Soccer' },
      event: { id: '29000201', name: 'Pipe | Line\n0|13|0|Injected', countryCode: 'GB', timezone: 'Europe/London' },
      runners: [{ selectionId: 72001, runnerName: 'Pipe', sortPriority: 1 },
        { selectionId: 72002, runnerName: 'Line', sortPriority: 2 }] },
    book: { runners: [{ selectionId: 72001, ex: { availableToBack: [{ price: 2, size: 10 }] } },
      { selectionId: 72002, ex: { availableToBack: [{ price: 3, size: 10 }] } }] },
  }] });
  await page.goto(origin + '/?Exchange=1&Market=300000201&Event=29000201', { waitUntil: 'load' });
  await f.gridReady(page);
  await clickTab('mymarkets');
  await waitForEntries((all) => all.length === 4, 'the default favourites');
  await page.click('#marketStar');
  const list = await waitForEntries((all) => all.length === 5, 'the market among the favourites');
  assert.match(list[0].text, /^Pipe \/ Line 0\/13\/0\/Injected/);
  assert.deepStrictEqual(list.slice(1).map((e) => e.text), DEFAULTS);
  await page.$$eval('#menuItems li .star', (all) => all[0].click());
  const after = await waitForEntries((all) => all.length === 4, 'the market gone');
  assert.deepStrictEqual(after.map((e) => e.text), DEFAULTS);
});

test('My bets lists the market of the account\'s bet and opens it', async () => {
  await page.click('#breadcrumb .crumb');   // off the race first
  await clickTab('activebets');
  const list = await waitForEntries((all) => all.length > 0, 'the markets with bets');
  assert.strictEqual(list.length, 1, JSON.stringify(list));
  assert.match(list[0].text, /Hcap/);
  await shot('06-my-bets');
  await page.evaluate(() => history.replaceState(null, '', '/'));
  await page.$$eval('#menuItems button.menuItem', (all) => all[0].click());
  await marketOpen(RACE);
});

test('Search finds the demo race by a word of its name and opens it; a short term shows the server\'s reason', async () => {
  await clickTab('searchresults');
  assert.ok(await f.visible(page, '#searchTerm'));
  await page.type('#searchTerm', '  ab ');
  await page.click('#searchGo');
  await h.waitFor(async () => f.visible(page, '#notice'), 10000, 'the refusal');
  assert.match(await page.$eval('#notice', (e) => e.textContent), /3 characters/);
  await page.$eval('#searchTerm', (e) => { e.value = ''; });
  await page.type('#searchTerm', 'hcap');
  await page.click('#searchGo');
  const list = await waitForEntries((all) => all.length > 0, 'the search results');
  assert.match(list[0].text, /Hcap/);
  await shot('07-search');
  await page.evaluate(() => history.replaceState(null, '', '/'));
  await page.$$eval('#menuItems button.menuItem', (all) => all[0].click());
  await marketOpen(RACE);
});

test('a reload restores the tab of the list shown last', async () => {
  const cases = [
    { menu: 'searchresults', show: async () => {
      await clickTab('searchresults');
      await page.$eval('#searchTerm', (e) => { e.value = ''; });
      await page.type('#searchTerm', 'riverside');
      await page.click('#searchGo');
    } },
    { menu: 'activebets', show: () => clickTab('activebets') },
    { menu: 'mymarkets', show: () => clickTab('mymarkets') },
    { menu: 'allsports', show: () => page.click('#breadcrumb .crumb') },
  ];
  for (const c of cases) {
    await c.show();
    await h.waitFor(async () => (await selectedTab()) === c.menu, 10000, 'the ' + c.menu + ' tab');
    const before = await waitForEntries((all) => all.length > 0, c.menu + ' entries');
    await page.reload({ waitUntil: 'load' });
    await h.waitFor(async () => (await selectedTab()) === c.menu, 10000, 'the restored ' + c.menu);
    const after = await waitForEntries((all) => all.length === before.length, c.menu + ' restored');
    assert.deepStrictEqual(after.map((e) => e.text), before.map((e) => e.text), c.menu);
  }
  await shot('08-restored');
});

test('a favourite opened into its level and restored by a reload: the level\'s entries are no favourites', async () => {
  await clickTab('mymarkets');
  await waitForEntries((all) => all.length === 4, 'the favourites');
  await page.$$eval('#menuItems button.menuItem', (all) => all.find((b) => b.textContent === 'Horse Racing - Todays Card')
    .click());
  await waitForEntries((all) => all.some((e) => /Hcap/.test(e.text)), 'the day\'s card');
  await page.reload({ waitUntil: 'load' });
  await h.waitFor(async () => (await selectedTab()) === 'mymarkets', 10000, 'the restored tab');
  const card = await waitForEntries((all) => all.some((e) => /Hcap/.test(e.text)), 'the restored card');
  assert.ok(card.every((e) => !e.starred), JSON.stringify(card));
  await shot('09-todays-card');
});

test('a list that answers late does not replace the one asked for after it', async () => {
  await page.setRequestInterception(true);
  const hold = (request) => {
    if (request.url().includes('/getActiveBets')) setTimeout(() => request.continue(), 1500);
    else request.continue();
  };
  page.on('request', hold);
  let answered = false;
  const done = (request) => { if (request.url().includes('/getActiveBets')) answered = true; };
  page.on('requestfinished', done);
  try {
    await page.click('#menuTabs .tab[data-menu="activebets"]');
    await page.click('#menuTabs .tab[data-menu="mymarkets"]');
    await waitForEntries((all) => all.length === 4, 'the favourites');
    // The held reply has come, and a heartbeat more has let the page draw it.
    await h.waitFor(async () => answered, 15000, 'the held reply');
    await f.heartbeats(page, 1);
    assert.strictEqual(await selectedTab(), 'mymarkets');
    assert.deepStrictEqual((await entries()).map((e) => e.text), DEFAULTS);
  } finally {
    page.off('request', hold);
    page.off('requestfinished', done);
    await page.setRequestInterception(false);
  }
});

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
