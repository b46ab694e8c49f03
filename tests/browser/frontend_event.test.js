// The event screen in Chromium against ovsrv and the test exchange: an event
// of three markets loaded through the exchange's "markets" control is laid
// out in its columns, a move of one book shows in the right market, picking
// a runner shows its event ladder, a back click on the ladder places a
// training bet that the event's bets list shows, the poll carries every
// parameter, and a closed event offers its settlement report.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_event';
const EVENT = '28000001';
const MARKETS = [['500000001', '1m Mdn', 'WIN'], ['500000002', 'To Be Placed', 'PLACE'],
  ['500000003', 'Forecast', 'FORECAST']];
const RUNNERS = [[501, 'Alpha', 2.0], [502, 'Bravo <b>bold</b>', 3.0], [503, 'Charlie', 4.0]];
// The ladder's steps below 10: (up to this price, step).
const STEPS = [[2, 0.01], [3, 0.02], [4, 0.05], [6, 0.1], [10, 0.2]];
const tick = (price, up) => {
  const [, step] = STEPS.find(([limit]) => (up ? price < limit : price <= limit));
  return Math.round((up ? price + step : price - step) * 100) / 100;
};
const COMMANDS = ['/getEventMarketInfo', '/getEventMarketData', '/isClosed', '/betRunner', '/cancelAllBets',
  '/getClosedMarketStats'];

let server;
let browser;
let page;
let origin;
let seen;
let missing = [];

const book = (price, size = 10) => ({ availableToBack: [{ price, size }, { price: tick(price, false), size: size * 2 }],
  availableToLay: [{ price: tick(price, true), size: size + 1 }], tradedVolume: [] });

function market([id, name, type], offset = 0) {
  return {
    marketId: '1.' + id, startIn: 1800, still: true,
    catalogue: { marketName: name, description: { marketType: type }, eventType: { id: '7', name: 'Horse Racing' },
      event: { id: EVENT, name: 'Testford 1st Jan', countryCode: 'GB', timezone: 'Europe/London', venue: 'Testford' },
      runners: RUNNERS.map(([selectionId, runnerName], i) => ({ selectionId, runnerName, sortPriority: i + 1 })) },
    book: { runners: RUNNERS.map(([selectionId, , price]) => ({ selectionId, ex: book(Math.round((price + offset * 0.1) * 100) / 100) })) },
  };
}

async function shot(name) { await h.screenshot(page, TEST, name); }

function skipUnlessServed(t) {
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

// The texts of a market box's runner rows: { runnerId: { name, slot3, slot4 } }.
const marketRows = (id) => page.$$eval(`#eventView .eventMarket[data-market="${id}"] tr[data-runner]`,
  (rows) => Object.fromEntries(rows.map((r) => [r.dataset.runner, {
    name: r.querySelector('.runnerName').textContent,
    slot3: r.querySelector('[data-slot="3"] .odds').textContent,
    slot4: r.querySelector('[data-slot="4"] .odds').textContent,
  }])));

const dataPolls = () => seen.filter((r) => r.url.includes('/getEventMarketData?')).length;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1400, height: 1000 }));
  missing = await f.unserved(server, COMMANDS);
  await f.control(server, 'POST', 'markets', { load: MARKETS.map((m, i) => market(m, i)) });
  seen = f.track(page);
});

after(() => h.stopAll(browser, server));

