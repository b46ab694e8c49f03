// The green-up buttons against a trader's double click whose
// second click comes after the first click's reply: a fast server answers
// a green-up well within a double click, and the button is enabled again
// by then. The second click of a double click must not hedge again.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_greenup_double_click';
const RACE = '125875153';
let server;
let browser;
let page;
let origin;
const asked = [];       // paths of every request the page sent
const answered = [];    // paths of every reply the page received
const errors = [];      // uncaught page errors

const count = (list, path, from = 0) => list.slice(from).filter((p) => p === path).length;

const cellAt = (k, price, column) => `.ladder[data-slot="${k}"] tbody tr[data-price="${price}"] td.${column}`;

async function centreOf(selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The first click of a double click, its reply, then the second click
// (click count 2) at the same spot, as a browser reports a double click.
async function doubleClickAfterReply(selector, path) {
  const at = await centreOf(selector);
  const from = answered.length;
  await page.mouse.click(at.x, at.y, { clickCount: 1 });
  await h.waitFor(async () => count(answered, path, from) === 1, 10000, 'the reply of ' + path);
  await page.mouse.click(at.x, at.y, { clickCount: 2 });
}

const bets = () => page.evaluate(async (market) => {
  const doc = new DOMParser().parseFromString(await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text(),
    'text/xml');
  const side = (name) => Array.from((doc.getElementsByTagName(name)[0] || { children: [] }).children)
    .filter((b) => b.tagName === 'bet').map((b) => b.getElementsByTagName('backOrLay')[0].textContent.trim());
  return { matched: side('matched'), unmatched: side('unmatched') };
}, RACE);

async function levelBook(selection) {
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE, book: { runners: [{
    selectionId: selection, lastPriceTraded: 3.05, ex: {
      availableToBack: [{ price: 3.0, size: 500 }, { price: 2.98, size: 500 }],
      availableToLay: [{ price: 3.05, size: 500 }, { price: 3.1, size: 500 }],
      tradedVolume: [{ price: 3.05, size: 1000 }] } }] } }] });
}

// The grid runner `key` (its row `row`) offered at 3.00, and one click's
// back there matched.
async function matchedBackAt3(key, row) {
  await levelBook(Number(key.split('-')[0]));
  await h.waitFor(async () => (await page.$$(`${row} td.back.best[data-price="3"]`)).length === 1, 10000,
    'the price 3.00');
  const before = (await bets()).matched.length;
  await page.click('#oneClick');
  await page.click(`${row} td.back.best`);
  await page.click('#oneClick');
  await h.waitFor(async () => (await bets()).matched.length > before, 15000, 'the matched back');
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => asked.push(new URL(request.url()).pathname));
  page.on('response', (response) => answered.push(new URL(response.url()).pathname));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
});

after(() => h.stopAll(browser, server));

test('a double click on a ladder\'s Green up answered between its clicks hedges once', async () => {
  await f.showView(page, 'ladder');
  const runners = () => page.$$eval('#ladderView .ladderRunners tbody tr', (all) => all.map((r) => ({
    id: r.dataset.runner, slot: r.dataset.slot })));
  await h.waitFor(async () => (await runners()).length >= 6, 20000, 'the runner list');
  const first = (await runners())[0].id;
  if ((await runners())[0].slot !== '1') {
    await page.select(`#ladderView .ladderRunners tr[data-runner="${first}"] select`, '1');
    await h.waitFor(async () => (await runners())[0].slot === '1', 10000, 'the runner on ladder 1');
  }
  const selection = Number(first.split('-')[0]);
  await levelBook(selection);
  await h.waitFor(async () => (await page.$$(cellAt(1, 3, 'backMoney'))).length === 1, 10000, 'the price 3.00');
  await page.click(cellAt(1, 3, 'backMoney'));
  await h.waitFor(async () => (await bets()).matched.includes('back'), 15000, 'the matched back');
  const start = asked.length;
  await doubleClickAfterReply('.ladder[data-slot="1"] .greenUp', '/hedgeBetRunner');
  await f.heartbeats(page, 2);
  assert.strictEqual(count(asked, '/hedgeBetRunner', start), 1);
  await h.waitFor(async () => (await bets()).matched.includes('lay'), 15000, 'the hedge');
  await f.heartbeats(page, 2);
  const now = await bets();
  assert.deepStrictEqual([now.matched.filter((s) => s === 'lay').length, now.unmatched.length], [1, 0],
    JSON.stringify(now));
  // A later single click is a click of its own: it is sent.
  const again = asked.length;
  await page.click('.ladder[data-slot="1"] .greenUp');
  await h.waitFor(async () => count(asked, '/hedgeBetRunner', again) === 1, 10000, 'a later green-up');
  assert.deepStrictEqual(errors, []);
  await h.screenshot(page, TEST, '01-ladder-green-up-double-click');
});

test('a double click on a grid runner\'s Green up answered between its clicks hedges once', async () => {
  await f.showView(page, 'grid');
  await f.gridReady(page);
  const key = await page.$eval('#gridBody tr[data-runner]:nth-child(2)', (r) => r.dataset.runner);
  const row = `#gridBody tr[data-runner="${key}"]`;
  await matchedBackAt3(key, row);
  const start = asked.length;
  await doubleClickAfterReply(`${row} button.greenUp`, '/hedgeBetRunner');
  await f.heartbeats(page, 2);
  assert.strictEqual(count(asked, '/hedgeBetRunner', start), 1);
  assert.deepStrictEqual(errors, []);
  await h.screenshot(page, TEST, '02-grid-green-up-double-click');
});

test('a double click on "Green up market" answered between its clicks hedges once', async () => {
  const key = await page.$eval('#gridBody tr[data-runner]:nth-child(3)', (r) => r.dataset.runner);
  const row = `#gridBody tr[data-runner="${key}"]`;
  await matchedBackAt3(key, row);
  await h.waitFor(async () => page.$eval('#greenUpMarket', (b) => !b.disabled), 15000, 'the market hedge');
  const start = asked.length;
  await doubleClickAfterReply('#greenUpMarket', '/hedgeMarket');
  await f.heartbeats(page, 2);
  assert.strictEqual(count(asked, '/hedgeMarket', start), 1);
  assert.deepStrictEqual(errors, []);
  await h.screenshot(page, TEST, '03-market-green-up-double-click');
});
