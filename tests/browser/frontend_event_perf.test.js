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
let origin;
let page;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1800, height: 1200 }));
});

after(() => h.stopAll(browser, server));

function market(m) {
  const runners = f.numberedRunners(RUNNERS, 90001);
  const ex = (i) => ({ availableToBack: [3, 2, 1].map((d) => ({ price: 2 + i * 0.2 + m * 0.02 - d * 0.02, size: 10 * d })),
    availableToLay: [1, 2, 3].map((d) => ({ price: 2 + i * 0.2 + m * 0.02 + d * 0.02, size: 10 * d })),
    tradedVolume: [{ price: 2 + i * 0.2, size: 100 * (i + 1) }] });
  return f.hourAhead('1.6000000' + String(m).padStart(2, '0'), `Market ${String.fromCharCode(65 + m)}`, 'OTHER',
    { id: '29000060', name: 'Ten markets' }, runners, runners.map((r, i) => ({ selectionId: r.selectionId, ex: ex(i) })));
}

test('an event of 10 markets of 15 runners: requests per second and time per update', async (t) => {
  if (await f.skipUnserved(t, server, ['/getEventMarketInfo', '/getEventMarketData'])) return;
  await f.control(server, 'POST', 'markets', { load: Array.from({ length: MARKETS }, (_, m) => market(m)) });
  await f.logInAndOpen(page, server, origin, '/?Exchange=1&Market=600000000&Event=29000060');
  await f.showView(page, 'event');
  await h.waitFor(async () => (await page.$$('#eventView .eventMarket tr[data-runner]')).length === MARKETS * RUNNERS,
    60000, 'the 150 runners');
  const seen = f.track(page);
  await page.evaluate(() => performance.clearMeasures('eventUpdate'));
  await h.sleep(SECONDS * 1000);
  const measures = await page.evaluate(() => performance.getEntriesByName('eventUpdate').map((m) => m.duration));
  await h.screenshot(page, TEST, 'ten-markets');
  const { mean, max } = f.timeFigures(measures);
  const polls = seen.filter((r) => r.url.includes('/getEventMarketData?')).length;
  console.log(`event screen, ${MARKETS} markets of ${RUNNERS} runners: ${(seen.length / SECONDS).toFixed(2)} requests/s `
    + `(${(polls / SECONDS).toFixed(2)} event polls/s) over ${SECONDS} s`);
  console.log(`event updates: ${measures.length}, mean ${mean} ms, max ${max} ms of main-thread time`);
});
