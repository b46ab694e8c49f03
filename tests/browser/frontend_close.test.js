// A market's close in Chromium against ovsrv and the test exchange's demo:
// a matched training bet on the demo race and one on the demo match, then
// the exchange closes and settles both. The page stops polling the market
// and, once the server's bet-history worker has read the settled bets (a
// minute or more after the close), offers the settlement report, which
// opens in a new tab and shows the market's result. The report page loads
// only what the server serves (no 404, no console error), wears its own
// style sheet and logo, and its way back leads to the front end on the
// server's own port. Both markets close together: one wait for the bet
// history, the run's longest, serves both cases.
// runner: mostly waits
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_close';
const RACE = '125875153';
const WINNER = 8665860;   // Morning Lark
const MATCH = '200000001';
const NORTHTOWN = 47999;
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
    // One click at the best back price of each winner: the simulator matches it.
    await page.goto(`${origin}/?Exchange=1&Market=${MATCH}&Event=29000001`, { waitUntil: 'load' });
    await f.gridReady(page);
    await page.click('#oneClick');
    await page.click(`#gridBody tr[data-runner="${NORTHTOWN}-0"] td.back.best`);
    await h.waitFor(async () => (await page.$$('#matchedBody tr')).length > 0, 20000, 'the matched bet on the match');
    await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
    await f.gridReady(page);
    if (!(await page.$eval('#oneClick', (e) => e.checked))) await page.click('#oneClick');
    const row = `#gridBody tr[data-runner="${WINNER}-0"]`;
    await page.click(`${row} td.back.best`);
    await h.waitFor(async () => (await page.$$('#matchedBody tr')).length > 0, 20000, 'the matched training bet');
    assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 0);
    await shot('01-matched');

    await f.control(server, 'POST', 'settle', { marketId: '1.' + MATCH, winners: [NORTHTOWN] });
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

test('the report page loads only served files, shows its style and logo, and leads back to this server', async () => {
  // The match closed with the race: its report exists once the server says
  // it closed (its bet history read), as the page asks before it offers it.
  await h.waitFor(async () => page.evaluate(async (m) => /<isClosed>true</.test(
    await (await fetch(`/isClosed?Market=${m}&Exchange=1`)).text()), MATCH), 150000, 'the report of the match');
  const report = await browser.newPage();
  await report.goto(`${origin}/getClosedMarketStats?marketId=${MATCH}&exchangeId=1&MarketSummaryList=${MATCH}`,
    { waitUntil: 'load' });
  const replies = [];
  const errors = [];
  report.on('response', (response) => replies.push({ url: response.url(), status: response.status() }));
  report.on('requestfailed', (request) => replies.push({ url: request.url(), status: 0 }));
  report.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  report.on('pageerror', (error) => errors.push(error.message));
  await report.setViewport({ width: 1280, height: 800 });
  // Loaded again with the listeners on: the report is kept until fetched once,
  // so the first fetch's page is read from the cache of the tab.
  await report.waitForFunction(() => document.readyState === 'complete' && document.body
    && document.body.textContent.length > 0, { timeout: h.limit(20000) });
  const html = await report.evaluate(() => document.documentElement.outerHTML);
  await report.setRequestInterception(true);
  const again = (request) => {
    if (new URL(request.url()).pathname === '/getClosedMarketStats') {
      request.respond({ status: 200, contentType: 'text/html', body: html });
    } else {
      request.continue();
    }
  };
  report.on('request', again);
  await report.reload({ waitUntil: 'networkidle0' });
  await h.screenshot(report, TEST, '04-report-page');

  assert.match(await report.evaluate(() => document.body.textContent), /Northtown/);
  const assets = replies.filter((r) => new URL(r.url).pathname !== '/getClosedMarketStats');
  assert.ok(assets.length >= 2, JSON.stringify(replies));
  for (const reply of assets) {
    assert.ok(reply.url.startsWith(origin + '/'), `a file from elsewhere: ${reply.url}`);
    assert.strictEqual(reply.status, 200, reply.url);
  }
  assert.deepStrictEqual(errors, []);
  const look = await report.evaluate(() => ({
    logo: document.querySelector('img').naturalWidth,
    title: getComputedStyle(document.querySelector('.portlet-title')).backgroundColor,
    result: getComputedStyle(document.querySelector('h1.result')).color,
    back: document.querySelector('a.btn').href,
  }));
  assert.ok(look.logo > 0, 'the logo does not load');
  assert.notStrictEqual(look.title, 'rgba(0, 0, 0, 0)', 'the page has no style');
  // A winning bet: the result in green.
  assert.strictEqual(look.result, 'rgb(30, 122, 52)');
  assert.strictEqual(look.back, origin + '/index.html');
  report.off('request', again);
  await report.setRequestInterception(false);
  await Promise.all([report.waitForNavigation({ waitUntil: 'load' }), report.click('a.btn')]);
  assert.strictEqual(new URL(report.url()).origin, origin);
  await report.waitForSelector('#session:not([hidden]), #loginScreen:not([hidden])', { timeout: h.limit(10000) });
  await report.close();
});

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
