// A market's close in Chromium against ovsrv and the test exchange's demo:
// a matched training bet on the demo race, then the exchange closes and
// settles the race. The page stops polling the market and, once the
// server's bet-history worker has read the settled bets (a minute or more
// after the close), offers the settlement report, which opens in a new tab
// and shows the market's result. Slow by nature: its own file.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_close';
const RACE = '125875153';
const WINNER = 8665860;   // Morning Lark
let server;
let browser;
let origin;
let page;
let seen;

async function shot(name) { await h.screenshot(page, TEST, name); }

const pricePolls = () => seen.filter((e) => e.url.includes('/getMarketPrices?') && e.url.includes(RACE)).length;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  // Still prices: a drift of the winner's book between the page's draw and
  // the click leaves the one-click bet unmatched.
  await f.control(server, 'POST', 'options', { drift: false });
  seen = f.track(page);
  await f.logInTraining(page, server, origin);
});

after(() => h.stopAll(browser, server));

test('the closed and settled race stops its polls and offers its report, which shows the result', { timeout: h.limit(240000) },
  async () => {
    await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
    await f.gridReady(page);
    // One click at the best back price of the winner: the simulator matches it.
    await page.click('#oneClick');
    const row = `#gridBody tr[data-runner="${WINNER}-0"]`;
    await page.click(`${row} td.back.best`);
    await h.waitFor(async () => (await page.$$('#matchedBody tr')).length > 0, 20000, 'the matched training bet');
    assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 0);
    await shot('01-matched');

    await f.control(server, 'POST', 'settle', { marketId: '1.' + RACE, winners: [WINNER] });
    // The report exists once the bet history is read: a minute or more.
    await h.waitFor(async () => f.visible(page, '#closedBox'), 150000, 'the report offered');
    const polls = pricePolls();
    await f.heartbeats(page, 2);
    assert.strictEqual(pricePolls(), polls, 'the closed market is polled no more');
    await shot('02-closed');

    const opened = new Promise((resolve) => browser.once('targetcreated', resolve));
    await page.click('#reportButton');
    const report = await (await opened).page();
    await report.waitForFunction(() => document.readyState === 'complete' && document.body
      && document.body.textContent.length > 0, { timeout: h.limit(20000) });
    const address = new URL(report.url());
    assert.strictEqual(address.origin, origin);
    assert.strictEqual(address.pathname, '/getClosedMarketStats');
    assert.deepStrictEqual([address.searchParams.get('marketId'), address.searchParams.get('exchangeId'),
      address.searchParams.get('MarketSummaryList')], [RACE, '1', RACE]);
    const body = await report.evaluate(() => document.body.textContent);
    assert.match(body, /Hcap/);
    assert.match(body, /Morning Lark/);
    assert.match(body, /Won/);
    assert.doesNotMatch(body, /Market not found/);
    await h.screenshot(report, TEST, '03-report');
    await report.close();
  });

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
