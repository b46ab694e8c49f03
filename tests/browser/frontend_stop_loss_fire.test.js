// A stop-loss click on the ladder beyond the stop, in Chromium against
// ovsrv and the test exchange's demo race in training mode: the stop fires
// at once, and the ladder's message area says so. A stop placed on the safe
// side of the price says nothing; one that guards a side with nothing open
// says so.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_stop_loss_fire';
const RACE = '125875153';
const ML = '8665860-0';   // Morning Lark, on ladder 1
let server;
let browser;
let origin;
let page;

const ticks = f.ticksAbove;
const cellAt = (price, column) => `.ladder[data-slot="1"] tbody tr[data-price="${price}"] td.${column}`;

// Ladder 1's message ('' when hidden) and its rows shown.
function ladderOne() {
  return page.evaluate(() => {
    const ladder = document.querySelector('.ladder[data-slot="1"]');
    if (!ladder) return { rows: 0, message: '' };
    const message = ladder.querySelector('.ladderMessage');
    const rows = Array.from(ladder.querySelectorAll('tbody tr')).filter((r) => !r.hidden);
    return { rows: rows.length, message: message.hidden ? '' : message.textContent };
  });
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  await f.control(server, 'POST', 'options', { drift: false });
  // Best back 3.0, best lay and last traded price 3.05.
  const { ex } = f.levelBook(3.0);
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE,
    book: { runners: [{ selectionId: 8665860, lastPriceTraded: ticks(3.0, 1), ex }] } }] });
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await page.$$('#ladderView .ladderRunners tbody tr')).length > 0, 20000,
    'the runner list');
  await page.select(`#ladderView .ladderRunners tr[data-runner="${ML}"] select`, '1');
  await h.waitFor(async () => (await ladderOne()).rows > 0, 20000, 'ladder 1 with rows');
  // A back of 10 at the best back price, matched at once by the simulator:
  // the position the lay column's stops guard.
  const reply = await page.evaluate(async (market, runner) => (await fetch(`/betRunner?Exchange=1`
    + `&Market=${market}&RunnerId=${runner}&BackOrLayOrHedge=back&Price=3&Amount=10&StakeSetIndex=0`
    + '&KeepInPlay=false')).text(), RACE, ML);
  assert.ok(reply.includes('<ErrorCode>0</ErrorCode>'), reply);
  await h.waitFor(async () => page.evaluate(async (market, runner) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const holder = doc.getElementsByTagName('profitAndLoss')[0];
    return !!holder && Array.from(holder.getElementsByTagName('runner')).some((r) =>
      r.getElementsByTagName('runnerId')[0].textContent === runner
      && (Number(r.getElementsByTagName('pl')[0].textContent.replace(/[^0-9.-]/g, '')) || 0) !== 0);
  }, RACE, ML), 15000, 'the matched back');
});

after(() => h.stopAll(browser, server));

test('a stop on the safe side waits without a word', async () => {
  const price = ticks(3.0, 3);  // a back's stop above the last traded price
  await page.click(cellAt(price, 'layStop'));
  await f.heartbeats(page, 2);
  assert.strictEqual((await ladderOne()).message, '');
  await page.click(cellAt(price, 'layStop'));  // taken away again
});

test('a stop on a side with nothing open says so and waits', async () => {
  const price = ticks(3.0, -2);  // a lay's stop: no lay is open
  await page.click(cellAt(price, 'backStop'));
  await h.waitFor(async () => /no lay position/.test((await ladderOne()).message), 10000,
    'the message beside ladder 1');
  await page.click(cellAt(price, 'backStop'));  // taken away again
});

test('a stop beyond the last traded price says it fires at once', async () => {
  const price = ticks(3.0, -1);  // a back's stop below the last traded price: hit already
  await page.click(cellAt(price, 'layStop'));
  await h.waitFor(async () => /fires at once/.test((await ladderOne()).message), 10000,
    'the message beside ladder 1');
  const { message } = await ladderOne();
  assert.ok(message.includes('is already beyond it'), message);
  assert.ok(message.includes('lay of'), message);
  await h.screenshot(page, TEST, '01-fired-at-once');
});
