// Status and control in Chromium against ovsrv and the test exchange's
// demo: the status line from "/getStatus" and "/appStatus", Pause and
// Resume of the exchange calls, the link to the control panel, and two
// windows: the second takes over, the first says so and can take it back.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_status';
let server;
let browser;
let origin;
let first;
let seen;

const text = (page, selector) => page.$eval(selector, (e) => e.textContent.trim());

async function statusLine() { return (await h.plainGet(server.main, '/getStatus')).body; }

async function openRace(page) {
  await page.goto(origin + '/?Exchange=1&Market=125875153&Event=27869685', { waitUntil: 'load' });
  await f.gridReady(page);
}

before(async () => {
  ({ server, origin, browser } = await f.startBoth());
  first = await browser.newPage();
  await first.setViewport({ width: 1280, height: 900 });
  seen = f.track(first);
  await first.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(first, server.exchange.user, server.exchange.password);
});

after(() => h.stopAll(browser, server));

test('the status line says logged in, the API running and the rate', async () => {
  await h.waitFor(async () => /Logged in/.test(await text(first, '#statusLine')), 15000, 'the status line');
  const line = await text(first, '#statusLine');
  const rps = (await statusLine()).match(/RPS=(\d+)/)[1];
  assert.match(line, /API running/);
  assert.ok(line.includes(rps + '/s'), line);
  assert.strictEqual(await first.$eval('#pauseApi', (b) => b.textContent), 'Pause');
  await h.screenshot(first, TEST, '01-status');
});

test('Pause makes the status say APIPaused=true and the line say so; Resume clears it', async () => {
  await first.click('#pauseApi');
  await h.waitFor(async () => /APIPaused=true(,|$)/.test(await statusLine()), 10000, 'the pause');
  await h.waitFor(async () => /API paused/.test(await text(first, '#statusLine')), 10000, 'the line paused');
  assert.strictEqual(await first.$eval('#pauseApi', (b) => b.textContent), 'Resume');
  await h.screenshot(first, TEST, '02-paused');
  await first.click('#pauseApi');
  await h.waitFor(async () => /APIPaused=false(,|$)/.test(await statusLine()), 10000, 'the resume');
  await h.waitFor(async () => /API running/.test(await text(first, '#statusLine')), 10000, 'the line running');
  assert.strictEqual(await first.$eval('#pauseApi', (b) => b.textContent), 'Pause');
});

test('the control panel link opens the server\'s own "/admin" page in a new tab', async () => {
  const link = await first.$eval('#adminLink', (a) => ({ href: a.href, target: a.target, rel: a.rel }));
  assert.strictEqual(link.href, origin + '/admin');
  assert.strictEqual(link.target, '_blank');
  assert.match(link.rel, /noopener/);
  const opened = new Promise((resolve) => browser.once('targetcreated', resolve));
  await first.click('#adminLink');
  const panel = await (await opened).page();
  await panel.waitForFunction(() => document.body && /Control Panel/.test(document.body.textContent));
  await h.screenshot(panel, TEST, '03-admin');
  await panel.close();
});

test('a second window takes over as active; the first shows it and can take it back', async () => {
  await openRace(first);
  assert.ok(!(await f.visible(first, '#windowState')), 'the only window is the active one');
  const second = await browser.newPage();
  await second.setViewport({ width: 1280, height: 900 });
  const secondSeen = f.track(second);
  await openRace(second);
  await h.waitFor(async () => f.visible(first, '#windowState'), 15000, 'the first window to see the other');
  assert.ok(await f.visible(first, '#windowNotice'), 'the notice in the first');
  await h.waitFor(async () => !(await f.visible(second, '#windowState')), 10000, 'the second to own it');
  await h.screenshot(first, TEST, '04-other-window');

  await first.bringToFront();
  await first.click('#takeOver');
  await h.waitFor(async () => !(await f.visible(first, '#windowState')), 10000, 'the first to own it again');
  await h.waitFor(async () => f.visible(second, '#windowState'), 15000, 'the second to see the first');
  await h.screenshot(second, TEST, '05-taken-back');
  f.assertCleanRequests(secondSeen, origin);
  await second.close();
});

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
