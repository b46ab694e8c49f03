// A market the market screen learns is closed while the ladders do not
// poll it (their poll waits on a reply that has not come, or another view
// is shown): the ladders must show it closed and take no more bets, as they
// do after a closed poll reply.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladders_closed';
let server;
let browser;
let page;
let origin;
const asked = [];       // paths of every request the page sent
const errors = [];      // uncaught page errors

const count = (path) => asked.filter((p) => p === path).length;
const text = (selector) => page.$eval(selector, (e) => e.textContent);

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1600, height: 1000 }));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => asked.push(new URL(request.url()).pathname));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.logInTraining(page, server, origin);
});

// Opens the race afresh on its ladders, ladder 1 drawn.
async function openLadders() {
  await page.goto(`${origin}/?Exchange=1&Market=125875153&Event=27869685`, { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  await page.waitForSelector('#ladderView .ladderRunners .runnerName');
  if (!(await page.$('.ladder[data-slot="1"]'))) {
    await page.$eval('#ladderView .ladderRunners .runnerName', (name) => name.click());
  }
  await h.waitFor(async () => (await page.$$('.ladder[data-slot="1"] tbody tr:not([hidden]) td.layMoney')).length > 5,
    15000, 'ladder 1 drawn');
  assert.notStrictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
}

const CLOSED_REPLY = '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isClosed>true</isClosed></OVR>';

// Answers the page's requests by `answers` (path -> reply body, or 'hold'
// to leave it unanswered) while `body` runs; the held ones are then
// answered as if the market were still open, and those late replies must
// change nothing (`closed`: the ladders still say closed).
async function intercepting(answers, body, closed = true) {
  const held = [];
  const answer = (request) => {
    const reply = answers[new URL(request.url()).pathname];
    if (reply === 'hold') held.push(request);
    else if (reply) request.respond({ status: 200, contentType: 'text/xml', body: reply });
    else request.continue();
  };
  page.on('request', answer);
  await page.setRequestInterception(true);
  try {
    await body(held);
  } finally {
    // The handler goes first: a request it saw after the interception
    // ended could not be continued.
    page.off('request', answer);
    for (const request of held) {
      await request.respond({ status: 200, contentType: 'text/xml', body: '<OVR><ErrorCode>0</ErrorCode>'
        + '<ErrorText></ErrorText><marketState>open</marketState></OVR>' }).catch(() => {});
    }
    await page.setRequestInterception(false);
  }
  await f.heartbeats(page, 1);
  if (closed) assert.strictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
  assert.deepStrictEqual(errors, []);
}

// Opens a market as the menu does, without waiting for it to open.
const openFromMenu = (market, event) => page.evaluate((m, e) => {
  import('/js/market.js').then((screen) => screen.openMarket({ exchange: '1', market: m, event: e }));
}, market, event);

const ladderRunners = () => page.$$eval('#ladderView .ladderRunners .runnerName', (all) => all.map((e) => e.textContent));

// The ladders say the market closed, poll no more, and a lay click at the
// lowest price shown (it would wait, were it sent) sends no bet.
async function laddersShowClosed(shot) {
  assert.strictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
  assert.ok(await f.visible(page, '#ladderView .ladderNotice'));
  assert.strictEqual(await text('#ladderView .ladderNotice'), 'This market has closed.');
  const price = await page.$$eval('.ladder[data-slot="1"] tbody tr:not([hidden])',
    (rows) => Math.min(...rows.map((r) => Number(r.dataset.price))));
  const polls = count('/getLadderPrices');
  const bets = count('/betRunner');
  await page.click(`.ladder[data-slot="1"] tbody tr[data-price="${price}"] td.layMoney`);
  await f.heartbeats(page, 2);
  assert.strictEqual(count('/betRunner'), bets, 'a bet sent on a closed market');
  assert.strictEqual(await text('.ladder[data-slot="1"] .ladderMessage'), 'This market has closed.');
  assert.strictEqual(count('/getLadderPrices'), polls, 'the ladder poll goes on');
  await h.screenshot(page, TEST, shot);
}

after(() => h.stopAll(browser, server));

test('closed by "/isClosed" while a ladder poll is held: state "closed", the notice, no more polls or bets',
  async () => {
    await openLadders();
    await intercepting({ '/getLadderPrices': 'hold', '/isClosed': CLOSED_REPLY }, async (held) => {
      await h.waitFor(async () => held.length > 0, 10000, 'a held ladder poll');
      await h.waitFor(async () => f.visible(page, '#closedBox'), 10000, 'the closed box');
      await laddersShowClosed('01-closed-while-polling');
    });
  });

test('closed by "/isClosed" while the grid is shown: back on the ladders, they show it closed', async () => {
  await openLadders();
  await f.showView(page, 'grid');
  await intercepting({ '/isClosed': CLOSED_REPLY }, async () => {
    await h.waitFor(async () => f.visible(page, '#closedBox'), 10000, 'the closed box');
    await f.showView(page, 'ladder');
    await laddersShowClosed('02-closed-on-the-grid');
  });
});

test('a grid reply that says closed: the ladders show it closed at once, unpolled', async () => {
  await openLadders();
  await f.showView(page, 'grid');
  await intercepting({ '/getLadderPrices': 'hold', '/getMarketPrices': '<OVR><ErrorCode>0</ErrorCode>'
    + '<ErrorText></ErrorText><marketState>closed</marketState></OVR>' }, async () => {
    await h.waitFor(async () => (await text('#marketState')).trim() === 'closed', 10000, 'the grid\'s closed state');
    await f.showView(page, 'ladder');
    await laddersShowClosed('03-closed-by-the-grid');
  });
});

test('another market found closed at once: its ladders and event show nothing of the last market\'s', async () => {
  await openLadders();
  const raceRunners = await ladderRunners();
  assert.ok(raceRunners.length > 0);
  await f.showView(page, 'grid');
  await intercepting({ '/isClosed': CLOSED_REPLY }, async () => {
    await openFromMenu('200000001', '29000001');
    await h.waitFor(async () => f.visible(page, '#closedBox'), 10000, 'the closed box');
    await f.showView(page, 'ladder');
    assert.strictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
    assert.strictEqual(await text('#ladderView .ladderNotice'), 'This market has closed.');
    assert.deepStrictEqual(await ladderRunners(), []);
    assert.strictEqual(await page.$('.ladder[data-slot="1"]'), null, 'the race\'s ladder stands');
    await f.showView(page, 'event');
    assert.strictEqual(await page.$$eval('#eventView .eventMarket, #eventView .eventLadder', (all) => all.length), 0);
    await h.screenshot(page, TEST, '04-other-market-closed');
  });
});

test('while another market opens, the last market\'s ladders take no bet', async () => {
  await openLadders();
  await intercepting({ '/getMarketRunners': 'hold' }, async (held) => {
    await openFromMenu('200000001', '29000001');
    await h.waitFor(async () => held.length > 0, 10000, 'the new market\'s runners asked for');
    const price = await page.$$eval('.ladder[data-slot="1"] tbody tr:not([hidden])',
      (rows) => Math.min(...rows.map((r) => Number(r.dataset.price))));
    const bets = count('/betRunner');
    await page.click(`.ladder[data-slot="1"] tbody tr[data-price="${price}"] td.layMoney`);
    await f.heartbeats(page, 1);
    assert.strictEqual(count('/betRunner'), bets, 'a bet sent on the market being left');
    assert.match(await text('.ladder[data-slot="1"] .ladderMessage'), /no longer followed/);
  }, false);
});
