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

before(async () => {
  server = await h.startServer({ exchange: true });
  browser = await h.launchBrowser();
});

after(() => h.stopAll(browser, server));

test('a 40-runner market: requests per second and time per grid update', async (t) => {
  const missing = await f.unserved(server, ['/getInitialMarket', '/getMarketPrices', '/getBets']);
  if (missing.length) {
    t.skip('not served yet: ' + missing.join(' '));
    return;
  }
  const runners = Array.from({ length: 40 }, (_, i) => ({ selectionId: 80001 + i, runnerName: `Runner ${i + 1}`,
    sortPriority: i + 1 }));
  const ex = (i) => ({ availableToBack: [3, 2, 1].map((d) => ({ price: 2 + i * 0.1 - d * 0.02, size: 10 * d })),
    availableToLay: [1, 2, 3].map((d) => ({ price: 2 + i * 0.1 + d * 0.02, size: 10 * d })), tradedVolume: [] });
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.400000001', startIn: 3600,
    catalogue: { marketName: 'Forty', description: { marketType: 'WIN' }, eventType: { id: '1', name: 'Soccer' },
      event: { id: '29000040', name: 'Forty runners', countryCode: 'GB', timezone: 'Europe/London' }, runners },
    book: { runners: runners.map((r, i) => ({ selectionId: r.selectionId, ex: ex(i) })) },
  }] });
  const origin = `http://127.0.0.1:${server.main}`;
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(origin + '/?Exchange=1&Market=400000001&Event=29000040', { waitUntil: 'load' });
  await h.waitFor(async () => (await page.$$('#gridBody tr')).length === 40, 30000, 'the 40 runners');
  const seen = f.track(page);
  await page.evaluate(() => performance.clearMeasures('gridUpdate'));
  await h.sleep(SECONDS * 1000);
  const measures = await page.evaluate(() => performance.getEntriesByName('gridUpdate').map((m) => m.duration));
  await h.screenshot(page, TEST, 'forty');
  const mean = measures.reduce((a, b) => a + b, 0) / Math.max(1, measures.length);
  const sorted = [...measures].sort((a, b) => a - b);
  console.log(`idle market screen: ${(seen.length / SECONDS).toFixed(2)} requests/s over ${SECONDS} s`);
  console.log(`grid updates: ${measures.length}, mean ${mean.toFixed(3)} ms, `
    + `max ${(sorted[sorted.length - 1] || 0).toFixed(3)} ms of main-thread time`);
  await page.close();
});
