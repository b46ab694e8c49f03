// The menu tabs: search terms holding "&", "+", "%" and blanks
// reach the exchange as typed; the favourites of names holding a line
// break or "|" can be added and removed again from the list.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_tabs_texts';
const NAME = 'Cash & Carry + 100% Hcap';
let server;
let browser;
let origin;
let page;

const entries = () => page.$$eval('#menuItems li', (all) => all.map((li) => ({
  text: li.querySelector('button.menuItem').textContent,
  starred: li.querySelector('.star').classList.contains('on'),
})));

const ex = (price) => ({ availableToBack: [{ price, size: 10 }], availableToLay: [{ price: price + 0.1, size: 10 }],
  tradedVolume: [] });

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.300000301', startIn: 3600,
    catalogue: { marketName: NAME, description: { marketType: 'WIN' },
      eventType: { id: '7', name: 'Horse Racing' },
      event: { id: '29000301', name: 'Odd Park 4th Jan', countryCode: 'GB', timezone: 'Europe/London', venue: 'Odd Park' },
      runners: [{ selectionId: 83001, runnerName: 'One', sortPriority: 1 }] },
    book: { runners: [{ selectionId: 83001, ex: ex(2.0) }] },
  }] });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
});

after(() => h.stopAll(browser, server));

test('search terms with "&", "+", "%" and blanks reach the exchange as typed', { timeout: h.limit(120000) }, async () => {
  await page.click('#menuTabs .tab[data-menu="searchresults"]');
  await page.waitForSelector('#searchForm:not([hidden])');
  for (const term of ['cash & carry', '+ 100%', 'carry +']) {
    await f.control(server, 'POST', 'reset');
    await page.$eval('#searchTerm', (e) => { e.value = ''; });
    await page.$eval('#menuItems', (e) => e.replaceChildren());
    await page.type('#searchTerm', term);
    await page.click('#searchGo');
    await h.waitFor(async () => (await entries()).length > 0, 15000, 'results of ' + term);
    const sent = (await f.exchangeCalls(server, 'listMarketCatalogue')).map((r) => JSON.stringify(r));
    assert.ok(sent.some((s) => s.includes(JSON.stringify(term.toUpperCase()).slice(1, -1))), term + ': ' + sent);
  }
  await h.screenshot(page, TEST, '01-search');
});

test('an All sports list that answers late does not replace the Favourites asked for after it', { timeout: h.limit(90000) },
  async () => {
    await page.setRequestInterception(true);
    const hold = (request) => {
      if (request.url().includes('/getAllSports')) setTimeout(() => request.continue(), 1500);
      else request.continue();
    };
    page.on('request', hold);
    let answered = false;
    const done = (request) => { if (request.url().includes('/getAllSports')) answered = true; };
    page.on('requestfinished', done);
    try {
      await page.click('#menuTabs .tab[data-menu="allsports"]');
      await page.click('#menuTabs .tab[data-menu="mymarkets"]');
      await h.waitFor(async () => (await entries()).length === 4, 15000, 'the favourites');
      // The held reply has come, and a heartbeat more has let the page draw it.
      await h.waitFor(async () => answered, 15000, 'the held reply');
      await f.heartbeats(page, 1);
      assert.strictEqual(await page.$eval('#menuTabs .tab.selected', (b) => b.dataset.menu), 'mymarkets');
      assert.deepStrictEqual((await entries()).map((e) => e.text),
        ['Horse Racing - Todays Card', 'Soccer - Fixtures', 'Cricket', 'Greyhound - Todays Card']);
    } finally {
      page.off('request', hold);
      page.off('requestfinished', done);
      await page.setRequestInterception(false);
    }
  });

test('the open market\'s star waits for the market\'s name (a favourite without one would list as a blank entry)',
  { timeout: h.limit(90000) }, async () => {
    await page.setRequestInterception(true);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const hold = (request) => {
      if (request.url().includes('/getMarketInfo')) held.then(() => request.continue());
      else request.continue();
    };
    page.on('request', hold);
    try {
      await page.goto(`${origin}/?Exchange=1&Market=300000301&Event=29000301`, { waitUntil: 'load' });
      await h.waitFor(async () => f.visible(page, '#marketScreen'), 15000, 'the market screen');
      await f.heartbeats(page, 1);
      assert.strictEqual(await page.$eval('#marketTitle', (e) => e.textContent), '');
      assert.ok(await page.$eval('#marketStar', (e) => e.hidden), 'a star for a market without a name');
      // A click then (by the keyboard, or before the star is hidden) stores nothing.
      await page.$eval('#marketStar', (e) => e.click());
      await f.heartbeats(page, 1);
      const names = await page.evaluate(async () => {
        const text = await (await fetch('getFavourites', { cache: 'no-store' })).text();
        return [...new DOMParser().parseFromString(text, 'text/xml').getElementsByTagName('menuText')]
          .map((e) => e.textContent);
      });
      assert.ok(!names.includes(''), 'favourites: ' + JSON.stringify(names));
      release();
      await h.waitFor(async () => (await page.$eval('#marketTitle', (e) => e.textContent)).includes(NAME),
        15000, 'the name');
      await h.waitFor(async () => !(await page.$eval('#marketStar', (e) => e.hidden)), 5000, 'the star');
      await h.screenshot(page, TEST, '02-market-star');
    } finally {
      release();
      page.off('request', hold);
      await page.setRequestInterception(false);
    }
  });
