// Measures of the market screen on a 40-runner market, printed, never
// asserted: requests per second of an idle screen, and main-thread time per
// grid update (the page's "gridUpdate" performance measures).
'use strict';

const { test, before, after } = require('node:test');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_perf';
const SECONDS = 15;
let server;
let browser;
let origin;
let page;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
});

after(() => h.stopAll(browser, server));

test('a 40-runner market: requests per second and time per grid update', async (t) => {
  if (await f.skipUnserved(t, server, ['/getInitialMarket', '/getMarketPrices', '/getBets'])) return;
  const runners = f.numberedRunners(40, 80001);
  const ex = (i) => ({ availableToBack: [3, 2, 1].map((d) => ({ price: 2 + i * 0.1 - d * 0.02, size: 10 * d })),
    availableToLay: [1, 2, 3].map((d) => ({ price: 2 + i * 0.1 + d * 0.02, size: 10 * d })), tradedVolume: [] });
  await f.control(server, 'POST', 'markets', { load: [f.hourAhead('1.400000001', 'Forty', 'WIN',
    { id: '29000040', name: 'Forty runners' }, runners,
    runners.map((r, i) => ({ selectionId: r.selectionId, ex: ex(i) })))] });
  await f.logInAndOpen(page, server, origin, '/?Exchange=1&Market=400000001&Event=29000040');
  await h.waitFor(async () => (await page.$$('#gridBody tr')).length === 40, 30000, 'the 40 runners');
  const seen = f.track(page);
  await page.evaluate(() => performance.clearMeasures('gridUpdate'));
  await h.sleep(SECONDS * 1000);
  const measures = await page.evaluate(() => performance.getEntriesByName('gridUpdate').map((m) => m.duration));
  await h.screenshot(page, TEST, 'forty');
  const { mean, max } = f.timeFigures(measures);
  console.log(`idle market screen: ${(seen.length / SECONDS).toFixed(2)} requests/s over ${SECONDS} s`);
  console.log(`grid updates: ${measures.length}, mean ${mean} ms, max ${max} ms of main-thread time`);
});