test('the event of three markets is laid out, each market in its column with its runners', async (t) => {
  if (skipUnlessServed(t)) return;
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=1&Market=500000001&Event=${EVENT}`, { waitUntil: 'load' });
  await f.showView(page, 'event');
  await h.waitFor(async () => (await page.$$('#eventView .eventMarket tr[data-runner]')).length === 9, 30000,
    'the three markets described');
  const columns = await page.$$eval('#eventView .eventColumn', (all) => all.map((c) =>
    Array.from(c.querySelectorAll('.eventMarket')).map((m) => m.dataset.market)));
  assert.deepStrictEqual(columns, [['500000001'], ['500000002'], ['500000003']]);
  assert.match(await page.$eval('#eventView .eventName', (e) => e.textContent), /Testford/);
  // Every runner's best prices, in its own market.
  await h.waitFor(async () => (await marketRows('500000003'))['500000003_0_503'].slot3 === '4.20', 15000,
    'the prices of the third market');
  const first = await marketRows('500000001');
  assert.deepStrictEqual(first['500000001_0_501'], { name: 'Alpha', slot3: '2.00', slot4: '2.02' });
  // A name with markup shows as text.
  assert.strictEqual(first['500000001_0_502'].name, 'Bravo <b>bold</b>');
  assert.strictEqual(await page.$$eval('#eventView b', (all) => all.length), 0);
  // Only the event's poll runs: the grid's is stopped.
  const before = seen.filter((r) => r.url.includes('/getMarketPrices?')).length;
  await f.heartbeats(page, 2);
  assert.strictEqual(seen.filter((r) => r.url.includes('/getMarketPrices?')).length, before);
  await shot('01-event');
});

test('a move of one book shows in that market alone (the polls it took are printed)', async (t) => {
  if (skipUnlessServed(t)) return;
  const others = [await marketRows('500000001'), await marketRows('500000003')];
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.500000002',
    book: { runners: [{ selectionId: 502, ex: book(7.0) }] } }] });
  // The server reads a listed market's book on its own schedule; the page
  // shows it from the first poll whose reply carries it.
  const polls = dataPolls();
  await h.waitFor(async () => (await marketRows('500000002'))['500000002_0_502'].slot3 === '7.00', 20000,
    'the moved price');
  console.log(`moved price shown after ${dataPolls() - polls} polls`);
  assert.deepStrictEqual([await marketRows('500000001'), await marketRows('500000003')], others);
  await shot('02-moved');
});

test('picking a runner shows its event ladder; a back click places a training bet the bets list shows',
  async (t) => {
    if (skipUnlessServed(t)) return;
    await page.$$eval('#eventView .eventMarket[data-market="500000001"] tr[data-runner="500000001_0_501"] .eventRunnerName',
      (all) => all[0].click());
    await h.waitFor(async () => (await page.$$eval('#eventView .eventLadder td.layMoney',
      (cells) => cells.filter((c) => c.textContent.trim() !== '').length)) > 0, 15000, 'the event ladder');
    assert.strictEqual(await page.$eval('#eventView .eventLadder .ladderName', (e) => e.textContent), 'Alpha');
    // The pick asks for a full reply, then deltas again.
    const lastPoll = () => new URL(seen.filter((r) => r.url.includes('/getEventMarketData?')).pop().url).searchParams;
    await h.waitFor(async () => lastPoll().get('Delta') === 'true', 10000, 'a delta poll');
    const params = lastPoll();
    assert.deepStrictEqual([...params.keys()].sort(), ['Delta', 'LadderAsianLineId', 'LadderExchangeId', 'LadderHedge',
      'LadderMarketId', 'LadderRowCount', 'LadderSelectionId', 'LadderTopRow', 'MarketSummaryList', 'TurboMarket',
      'UniqueId']);
    assert.strictEqual(params.get('LadderMarketId'), '500000001');
    assert.strictEqual(params.get('LadderSelectionId'), '501');
    assert.strictEqual(params.get('MarketSummaryList'), '500000001,500000002,500000003');
    assert.strictEqual(params.get('TurboMarket'), '0');
    assert.strictEqual(params.get('Delta'), 'true');
    await shot('03-ladder');

    // The back cell two rows above the best price to back: it waits unmatched.
    const row = await page.$$eval('#eventView .eventLadder tbody tr[data-index]:not([hidden])', (rows) => {
      const best = rows.findIndex((r) => r.querySelector('td.layMoney').textContent.trim() !== '');
      return rows[best - 2].dataset.index;
    });
    await page.click(`#eventView .eventLadder tbody tr[data-index="${row}"] td.backMoney`);
    await h.waitFor(async () => (await page.$$('#eventView .eventBets tr[data-bet]')).length === 1, 15000,
      'the bet in the event bets list');
    const bet = seen.find((r) => r.url.includes('/betRunner?'));
    const sent = new URL(bet.url).searchParams;
    assert.strictEqual(sent.get('Market'), '500000001');
    assert.strictEqual(sent.get('RunnerId'), '501-0');
    assert.strictEqual(sent.get('BackOrLayOrHedge'), 'back');
    assert.strictEqual(Number(sent.get('Price')), 2.04);
    const listed = await page.$eval('#eventView .eventBets tr[data-bet]', (r) => ({ market: r.dataset.market,
      cells: Array.from(r.cells).map((c) => c.textContent) }));
    assert.strictEqual(listed.market, '500000001');
    assert.strictEqual(listed.cells[1], 'Alpha');
    assert.strictEqual(Number(listed.cells[3]), 2.04);
    // The ladder shows the bet at its price.
    await h.waitFor(async () => page.$eval(`#eventView .eventLadder tbody tr[data-index="${row}"] td.backOwn`,
      (c) => c.classList.contains('own')).catch(() => false), 15000, 'the bet on the ladder');
    assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 0);
    await shot('04-bet');

    // A click on the bet on the ladder cancels it.
    const cell = await page.$(`#eventView .eventLadder tbody tr[data-index="${row}"] td.backOwn`);
    await cell.click();
    await h.waitFor(async () => (await page.$$('#eventView .eventBets tr[data-bet]')).length === 0, 15000,
      'the cancel');
    assert.ok(seen.some((r) => r.url.includes('/cancelPriceBets?')));
  });

