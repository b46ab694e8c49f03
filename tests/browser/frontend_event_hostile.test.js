// The event screen against a hostile server and a quick user: names
// holding markup, a runner picked while the poll is held (the ladder must not
// show the last runner's rows under the new runner's name, where a click
// would bet on the new runner), poll replies missing elements or not XML.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_event_hostile';
const EVENT = '28000077';
const HOSTILE = '<img src=x onerror="window.__hit=1">&amp; "Mkt"';
const MARKETS = [['500000771', 'Win & <b>Each</b> Way', 2.0], ['500000772', HOSTILE, 8.0]];
const RUNNERS = [[771, 'Able'], [772, '<i>Baker</i> & %2B+']];

let server;
let browser;
let page;
let origin;
let seen;

function market([id, name, price]) {
  const ex = (p) => ({ availableToBack: [{ price: p, size: 10 }], availableToLay: [{ price: p + 0.2, size: 12 }],
    tradedVolume: [] });
  return {
    marketId: '1.' + id, startIn: 1800, still: true,
    catalogue: { marketName: name, description: { marketType: 'WIN' }, eventType: { id: '7', name: 'Horse Racing' },
      event: { id: EVENT, name: 'Evil <script>x</script> Park', countryCode: 'GB', timezone: 'Europe/London',
        venue: 'Evil' },
      runners: RUNNERS.map(([selectionId, runnerName], i) => ({ selectionId, runnerName, sortPriority: i + 1 })) },
    book: { runners: RUNNERS.map(([selectionId], i) => ({ selectionId, ex: ex(price + i * 2) })) },
  };
}

const pick = (marketId, selection) => page.$$eval(
  `#eventView .eventMarket[data-market="${marketId}"] tr[data-runner="${marketId}_0_${selection}"] .eventRunnerName`,
  (all) => all[0].click());

