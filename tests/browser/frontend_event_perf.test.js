// Measures of the event screen on an event of 10 markets of 15 runners,
// printed, never asserted: requests per second of the screen, and
// main-thread time per update of its one poll (the page's "eventUpdate"
// performance measures), with the demo's drift moving the prices.
'use strict';

const { test, before, after } = require('node:test');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_event_perf';
const SECONDS = 15;
const MARKETS = 10;
const RUNNERS = 15;
let server;
let browser;

before(async () => {
  server = await h.startServer({ exchange: true });
  browser = await h.launchBrowser();
});

after(() => h.stopAll(browser, server));

function market(m) {
  const runners = Array.from({ length: RUNNERS }, (_, i) => ({ selectionId: 90001 + i, runnerName: `Runner ${i + 1}`,
    sortPriority: i + 1 }));
  const ex = (i) => ({ availableToBack: [3, 2, 1].map((d) => ({ price: 2 + i * 0.2 + m * 0.02 - d * 0.02, size: 10 * d })),
    availableToLay: [1, 2, 3].map((d) => ({ price: 2 + i * 0.2 + m * 0.02 + d * 0.02, size: 10 * d })),
    tradedVolume: [{ price: 2 + i * 0.2, size: 100 * (i + 1) }] });
  return {
    marketId: '1.6000000' + String(m).padStart(2, '0'), startIn: 3600,
    catalogue: { marketName: `Market ${String.fromCharCode(65 + m)}`, description: { marketType: 'OTHER' },
      eventType: { id: '1', name: 'Soccer' },
      event: { id: '29000060', name: 'Ten markets', countryCode: 'GB', timezone: 'Europe/London' }, runners },
    book: { runners: runners.map((r, i) => ({ selectionId: r.selectionId, ex: ex(i) })) },
  };
}

test('an event of 10 markets of 15 runners: requests per second and time per update', async (t) => {
  const missing = await f.unserved(server, ['/getEventMarketInfo', '/getEventMarketData']);
  if (missing.length) {
    t.skip('not served yet: ' + missing.join(' '));
    return;
  }
  await f.control(server, 'POST', 'markets', { load: Array.from({ length: MARKETS }, (_, m) => market(m)) });
  const origin = `http://127.0.0.1:${server.main}`;
  const page = await browser.newPage();
  await page.setViewport({ width: 1800, height: 1200 });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(origin + '/?Exchange=1&Market=600000000&Event=29000060', { waitUntil: 'load' });
  await f.showView(page, 'event');
  await h.waitFor(async () => (await page.$$('#eventView .eventMarket tr[data-runner]')).length === MARKETS * RUNNERS,
    60000, 'the 150 runners');
  const seen = f.track(page);
  await page.evaluate(() => performance.clearMeasures('eventUpdate'));
  await h.sleep(SECONDS * 1000);
  const measures = await page.evaluate(() => performance.getEntriesByName('eventUpdate').map((m) => m.duration));
  await h.screenshot(page, TEST, 'ten-markets');
  const mean = measures.reduce((a, b) => a + b, 0) / Math.max(1, measures.length);
  const sorted = [...measures].sort((a, b) => a - b);
  const polls = seen.filter((r) => r.url.includes('/getEventMarketData?')).length;
  console.log(`event screen, ${MARKETS} markets of ${RUNNERS} runners: ${(seen.length / SECONDS).toFixed(2)} requests/s `
    + `(${(polls / SECONDS).toFixed(2)} event polls/s) over ${SECONDS} s`);
  console.log(`event updates: ${measures.length}, mean ${mean.toFixed(3)} ms, `
    + `max ${(sorted[sorted.length - 1] || 0).toFixed(3)} ms of main-thread time`);
  await page.close();
});
