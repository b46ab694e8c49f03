// The demo scenario in Chromium against ovsrv and the test exchange's demo:
// log in, switch to training, walk the menu to the demo race, open it, place
// a bet from the slip ten ticks above the best back price, see it with its
// simulated id and the wallet's reserve, cancel it; nothing reaches the
// exchange's order operations. Then the reload, one-click trading, the mode
// refusal and a market with hostile names.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_demo';
let server;
let browser;
let origin;
let page;
let seen;
let missing = [];

// The commands the page uses; a test needing one the server answers 404
// is skipped, saying which.
const COMMANDS = ['/getInitialMarket', '/getMarketPrices', '/getBets', '/betRunner', '/cancelBet',
  '/cancelAllBets', '/isClosed', '/setInitialMarket', '/setActiveWindow', '/getGlobalStakes',
  '/getAccountStatus', '/setOperatingMode', '/setTrainingWallet'];

function skipUnlessServed(t) {
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

async function shot(name) { await h.screenshot(page, TEST, name); }

async function text(selector) { return page.$eval(selector, (e) => e.textContent.trim()); }

const gridReady = () => f.gridReady(page);

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  missing = await f.unserved(server, COMMANDS);
  seen = f.track(page);
});

after(() => h.stopAll(browser, server));

test('demo scenario: a training bet placed from the slip and cancelled', async (t) => {
  if (skipUnlessServed(t)) return;
  await f.trainingBetScenario(page, origin, server.exchange, shot);
  assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 0);
  assert.strictEqual((await f.exchangeCalls(server, 'cancelOrders')).length, 0);
});

test('a reload returns to the market and the menu position without a new login', async (t) => {
  if (skipUnlessServed(t)) return;
  const crumbs = await page.$$eval('#breadcrumb .crumb', (all) => all.map((b) => b.textContent));
  await page.reload({ waitUntil: 'load' });
  await gridReady();
  assert.ok(!(await f.visible(page, '#loginScreen')));
  assert.match(await text('#marketTitle'), /\S/);
  assert.deepStrictEqual(await page.$$eval('#breadcrumb .crumb', (all) => all.map((b) => b.textContent)), crumbs);
  await shot('08-reloaded');
});

test('trading mode: one click on the best back price places the stake button\'s amount', async (t) => {
  if (skipUnlessServed(t)) return;
  await page.click('#trainingSwitch');
  await h.waitFor(async () => !(await f.visible(page, '#trainingBanner')), 10000, 'trading mode');
  await gridReady();
  const stake = await page.$eval('#stakeButtons .stake.selected', (b) => b.dataset.stake);
  await page.click('#oneClick');
  const best = await page.$eval('#gridBody tr td.back.best', (c) => Number(c.dataset.price));
  await page.click('#gridBody tr td.back.best');
  await h.waitFor(async () => (await f.exchangeCalls(server, 'placeOrders')).length === 1, 15000, 'placeOrders');
  const [call] = await f.exchangeCalls(server, 'placeOrders');
  const instruction = JSON.parse(call.body).instructions[0];
  assert.strictEqual(instruction.limitOrder.price, best);
  assert.strictEqual(Number(instruction.limitOrder.size), Number(stake));
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr, #matchedBody tr')).length > 0, 15000,
    'the bet in the lists');
  await shot('09-one-click');
  await page.click('#oneClick');
});

test('training refused while a trading bet waits: the refusal shows, the switch stays', async (t) => {
  if (skipUnlessServed(t)) return;
  // A bet far from the prices stays unmatched.
  await page.click('#gridBody tr td.lay.best');
  await page.waitForSelector('#slip:not([hidden])');
  await page.$eval('#slipPrice', (e) => { e.value = '1.01'; });
  await page.click('#slipPlace');
  // Waiting at the exchange: its row shows the exchange's id, not an
  // instruction's "L" id.
  await h.waitFor(async () => page.$$eval('#unmatchedBody tr', (all) => all.some((r) =>
    r.cells[2].textContent === '1.01' && /^[0-9A-F]+$/i.test(r.dataset.bet))), 15000, 'the waiting bet');
  // Clicked in the page: the header's figures change width while the
  // market fills in, so a click at a point may miss the switch.
  await page.$eval('#trainingSwitch', (e) => e.click());
  await h.waitFor(async () => f.visible(page, '#notice'), 20000, 'the refusal');
  assert.notStrictEqual(await text('#notice'), '');
  assert.strictEqual(await page.$eval('#trainingSwitch', (e) => e.checked), false);
  assert.ok(!(await f.visible(page, '#trainingBanner')));
  await shot('10-refused');
  await page.click('#cancelAll');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 0, 15000, 'cancel all');
});

test('hostile names show literally and run nothing', async (t) => {
  if (skipUnlessServed(t)) return;
  const payload = '<img src=x onerror="window.__pwned=1">';
  const ex = (price) => ({ availableToBack: [{ price, size: 10 }], availableToLay: [{ price: price + 0.02, size: 10 }],
    tradedVolume: [] });
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.300000001', startIn: 3600,
    catalogue: { marketName: 'Odds ' + payload + ' ]]>', description: { marketType: 'MATCH_ODDS' },
      eventType: { id: '1', name: 'Soccer' },
      event: { id: '29000002', name: 'Evil ' + payload + ' v Town ]]>', countryCode: 'GB', timezone: 'Europe/London' },
      runners: [{ selectionId: 71001, runnerName: payload, sortPriority: 1 },
        { selectionId: 71002, runnerName: 'Pay ]]> day', sortPriority: 2 }] },
    book: { runners: [{ selectionId: 71001, ex: ex(2.0) }, { selectionId: 71002, ex: ex(3.0) }] },
  }] });
  await page.goto(origin + '/?Exchange=1&Market=300000001&Event=29000002', { waitUntil: 'load' });
  await gridReady();
  const names = await page.$$eval('#gridBody .runnerName', (all) => all.map((e) => e.textContent));
  assert.ok(names.some((n) => n.includes('<img')), JSON.stringify(names));
  assert.ok(names.some((n) => n.includes(']]>')), JSON.stringify(names));
  // The runners' silks (here the sport's icon) are the grid's only images.
  assert.strictEqual(await page.$$eval('#grid img:not(.silk), #marketTitle img, #menu img', (all) => all.length), 0);
  assert.ok((await page.$$eval('#grid img.silk', (all) => all.map((i) => i.getAttribute('src'))))
    .every((src) => src === 'graphics/sportsicons/1.png'));
  await f.heartbeats(page, 2);
  assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
  await shot('11-hostile');
});

test('every request went to the server itself and none was refused', (t) => {
  if (skipUnlessServed(t)) return;
  f.assertCleanRequests(seen, origin);
});