// Visible ladder rows showing money to back or lay.
const ladderMoneyRows = () => page.$$eval('#eventView .eventLadder tbody tr[data-index]', (rows) => rows.filter((r) =>
  r.offsetParent !== null && (r.querySelector('td.layMoney').textContent.trim() !== ''
    || r.querySelector('td.backMoney').textContent.trim() !== '')).map((r) => Number(r.dataset.price)));

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1400, height: 1000 }));
  await f.control(server, 'POST', 'markets', { load: MARKETS.map(market) });
  seen = f.track(page);
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=1&Market=${MARKETS[0][0]}&Event=${EVENT}`, { waitUntil: 'load' });
  await f.showView(page, 'event');
  await h.waitFor(async () => (await page.$$('#eventView .eventMarket tr[data-runner]')).length === 4, 30000,
    'the two markets described');
});

after(() => h.stopAll(browser, server));

test('market, event and runner names holding markup show as text', async () => {
  const names = await page.$$eval('#eventView .eventMarketName', (all) => all.map((e) => e.textContent));
  assert.deepStrictEqual(names.sort(), MARKETS.map(([, name]) => name).sort());
  assert.deepStrictEqual(await page.$$eval('#eventView .runnerName', (all) => all.map((e) => e.textContent)),
    [RUNNERS[0][1], RUNNERS[1][1], RUNNERS[0][1], RUNNERS[1][1]]);
  assert.match(await page.$eval('#eventView .eventMarket', (e) => e.textContent), /<(img|b)>?/);
  assert.strictEqual(await page.$$eval('#eventView :is(.eventHead, .eventColumns) :is(img, b, i, script)',
    (all) => all.length), 0);
  assert.strictEqual(await page.evaluate(() => window.__hit), undefined);
  await h.screenshot(page, TEST, '01-names');
});

test('a runner picked while the poll is held shows none of the last runner\'s rows until its own reply',
  async () => {
    await pick(MARKETS[0][0], 771);
    await h.waitFor(async () => (await ladderMoneyRows()).length > 0, 15000, 'the first ladder');
    const first = await ladderMoneyRows();
    assert.ok(first.every((price) => price < 3), `first ladder near 2: ${first}`);
    // Every later event poll is held until released.
    const held = [];
    const hold = (request) => {
      if (request.url().includes('/getEventMarketData?')) held.push(request);
      else request.continue();
    };
    page.on('request', hold);
    await page.setRequestInterception(true);
    try {
      await h.waitFor(async () => held.length > 0, 5000, 'a held poll');
      await pick(MARKETS[1][0], 772);
      assert.match(await page.$eval('#eventView .eventLadder .ladderName', (e) => e.textContent), /Baker/);
      // Under the new name: nothing of the first runner's book to click on.
      assert.deepStrictEqual(await ladderMoneyRows(), []);
      await h.screenshot(page, TEST, '02-held');
    } finally {
      page.off('request', hold);
      for (const request of held) await request.continue().catch(() => {});
      await page.setRequestInterception(false);
    }
    await h.waitFor(async () => {
      const rows = await ladderMoneyRows();
      return rows.length > 0 && rows.every((price) => price > 9);
    }, 15000, 'the second runner\'s ladder, near 10');
    await h.screenshot(page, TEST, '03-second');
  });

test('poll replies missing elements or not XML leave the screen polling and showing its prices', async () => {
  const prices = () => page.$$eval('#eventView .eventMarket tr[data-runner] [data-slot="3"] .odds',
    (all) => all.map((e) => e.textContent));
  const before = await prices();
  assert.ok(before.every((p) => p !== ''), `prices shown: ${before}`);
  const bodies = [
    'not xml at all <',
    '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><gsmEventData><gsmMarket><gsmRunner><gsmPrice/>'
      + '</gsmRunner></gsmMarket><gsmMarket><gsmMarketId>' + MARKETS[0][0] + '</gsmMarketId><gsmRunner>'
      + '<gsmRunnerId>nobody</gsmRunnerId></gsmRunner><gsmRunner><gsmRunnerId>' + MARKETS[0][0] + '_0_771'
      + '</gsmRunnerId><gsmPrice><gsmRunnerPriceIndex>99</gsmRunnerPriceIndex></gsmPrice></gsmRunner></gsmMarket>'
      + '</gsmEventData><gsmEventInfo><gsmMarket/></gsmEventInfo><unmatched><bet/></unmatched><matched/>'
      + '<hour>NaN</hour><countDownInd>true</countDownInd></OVR>',
  ];
  const answer = (request) => {
    if (request.url().includes('/getEventMarketData?') && bodies.length) {
      request.respond({ status: 200, contentType: 'text/xml', body: bodies.shift() });
    } else {
      request.continue();
    }
  };
  page.on('request', answer);
  await page.setRequestInterception(true);
  try {
    await h.waitFor(async () => bodies.length === 0, 10000, 'the bad replies taken');
  } finally {
    // The handler goes first: a request it saw after the interception ended
    // could not be continued.
    page.off('request', answer);
    await page.setRequestInterception(false);
  }
  const after = seen.length;
  await h.waitFor(async () => seen.slice(after).some((r) => r.url.includes('/getEventMarketData?') && r.status === 200),
    10000, 'the poll going on');
  assert.deepStrictEqual(await prices(), before);
});

// The event's bets as listed: [market, runner, waiting].
const listedBets = () => page.$$eval('#eventView .eventBets tr[data-bet]', (rows) => rows.map((r) =>
  [r.dataset.market, r.cells[1].textContent, r.querySelector('button.cancelBet') !== null]));

test('the ladder\'s market closing while the event goes on leaves the bets list of the others up to date',
  async () => {
    // A waiting back on the open market, then the ladder on the other one.
    await pick(MARKETS[0][0], 771);
    await h.waitFor(async () => (await ladderMoneyRows()).length > 0, 15000, 'the ladder on the open market');
    const row = await page.$$eval('#eventView .eventLadder tbody tr[data-index]:not([hidden])', (rows) => {
      const best = rows.findIndex((r) => r.querySelector('td.layMoney').textContent.trim() !== '');
      return rows[best - 2].dataset.index;
    });
    await page.click(`#eventView .eventLadder tbody tr[data-index="${row}"] td.backMoney`);
    await h.waitFor(async () => (await listedBets()).length === 1, 15000, 'the bet listed');
    await pick(MARKETS[1][0], 772);
    await h.waitFor(async () => (await ladderMoneyRows()).some((price) => price > 9), 15000, 'the other ladder');
    await f.control(server, 'POST', 'settle', { marketId: '1.' + MARKETS[1][0], winners: [772] });
    // Let the server see the close and retire the market, then cancel the
    // open market's bet.
    await h.sleep(8000);
    await page.click('#eventView .eventBets button.cancelBet');
    await h.waitFor(async () => (await listedBets()).length === 0, 15000, 'the cancelled bet gone from the list')
      .catch(async (error) => {
        await h.screenshot(page, TEST, 'failed-closed-ladder-market');
        throw error;
      });
    // The closed market's ladder is gone: pick again.
    assert.ok(await f.visible(page, '#eventView .eventPickHint'));
    await h.screenshot(page, TEST, '04-ladder-market-closed');
    // Its runner picked again: the ladder goes again.
    await pick(MARKETS[1][0], 771);
    assert.ok(!(await f.visible(page, '#eventView .eventPickHint')));
    await h.waitFor(async () => f.visible(page, '#eventView .eventPickHint'), 15000, 'the ladder gone again');
  });
