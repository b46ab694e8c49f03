// The settlement report page of a closed market in Chromium, against ovsrv
// and the test exchange's demo match in training mode: it loads only what
// the server serves (no 404, no console error), wears its own style sheet
// and logo, and its way back leads to the front end on the server's own port.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_report_page';
const MATCH = '200000001';
const NORTHTOWN = 47999;
let server;
let browser;
let origin;
let page;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.logInTraining(page, server, origin);
});

after(() => h.stopAll(browser, server));

test('the report page loads only served files, shows its style and logo, and leads back to this server', async () => {
  await page.goto(`${origin}/?Exchange=1&Market=${MATCH}&Event=29000001`, { waitUntil: 'load' });
  await f.gridReady(page);
  await page.click('#oneClick');
  await page.click(`#gridBody tr[data-runner="${NORTHTOWN}-0"] td.back.best`);
  await h.waitFor(async () => (await page.$$('#matchedBody tr')).length > 0, 20000, 'the matched training bet');
  await f.control(server, 'POST', 'settle', { marketId: '1.' + MATCH, winners: [NORTHTOWN] });
  // The report exists once the bet history is read: a minute or more.
  await h.waitFor(async () => f.visible(page, '#closedBox'), 150000, 'the report offered');

  const opened = new Promise((resolve) => browser.once('targetcreated', resolve));
  await page.click('#reportButton');
  const report = await (await opened).page();
  const replies = [];
  const errors = [];
  report.on('response', (response) => replies.push({ url: response.url(), status: response.status() }));
  report.on('requestfailed', (request) => replies.push({ url: request.url(), status: 0 }));
  report.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  report.on('pageerror', (error) => errors.push(error.message));
  await report.setViewport({ width: 1280, height: 800 });
  // Loaded again with the listeners on: the report is kept until fetched once,
  // so the first fetch's page is read from the cache of the tab.
  const html = await report.evaluate(() => document.documentElement.outerHTML);
  await report.setRequestInterception(true);
  const again = (request) => {
    if (new URL(request.url()).pathname === '/getClosedMarketStats') {
      request.respond({ status: 200, contentType: 'text/html', body: html });
    } else {
      request.continue();
    }
  };
  report.on('request', again);
  await report.reload({ waitUntil: 'networkidle0' });
  await h.screenshot(report, TEST, '01-report');

  assert.match(await report.evaluate(() => document.body.textContent), /Northtown/);
  const assets = replies.filter((r) => new URL(r.url).pathname !== '/getClosedMarketStats');
  assert.ok(assets.length >= 2, JSON.stringify(replies));
  for (const reply of assets) {
    assert.ok(reply.url.startsWith(origin + '/'), `a file from elsewhere: ${reply.url}`);
    assert.strictEqual(reply.status, 200, reply.url);
  }
  assert.deepStrictEqual(errors, []);
  const look = await report.evaluate(() => ({
    logo: document.querySelector('img').naturalWidth,
    title: getComputedStyle(document.querySelector('.portlet-title')).backgroundColor,
    result: getComputedStyle(document.querySelector('h1.result')).color,
    back: document.querySelector('a.btn').href,
  }));
  assert.ok(look.logo > 0, 'the logo does not load');
  assert.notStrictEqual(look.title, 'rgba(0, 0, 0, 0)', 'the page has no style');
  // A winning bet: the result in green.
  assert.strictEqual(look.result, 'rgb(30, 122, 52)');
  assert.strictEqual(look.back, origin + '/index.html');
  report.off('request', again);
  await report.setRequestInterception(false);
  await Promise.all([report.waitForNavigation({ waitUntil: 'load' }), report.click('a.btn')]);
  assert.strictEqual(new URL(report.url()).origin, origin);
  await report.waitForSelector('#session:not([hidden]), #loginScreen:not([hidden])', { timeout: h.limit(10000) });
  await report.close();
});
