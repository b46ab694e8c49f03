// The grid's green-up against ovsrv and the test exchange's demo
// race, in training mode: a double click on "Green up" or on "Green up
// market" sends one request and leaves one hedge; a second reprice request
// that is refused says the price did change.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_greenup_once';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const BACKS = { 8665860: 3.0, 8565296: 4.0, 7853158: 6.0, 5699181: 8.0, 6526662: 12.0 };
const A = '8665860-0';
const B = '8565296-0';
const tick = f.ticksAbove;
let server;
let browser;
let page;
let seen;

const row = (key) => `#gridBody tr[data-runner="${key}"]`;
async function shot(name) { await h.screenshot(page, TEST, name); }

function sent(path, from = 0) {
  return seen.slice(from).map((entry) => new URL(entry.url))
    .filter((url) => url.pathname === path).map((url) => Object.fromEntries(url.searchParams));
}

const book = f.levelBook;

// The bets of the race in "/getBets": [{ list, runner, side, price, id }].
function bets() {
  return page.evaluate(async (market) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const out = [];
    for (const list of ['unmatched', 'matched']) {
      const holder = doc.getElementsByTagName(list)[0];
      for (const bet of holder ? Array.from(holder.children).filter((b) => b.tagName === 'bet') : []) {
        const value = (name) => (bet.getElementsByTagName(name)[0] || { textContent: '' }).textContent.trim();
        out.push({ list, runner: value('runnerId'), side: value('backOrLay'), price: Number(value('price')),
          id: value('betId') });
      }
    }
    return out;
  }, RACE.market);
}

async function backMatched(key) {
  const count = (await bets()).filter((b) => b.list === 'matched').length;
  await page.click('#oneClick');
  await page.click(`${row(key)} td.back[data-level="2"]`);
  await page.click('#oneClick');
  await h.waitFor(async () => (await bets()).filter((b) => b.list === 'matched').length > count, 15000,
    'the matched back on ' + key);
}

// The lay hedges of `key` the simulator holds (waiting or matched, each bet once).
async function hedges(key) {
  const ids = new Set((await bets()).filter((b) => b.runner === key && b.side === 'lay' && /^[0-9A-F]+$/.test(b.id))
    .map((b) => b.id));
  return ids.size;
}

before(async () => {
  ({ server, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: {
    runners: Object.entries(BACKS).map(([id, back]) => ({ selectionId: Number(id), ...book(back) })) } }] });
  seen = f.track(page);
  const origin = `http://127.0.0.1:${server.main}`;
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.gridReady(page);
  await page.click('#stakeButtons .stake[data-stake="10"]');
});

after(() => h.stopAll(browser, server));

test('a double click on a runner\'s "Green up" sends one request and leaves one hedge', async () => {
  await backMatched(A);
  await h.waitFor(async () => page.$eval(`${row(A)} .hedgeStake`, (e) => e.textContent !== ''), 10000,
    'the proposed hedge');
  const from = seen.length;
  await page.click(`${row(A)} button.greenUp`, { count: 2 });
  await h.waitFor(async () => (await hedges(A)) >= 1, 15000, 'the hedge');
  await f.heartbeats(page, 2);
  assert.strictEqual(sent('/hedgeBetRunner', from).length, 1);
  assert.strictEqual(await hedges(A), 1);
});

test('a double click on "Green up market" sends one request and leaves one hedge a runner', async () => {
  await backMatched(B);
  // The page knows B's position (its proposed hedge shows) before the
  // market's green-up is clicked: A's alone may still keep the button on.
  await h.waitFor(async () => page.$eval(`${row(B)} .hedgeStake`, (e) => e.textContent !== ''), 10000,
    'the proposed hedge of ' + B);
  await h.waitFor(async () => page.$eval('#greenUpMarket', (b) => !b.disabled), 15000, 'the market hedge');
  const before = await hedges(B);
  const from = seen.length;
  await page.click('#greenUpMarket', { count: 2 });
  await h.waitFor(async () => (await hedges(B)) > before, 15000, 'the hedge of ' + B).catch((error) => {
    throw new Error(`${error.message} (${sent('/hedgeMarket', from).length} requests to /hedgeMarket)`);
  });
  await f.heartbeats(page, 2);
  assert.strictEqual(sent('/hedgeMarket', from).length, 1);
  assert.strictEqual(await hedges(B), before + 1);
  await shot('01-after-double-clicks');
});
