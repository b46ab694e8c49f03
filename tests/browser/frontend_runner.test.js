// Runner details in Chromium against ovsrv and the test exchange's demo:
// the demo race's runner card shows its jockey and form from the catalogue;
// with the content-network address set to an https: test name the page
// asks for the silks at the addresses the replies give and shows them (the
// browser's request interception answers with a PNG: nothing leaves the
// machine), hides a silk that does not load, and shows names with markup as
// text.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_runner';
const CDN = 'https://silks.test';
const SILKS = CDN + '/feeds_images/Horses/SilkColours/';
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64');
const PAYLOAD = '<img src=x onerror="window.__pwned=1"> Bold & Co';
let server;
let browser;
let origin;
let page;
let seen;
const silkRequests = [];

async function shot(name) { await h.screenshot(page, TEST, name); }

const ex = (price) => ({ availableToBack: [{ price, size: 10 }], availableToLay: [{ price: price + 0.1, size: 10 }],
  tradedVolume: [] });

async function openMarket(market, event) {
  await page.goto(`${origin}/?Exchange=1&Market=${market}&Event=${event}`, { waitUntil: 'load' });
  await f.gridReady(page);
}

async function openCard(name) {
  await page.$$eval('#gridBody .runnerName', (all, n) => all.find((e) => e.textContent === n).click(), name);
  await h.waitFor(async () => (await cardShown())
    && (await page.$eval('#runnerCard .cardName', (e) => e.textContent)) === name, 10000, 'the card of ' + name);
  return page.$$eval('#runnerCard .cardFields tr', (rows) => Object.fromEntries(rows.map((r) =>
    [r.cells[0].textContent, r.cells[1].textContent])));
}

// The card floats (position: fixed), which leaves it without an offsetParent.
const cardShown = () => page.$eval('#runnerCard', (e) => !e.hidden && e.getClientRects().length > 0);

const silkState = (selector) => page.$$eval(selector, (all) => all.map((i) => ({
  src: i.getAttribute('src'), shown: !i.hidden && i.complete && i.naturalWidth > 0 })));

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.300000101', startIn: 3600,
    catalogue: { marketName: '1m Mdn Stks', description: { marketType: 'WIN' },
      eventType: { id: '7', name: 'Horse Racing' },
      event: { id: '29000101', name: 'Hilltop 2nd Jan', countryCode: 'GB', timezone: 'Europe/London', venue: 'Hilltop' },
      runners: [
        { selectionId: 81001, runnerName: 'Silver Birch', sortPriority: 1, metadata: { runnerId: '81001',
          CLOTH_NUMBER: '1', COLOURS_FILENAME: '81001.png', COLOURS_DESCRIPTION: 'Royal blue, white sleeves',
          JOCKEY_NAME: 'A Jockey', TRAINER_NAME: 'B Trainer', FORM: '1-12', STALL_DRAW: '4',
          SIRE_NAME: 'Sire One', DAM_NAME: 'Dam One', DAMSIRE_NAME: 'Old Sire', FORECASTPRICE_NUMERATOR: '5' } },
        { selectionId: 81002, runnerName: PAYLOAD, sortPriority: 2, metadata: { runnerId: '81002',
          CLOTH_NUMBER: '2', COLOURS_FILENAME: 'missing.png', JOCKEY_NAME: '<b>C</b> Rider', FORM: '0-]]>' } },
      ] },
    book: { runners: [{ selectionId: 81001, ex: ex(2.0) }, { selectionId: 81002, ex: ex(3.0) }] },
  }] });
  seen = f.track(page);
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith('https:')) {
      request.continue();
      return;
    }
    silkRequests.push(url);
    if (url === SILKS + '81001.png') request.respond({ status: 200, contentType: 'image/png', body: PNG });
    else request.respond({ status: 404, contentType: 'text/plain', body: 'none' });
  });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('#loginScreen:not([hidden])');
  f.setContentNetwork(server.home, CDN);
  await f.logIn(page, server.exchange.user, server.exchange.password);
});

after(() => h.stopAll(browser, server));

test('the demo race\'s runner card shows its jockey and form from the catalogue; no silk, nothing from elsewhere', async () => {
  await openMarket('125875153', '27869685');
  const fields = await openCard('Morning Lark');
  assert.strictEqual(fields.Jockey, 'J Rider');
  assert.strictEqual(fields.Form, '1-21');
  assert.strictEqual(fields.Trainer, 'T Yard');
  // No silk file: the blank silk from the server itself, none on the card.
  const grid = await silkState('#gridBody img.silk');
  assert.ok(grid.length > 0 && grid.every((s) => s.src === 'graphics/blanksilk.png'), JSON.stringify(grid));
  assert.deepStrictEqual(await silkState('#runnerCard img.silk'), [{ src: null, shown: false }]);
  assert.deepStrictEqual(silkRequests, []);
  await shot('01-demo-card');
  await page.click('#runnerCard .closeCard');
  assert.ok(!(await cardShown()));
});

test('silks come from the content network the server names; one that does not load is hidden', async () => {
  await openMarket('300000101', '29000101');
  await h.waitFor(async () => (await silkState('#gridBody img.silk')).some((s) => s.shown), 10000, 'the silk');
  const grid = await silkState('#gridBody img.silk');
  assert.deepStrictEqual(grid, [{ src: SILKS + '81001.png', shown: true }, { src: SILKS + 'missing.png', shown: false }]);
  const fields = await openCard('Silver Birch');
  assert.deepStrictEqual(fields, {
    Silks: 'Royal blue, white sleeves', Trainer: 'B Trainer', Jockey: 'A Jockey', Form: '1-12', Draw: '4',
    Sire: 'Sire One', Dam: 'Dam One', 'Dam\'s sire': 'Old Sire', 'Forecast price': '5',
  });
  await h.waitFor(async () => (await silkState('#runnerCard img.silk'))[0].shown, 10000, 'the card\'s silk');
  assert.strictEqual((await silkState('#runnerCard img.silk'))[0].src, SILKS + '81001.png');
  assert.ok(silkRequests.includes(SILKS + '81001.png') && silkRequests.includes(SILKS + 'missing.png'));
  assert.ok(silkRequests.every((url) => url.startsWith(SILKS)), JSON.stringify(silkRequests));
  await shot('02-silk-card');
});

test('a runner name and card texts with markup show as text and run nothing', async () => {
  const names = await page.$$eval('#gridBody .runnerName', (all) => all.map((e) => e.textContent));
  assert.ok(names.includes(PAYLOAD), JSON.stringify(names));
  const fields = await openCard(PAYLOAD);
  assert.strictEqual(fields.Jockey, '<b>C</b> Rider');
  assert.strictEqual(fields.Form, '0-]]>');
  assert.strictEqual(await page.$$eval('#runnerCard b, #grid b', (all) => all.length), 0);
  assert.strictEqual(await page.$$eval('img:not(.silk):not([src$=".png"])', (all) => all.length), 0);
  await f.heartbeats(page, 1);
  assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
  await shot('03-markup');
});

test('every other request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen.filter((entry) => !entry.url.startsWith(CDN)), origin);
});
