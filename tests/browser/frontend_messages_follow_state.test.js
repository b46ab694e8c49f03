// What the page says goes with its cause, in Chromium against ovsrv and the
// test exchange's demo race in training mode: a ladder's refusal of a click
// on stale prices goes once fresh prices are in (and the stale prices grey
// the runner list's prices too); a green-up's note that its bet waits goes
// once the bet is cancelled; the bets view writes a waiting bet's price as
// the ladder does; the header says the server does not answer
// instead of the last login state; the Search tab opens without a page
// error; the page's timings leave no marks behind.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_messages_follow_state';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const ML = 8665860;
let server;
let browser;
let origin;
let page;
const errors = [];
const held = [];          // ladder polls held back while `holding`
let holding = false;
let statusDown = false;   // the heartbeat gets no reply
let betsReply = null;     // the bets poll's reply while set

const ladder = '.ladder[data-slot="1"]';
const message = () => page.$eval(`${ladder} .ladderMessage`, (m) => (m.hidden ? '' : m.textContent));
const stale = () => page.$eval('#ladderView .ladderSlots', (e) => e.classList.contains('stale'));

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (holding && path === '/getLadderPrices') held.push(request);
    else if (statusDown && path === '/getStatus') request.abort('connectionrefused');
    else if (betsReply && path === '/getBets') request.respond({ status: 200, contentType: 'text/xml', body: betsReply });
    else request.continue();
  });
  await f.control(server, 'POST', 'options', { drift: false });
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: { runners: [
    { selectionId: ML, ...f.levelBook(3.0) }] } }] });
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  const row = `#ladderView .ladderRunners tr[data-runner="${ML}-0"]`;
  await h.waitFor(async () => (await page.$$(row)).length === 1, 20000, 'the runner list');
  await page.select(`${row} select`, '1');
  await h.waitFor(async () => (await page.$$(`${ladder} tbody tr[data-price="3"] td.backMoney`)).length === 1, 15000,
    'ladder 1 at 3.00');
});

after(() => h.stopAll(browser, server));

test('a click refused on stale prices: its message goes once fresh prices are in', async () => {
  holding = true;
  await h.waitFor(stale, 15000, 'the prices to go stale');
  // The runner list's prices grey with the ladders' (asserted at the end).
  const greyed = await page.$eval('#ladderView .ladderRunners tbody tr td.back', (td) => Number(getComputedStyle(td).opacity));
  await page.click(`${ladder} tbody tr[data-price="${f.ticksAbove(3.0, 3)}"] td.backMoney`);
  await h.waitFor(async () => /old: one-click betting is off/.test(await message()), 5000, 'the stale refusal');
  await h.screenshot(page, TEST, '01-stale-refusal');
  holding = false;
  for (const request of held.splice(0)) request.continue();
  await h.waitFor(async () => !(await stale()), 15000, 'fresh prices');
  await h.waitFor(async () => (await message()) === '', 5000, 'the stale refusal to go with fresh prices');
  assert.ok(greyed < 1, 'the runner list\'s prices were not greyed: opacity ' + greyed);
  assert.deepStrictEqual(errors, []);
});

test('a green-up whose bet waits says so; the note goes once the bets view\'s Cancel all took that bet', async () => {
  await page.click(`${ladder} tbody tr[data-price="3"] td.backMoney`);
  await h.waitFor(async () => page.$eval(ladder, (root) => root.querySelectorAll('.ladderMatched li').length > 0),
    15000, 'the matched back');
  // Traded at 2.50, below every back offer: the green-up's lay there waits.
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: { runners: [
    { selectionId: ML, ...f.levelBook(3.0), lastPriceTraded: 2.5 }] } }] });
  await h.waitFor(async () => (await page.$eval(`${ladder} .figure.ltp .value`, (e) => Number(e.textContent))) === 2.5,
    10000, 'the last traded price at 2.50');
  await page.click(`${ladder} .greenUp`);
  await h.waitFor(async () => /green-up bet is waiting/.test(await message()), 15000, 'the waiting green-up note');
  await h.screenshot(page, TEST, '02-green-up-waiting');
  // The bets view's Cancel all: no click on the ladder clears its note.
  await page.click('#cancelAll');
  await h.waitFor(async () => page.$eval(ladder, (root) => root.querySelectorAll('.ladderUnmatched li').length === 0),
    15000, 'the green-up bet cancelled');
  await h.waitFor(async () => !/green-up bet is waiting/.test(await message()), 5000, 'the note to go with its bet');
  assert.deepStrictEqual(errors, []);
});

test('the bets view writes a waiting bet\'s price as the ladder does', async () => {
  // A bet still on its way to the exchange, as the server lists it.
  betsReply = '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><unmatched><bet><exchangeId>1</exchangeId>'
    + `<marketId>${RACE.market}</marketId><marketName>2m Hcap</marketName><betId>L07</betId><backOrLay>lay</backOrLay>`
    + `<runnerId>${ML}-0</runnerId><runnerName>Morning Lark</runnerName><unplaced>false</unplaced><lock>dislock</lock>`
    + '<pl>-3.20!</pl><stake>2.00</stake><price>2.6</price></bet></unmatched><matched></matched></OVR>';
  const price = () => page.$eval('#unmatchedBody tr[data-bet="L07"]', (r) => r.cells[2].textContent).catch(() => null);
  await h.waitFor(async () => (await price()) !== null, 10000, 'the waiting bet in the bets view');
  betsReply = null;
  assert.strictEqual(await price(), '2.60');
  await h.waitFor(async () => (await price()) === null, 10000, 'the bets view as the server has it');
});

test('a server that does not answer: the header no longer says logged in', async () => {
  const line = () => page.$eval('#statusLine', (e) => e.textContent);
  await h.waitFor(async () => /Logged in/.test(await line()), 10000, 'the logged-in line');
  statusDown = true;
  await h.waitFor(async () => f.visible(page, '#serverDown'), 10000, 'the server-down banner');
  await h.waitFor(async () => !/Logged in|API running/.test(await line()), 5000, 'the line to drop the login');
  await h.screenshot(page, TEST, '03-server-down');
  statusDown = false;
  await h.waitFor(async () => /Logged in/.test(await line()), 10000, 'the logged-in line again');
});

test('the Search tab opens without a page error; the page\'s timings leave no marks', async () => {
  // The page's own record of its errors: one thrown by the click's handler
  // is in it once the click is dispatched.
  await page.evaluate(() => {
    window.seenErrors = [];
    window.addEventListener('error', (event) => window.seenErrors.push(event.message));
    window.addEventListener('unhandledrejection', (event) => window.seenErrors.push(String(event.reason)));
  });
  await page.click('#menuTabs .tab[data-menu="searchresults"]');
  await h.waitFor(async () => f.visible(page, '#searchForm'), 5000, 'the search field');
  assert.deepStrictEqual(await page.evaluate(() => window.seenErrors), []);
  const entries = await page.evaluate(() => ({ marks: performance.getEntriesByType('mark').length,
    updates: performance.getEntriesByName('ladderUpdate').length }));
  assert.ok(entries.updates > 0, JSON.stringify(entries));
  assert.strictEqual(entries.marks, 0);
});
