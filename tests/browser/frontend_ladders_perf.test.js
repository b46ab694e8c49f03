// Measures of the ladder screen, printed, never asserted: six ladders of 20
// rows on a 40-runner market whose prices move: requests per second the
// screen sends with the server's real pauses, and main-thread time per
// update (the page's "ladderUpdate" performance measures, 100 updates).
'use strict';

const { test, before, after } = require('node:test');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladders_perf';
const SECONDS = 10;
const UPDATES = 100;
let server;
let browser;
let origin;
let page;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1900, height: 1000 }));
});

after(() => h.stopAll(browser, server));

const { PRICES } = f;

// Ten levels a side around ladder position `at`, traded volume beside them.
function book(selectionId, at) {
  const side = (from, step) => Array.from({ length: 10 }, (_, n) => ({ price: PRICES[from + step * n],
    size: 20 + 7 * n }));
  return { selectionId, lastPriceTraded: PRICES[at + 1], ex: { availableToBack: side(at, -1),
    availableToLay: side(at + 1, 1),
    tradedVolume: Array.from({ length: 8 }, (_, n) => ({ price: PRICES[at - 3 + n], size: 500 + 300 * n })) } };
}

test('six ladders of 20 rows on a 40-runner market: requests per second and time per update', async (t) => {
  if (await f.skipUnserved(t, server, ['/getLadderPrices', '/addLadder'])) return;
  await f.control(server, 'POST', 'options', { drift: false });
  const runners = f.numberedRunners(40, 90001);
  const at = runners.map((_, i) => 60 + i * 3);
  await f.control(server, 'POST', 'markets', { load: [f.hourAhead('1.400000002', 'Forty', 'WIN',
    { id: '29000041', name: 'Forty runners' }, runners, runners.map((r, i) => book(r.selectionId, at[i])))] });
  await f.logInAndOpen(page, server, origin, '/?Exchange=1&Market=400000002&Event=29000041');
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await page.$$('#ladderView .ladderRunners tbody tr')).length === 40, 30000,
    'the 40 runners');
  for (let k = 1; k <= 6; ++k) await page.select(`#ladderView .ladderRunners tr[data-runner="${90000 + k}-0"] select`, String(k));
  await h.waitFor(async () => (await page.$$('.ladder')).length === 6, 20000, 'six ladders');
  // A height that leaves room for 20 rows: the screen takes its row count
  // from the window's height, so the height is corrected by whole rows
  // (19 px each) until a ladder shows 20 (21 rows with its head).
  const rowsShown = () => page.$$eval('.ladder[data-slot="1"] tbody tr', (all) => all.length);
  let height = 1000;
  for (let tries = 0; tries < 6 && (await rowsShown()) !== 21; ++tries) {
    height += (21 - (await rowsShown())) * 19;
    await page.setViewport({ width: 1900, height });
    await h.sleep(300);
  }
  await h.waitFor(async () => (await rowsShown()) === 21, 10000, '20 rows a ladder');

  let moving = true;
  const mover = (async () => {
    for (let n = 0; moving; ++n) {
      const i = n % 6;
      at[i] += n % 12 < 6 ? 1 : -1;
      await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.400000002',
        book: { runners: [book(runners[i].selectionId, at[i])] } }] }).catch(() => {});
      await h.sleep(150);
    }
  })();
  const seen = f.track(page);
  await page.evaluate(() => performance.clearMeasures('ladderUpdate'));
  await h.sleep(SECONDS * 1000);
  const inWindow = seen.slice();
  const polls = inWindow.filter((r) => r.url.includes('/getLadderPrices')).length;
  await h.waitFor(async () => (await page.evaluate(() => performance.getEntriesByName('ladderUpdate').length)) >= UPDATES,
    60000, `${UPDATES} updates`);
  moving = false;
  await mover;
  const measures = (await page.evaluate(() => performance.getEntriesByName('ladderUpdate').map((m) => m.duration)))
    .slice(0, UPDATES);
  await h.screenshot(page, TEST, 'six-ladders-forty-runners');
  const { mean, median, max } = f.timeFigures(measures);
  console.log(`ladder screen, six ladders of 20 rows, 40 runners: ${(polls / SECONDS).toFixed(2)} ladder requests/s, `
    + `${(inWindow.length / SECONDS).toFixed(2)} requests/s in all, over ${SECONDS} s`);
  const byPath = {};
  for (const r of inWindow) { const p = new URL(r.url).pathname; byPath[p] = (byPath[p] || 0) + 1; }
  console.log('requests by path: ' + JSON.stringify(byPath));
  console.log(`ladder updates: ${measures.length}, mean ${mean} ms, median ${median} ms, `
    + `max ${max} ms of main-thread time`);
});
