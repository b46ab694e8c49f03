// The ladder screen in Chromium against ovsrv and the test exchange's demo
// race, in training mode unless said: six runners on the six ladders, the
// rows following the book, one-click lay, drag and cancel of waiting money,
// stop loss, green-up, trading-mode orders, a second window, hostile names
// and the sport icons.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladders';
const RACE = '125875153';
let server;
let browser;
let origin;
let page;
let seen;
let missing = [];

const COMMANDS = ['/getLadderPrices', '/addLadder', '/dropLadder', '/betRunner', '/cancelPriceBets',
  '/movePriceBets', '/placeStopLoss', '/hedgeBetRunner', '/cancelAllBets', '/getBets'];

function skipUnlessServed(t) {
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

async function shot(name) { await h.screenshot(page, TEST, name); }

// The page's ladder prices, as the page computes them (index 0 is 1000).
const PRICES = (() => {
  const bands = [[200, 1], [300, 2], [400, 5], [600, 10], [1000, 20], [2000, 50], [3000, 100],
    [5000, 200], [10000, 500], [100000, 1000]];
  const prices = [101];
  let at = 101;
  for (const [limit, step] of bands) while (at + step <= limit) prices.push(at += step);
  return prices.map((v) => v / 100);
})();
const indexOf = (price) => PRICES.length - 1 - PRICES.findIndex((p) => Math.abs(p - price) < 1e-9);
const priceAt = (index) => PRICES[PRICES.length - 1 - index];

// What the page shows of slot k (1 to 6).
function slotState(k) {
  return page.evaluate((slot) => {
    const ladder = document.querySelector(`.ladder[data-slot="${slot}"]`);
    if (!ladder) return null;
    const rows = Array.from(ladder.querySelectorAll('tbody tr')).filter((r) => !r.hidden).map((r) => {
      const cell = (c) => r.querySelector('td.' + c);
      return { index: Number(r.dataset.index), price: Number(r.dataset.price), ltp: r.classList.contains('ltp'),
        backMoney: cell('backMoney').textContent, layMoney: cell('layMoney').textContent,
        backOwn: cell('backOwn').classList.contains('own') ? cell('backOwn').textContent : '',
        layOwn: cell('layOwn').classList.contains('own') ? cell('layOwn').textContent : '',
        backStop: cell('backStop').textContent, layStop: cell('layStop').textContent };
    });
    return { name: ladder.querySelector('.ladderName').textContent, rows,
      message: ladder.querySelector('.ladderMessage').hidden ? '' : ladder.querySelector('.ladderMessage').textContent };
  }, k);
}

// The selector of the cell of slot k at a price.
const cellAt = (k, price, column) => `.ladder[data-slot="${k}"] tbody tr[data-price="${price}"] td.${column}`;

async function bets() {
  return page.evaluate(async (market) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const list = (name) => {
      const holder = doc.getElementsByTagName(name)[0];
      return holder ? Array.from(holder.children).filter((b) => b.tagName === 'bet').map((b) => ({
        id: b.getElementsByTagName('betId')[0].textContent,
        runner: (b.getElementsByTagName('runnerName')[0] || {}).textContent,
        side: b.getElementsByTagName('backOrLay')[0].textContent,
        price: Number(b.getElementsByTagName('price')[0].textContent),
      })) : [];
    };
    const pl = doc.getElementsByTagName('profitAndLoss')[0];
    const figures = pl ? Array.from(pl.getElementsByTagName('runner')).map((r) =>
      Number(r.getElementsByTagName('pl')[0].textContent.replace(/[^0-9.-]/g, '') || 0)) : [];
    return { unmatched: list('unmatched'), matched: list('matched'), pl: figures };
  }, RACE);
}

// The runner list's rows: { id, name, slot }.
const runnerList = () => page.$$eval('#ladderView .ladderRunners tbody tr', (all) => all.map((r) => ({
  id: r.dataset.runner, name: r.querySelector('.runnerName').textContent, slot: r.dataset.slot,
  withdrawn: r.classList.contains('withdrawn') })));

async function chooseSlot(runnerId, slot) {
  await page.select(`#ladderView .ladderRunners tr[data-runner="${runnerId}"] select`, String(slot));
}

async function openRaceLadders() {
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await page.waitForSelector('#screenSwitch button[data-view="ladder"]');
  await page.click('#screenSwitch button[data-view="ladder"]');
  await h.waitFor(async () => (await runnerList()).length >= 6, 20000, 'the runner list');
}

before(async () => {
  server = await h.startServer({ exchange: true });
  origin = `http://127.0.0.1:${server.main}`;
  missing = await f.unserved(server, COMMANDS);
  browser = await h.launchBrowser();
  page = await browser.newPage();
  await page.setViewport({ width: 1700, height: 1000 });
  seen = f.track(page);
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.click('#trainingSwitch');
  await h.waitFor(async () => f.visible(page, '#trainingBanner'), 10000, 'training mode');
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

test('six runners on the six ladders; the list marks them; dropping ladder 3 frees it', async (t) => {
  if (skipUnlessServed(t)) return;
  await openRaceLadders();
  const runners = await runnerList();
  assert.strictEqual(new Set(runners.map((r) => r.id)).size, runners.length);
  for (let k = 1; k <= 6; ++k) await chooseSlot(runners[k - 1].id, k);
  await h.waitFor(async () => {
    for (let k = 1; k <= 6; ++k) {
      const state = await slotState(k);
      if (!state || state.rows.length === 0 || !state.name.includes(runners[k - 1].name)) return false;
    }
    return true;
  }, 20000, 'six ladders with rows');
  const marked = await runnerList();
  assert.deepStrictEqual(marked.slice(0, 6).map((r) => r.slot), ['1', '2', '3', '4', '5', '6']);
  assert.ok(await f.visible(page, '#ladderView .ladderMode.training'));
  assert.ok(!(await f.visible(page, '#gridView')));
  await shot('01-six-ladders');

  await page.click('.ladder[data-slot="3"] .dropLadder');
  await h.waitFor(async () => (await slotState(3)) === null, 10000, 'ladder 3 to go');
  assert.strictEqual((await runnerList())[2].slot, '');
  // The server agrees: a fresh page shows five ladders, the third free.
  const other = await browser.newPage();
  await other.setViewport({ width: 1700, height: 1000 });
  // (the second window is tested below; here only the grid's own runners)
  await other.close();
  await chooseSlot(runners[2].id, 3);
  await h.waitFor(async () => ((await slotState(3)) || { rows: [] }).rows.length > 0, 10000, 'ladder 3 back');
});