test('a runner of another market moves the event ladder there', async (t) => {
  if (skipUnlessServed(t)) return;
  await page.$$eval('#eventView .eventMarket[data-market="500000002"] tr[data-runner="500000002_0_503"] .eventRunnerName',
    (all) => all[0].click());
  await h.waitFor(async () => {
    const last = seen.filter((r) => r.url.includes('/getEventMarketData?')).pop();
    const params = new URL(last.url).searchParams;
    return params.get('LadderMarketId') === '500000002' && params.get('LadderSelectionId') === '503';
  }, 10000, 'the poll for the new ladder runner');
  await h.waitFor(async () => (await page.$$eval('#eventView .eventLadder td.layMoney',
    (cells) => cells.filter((c) => c.textContent.trim() !== '').length)) > 0, 15000, 'the new ladder');
  assert.strictEqual(await page.$eval('#eventView .eventLadder .ladderName', (e) => e.textContent), 'Charlie');
  await shot('05-other-market');
});

// Backs the selected stake two rows above the best price to back on the
// event ladder (it waits unmatched); resolves to that row's ladder index.
async function backAboveBest() {
  // The window placed around the prices (one reply may come before it is).
  const aboveBest = () => page.$$eval('#eventView .eventLadder tbody tr[data-index]:not([hidden])', (rows) => {
    const best = rows.findIndex((r) => r.querySelector('td.layMoney').textContent.trim() !== '');
    return best >= 2 ? rows[best - 2].dataset.index : null;
  });
  await h.waitFor(async () => (await aboveBest()) !== null, 15000, 'the ladder\'s prices');
  const row = await aboveBest();
  await page.click(`#eventView .eventLadder tbody tr[data-index="${row}"] td.backMoney`);
  return row;
}

const listedBets = () => page.$$eval('#eventView .eventBets tr[data-bet]', (rows) => rows.map((r) => ({
  market: r.dataset.market, runner: r.cells[1].textContent, waiting: r.querySelector('button.cancelBet') !== null })));

test('the bets list holds the bets of every market of the event; "Cancel all" ends them all', async (t) => {
  if (skipUnlessServed(t)) return;
  await backAboveBest();   // on the second market's Charlie, picked just now
  await h.waitFor(async () => (await listedBets()).length === 1, 15000, 'the first bet');
  await page.$$eval('#eventView .eventMarket[data-market="500000001"] tr[data-runner="500000001_0_502"] .eventRunnerName',
    (all) => all[0].click());
  await h.waitFor(async () => (await page.$eval('#eventView .eventLadder .ladderName', (e) => e.textContent))
    .startsWith('Bravo'), 15000, 'the ladder on Bravo');
  await backAboveBest();
  await h.waitFor(async () => (await listedBets()).length === 2, 15000, 'the second bet');
  const bets = await listedBets();
  assert.deepStrictEqual(bets.map((b) => [b.market, b.runner]).sort(),
    [['500000001', 'Bravo <b>bold</b>'], ['500000002', 'Charlie']]);
  assert.ok(bets.every((b) => b.waiting));
  await shot('06-two-markets-bets');
  await page.click('#eventView .eventCancelAll');
  await h.waitFor(async () => (await listedBets()).length === 0, 15000, 'every bet cancelled');
  const cancel = new URL(seen.filter((r) => r.url.includes('/cancelAllBets?')).pop().url).searchParams;
  assert.strictEqual(cancel.get('marketSummaryList'), '500000001,500000002,500000003');
  assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 0);
});

