// A session the exchange expires, in Chromium against ovsrv and the test
// exchange's demo: the first call refused for the session (a book read of
// the open race) marks it at once, long before a keep-alive; the status
// line says "Session expired", the page logs off, tells it and shows the
// login again, and the server is logged out.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_session_expiry';
let server;
let browser;
let origin;
let page;
let seen;

const text = (selector) => page.$eval(selector, (e) => e.textContent.trim());

before(async () => {
  ({ server, origin, browser } = await f.startBoth());
  page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  seen = f.track(page);
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(origin + '/?Exchange=1&Market=125875153&Event=27869685', { waitUntil: 'load' });
  await f.gridReady(page);
});

after(() => h.stopAll(browser, server));

test('an expired session is told at once and the page logs off', async () => {
  await h.waitFor(async () => /Logged in/.test(await text('#statusLine')), 15000, 'the status line');
  await f.control(server, 'POST', 'session', { expire: true });
  await h.waitFor(async () => f.visible(page, '#loginScreen'), 20000, 'the login screen');
  assert.match(await text('#notice'), /Session expired\./);
  await h.screenshot(page, TEST, '01-expired');
  const status = (await h.plainGet(server.main, '/getStatus')).body;
  assert.match(status, /LoggedIn=false/);
  assert.doesNotMatch(status, /Session=expired/);
});

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