test('a closed event offers the report of its markets and stops polling', async (t) => {
  if (skipUnlessServed(t)) return;
  // The report is ready only once the bet history is read, a minute or more
  // after a close: the closed test's reply is given here.
  const answer = (request) => {
    // The event's own closed test, over all its markets.
    const address = new URL(request.url());
    if (address.pathname === '/isClosed' && (address.searchParams.get('MarketSummaryList') || '').includes(',')) {
      request.respond({ status: 200, contentType: 'text/xml',
        body: '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isClosed>true</isClosed></OVR>' });
    } else {
      request.continue();
    }
  };
  // The handler is in place before requests are held.
  page.on('request', answer);
  await page.setRequestInterception(true);
  await h.waitFor(async () => f.visible(page, '#eventView .eventReport'), 15000, 'the report link');
  // The handler goes first: a request it saw after the interception ended
  // could not be continued.
  page.off('request', answer);
  await page.setRequestInterception(false);
  const asked = seen.filter((r) => r.url.includes('/isClosed?')).map((r) => new URL(r.url).searchParams);
  assert.ok(asked.some((p) => p.get('MarketSummaryList') === '500000001,500000002,500000003'
    && p.get('Market') === '500000001' && p.get('Exchange') === '1'));
  await f.heartbeats(page, 1);   // a poll already on its way when the polls stopped ends first
  const polls = dataPolls();
  await f.heartbeats(page, 2);
  assert.strictEqual(dataPolls(), polls);
  await page.click('#eventView .eventReport');
  const target = await browser.waitForTarget((t) => t.url().includes('getClosedMarketStats'), { timeout: h.limit(10000) });
  const address = new URL(target.url());
  assert.strictEqual(address.pathname, '/getClosedMarketStats');
  assert.strictEqual(address.searchParams.get('marketId'), '500000001');
  assert.strictEqual(address.searchParams.get('exchangeId'), '1');
  assert.strictEqual(address.searchParams.get('MarketSummaryList'), '500000001,500000002,500000003');
  // Back to the screen's tab: a tab in the background gets no frames.
  const reportPage = await target.page();
  if (reportPage) await reportPage.close();
  await page.bringToFront();
  await shot('07-closed');
});

test('the open market\'s close stops the event screen too and offers the event\'s report', async (t) => {
  if (skipUnlessServed(t)) return;
  await page.reload({ waitUntil: 'load' });
  await f.showView(page, 'event');
  await h.waitFor(async () => (await page.$$('#eventView .eventMarket tr[data-runner]')).length === 9, 30000,
    'the event again').catch(async (error) => {
    await shot('failed-event-again');
    throw new Error(error.message + ': ' + await page.$eval('#eventView', (e) => e.textContent.slice(0, 300)));
  });
  assert.ok(!(await f.visible(page, '#eventView .eventReport')));
  // The market screen's own closed test of the open market answers first.
  const answer = (request) => {
    const address = new URL(request.url());
    if (address.pathname === '/isClosed' && !address.searchParams.has('MarketSummaryList')) {
      request.respond({ status: 200, contentType: 'text/xml',
        body: '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isClosed>true</isClosed></OVR>' });
    } else {
      request.continue();
    }
  };
  // The handler is in place before requests are held.
  page.on('request', answer);
  await page.setRequestInterception(true);
  await h.waitFor(async () => f.visible(page, '#closedBox'), 15000, 'the close');
  // The handler goes first: a request it saw after the interception ended
  // could not be continued.
  page.off('request', answer);
  await page.setRequestInterception(false);
  await h.waitFor(async () => f.visible(page, '#eventView .eventReport'), 5000, 'the event\'s report link');
  await f.heartbeats(page, 1);   // a poll already on its way when the polls stopped ends first
  const polls = dataPolls();
  await f.heartbeats(page, 2);
  assert.strictEqual(dataPolls(), polls);
  await shot('08-open-market-closed');
});

test('every request of the event screen went to the server itself and none was refused', (t) => {
  if (skipUnlessServed(t)) return;
  f.assertCleanRequests(seen.filter((r) => !r.url.includes('/isClosed?')), origin);
});
