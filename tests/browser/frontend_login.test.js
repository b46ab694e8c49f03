// The front end's start, login and frame refusal in Chromium against ovsrv
// and the test exchange's demo: a password with a blank, "+", "&" and "%"
// reaches the exchange exactly; a wrong one shows the exchange's message;
// the page framed by another site shows nothing; no script writes markup.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_login';
const PASSWORD = 'a b+c&d%20e%';
let server;
let browser;
let origin;

before(async () => {
  ({ server, origin, browser } = await f.startBoth());
  await f.control(server, 'POST', 'session', { password: PASSWORD });
});

after(() => h.stopAll(browser, server));

test('no script of the front end writes markup or runs text as code', () => {
  assert.deepStrictEqual(f.scanForMarkupWriters(process.env.OV_STAGED_HTDOCS), []);
  const index = fs.readFileSync(path.join(process.env.OV_STAGED_HTDOCS, 'index.html'), 'utf8');
  assert.match(index, /http-equiv="Content-Security-Policy"/);
  assert.doesNotMatch(index, /https?:\/\//, 'the page names no other server');
});

test('the start page asks for a login, with the texts of the translation file', async () => {
  const page = await browser.newPage();
  const seen = f.track(page);
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('#loginScreen:not([hidden])');
  assert.strictEqual(await page.$eval('#loginButton', (e) => e.textContent), 'Log in');
  assert.strictEqual(await page.$eval('#loginCountry', (e) => e.value), 'uk');
  assert.deepStrictEqual(await page.$$eval('#loginCountry option', (all) => all.map((o) => o.value)),
    ['uk', 'italy', 'spain', 'romania', 'sweden']);
  const icon = seen.find((entry) => entry.url.endsWith('/graphics/ovsrv.png'));
  assert.ok(icon && icon.status === 200, 'the page icon is served');
  await h.screenshot(page, TEST, '01-login');
  // Logged out, "/getInitialMarket" answers "Not logged in."; nothing else
  // may be refused or go elsewhere.
  f.assertCleanRequests(seen, origin, ['/getInitialMarket', '/favicon.ico']);
  assert.ok(!seen.some((entry) => entry.url.endsWith('/favicon.ico')), 'no request for /favicon.ico');
  await page.close();
});

test('a wrong password shows the exchange\'s message and stays on the login screen', async () => {
  const page = await browser.newPage();
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, 'wrong password');
  assert.ok(await f.visible(page, '#loginMessage'));
  assert.ok(await f.visible(page, '#loginScreen'));
  assert.ok(!(await f.visible(page, '#session')));
  const message = await page.$eval('#loginMessage', (e) => e.textContent);
  assert.notStrictEqual(message.trim(), '');
  assert.strictEqual(await page.$eval('#loginPassword', (e) => e.value), '', 'the password is not kept');
  await h.screenshot(page, TEST, '02-wrong-password');
  await page.close();
});

test('a password with a blank, "+", "&" and "%" logs in; the header shows the user', async () => {
  const page = await browser.newPage();
  const seen = f.track(page);
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, PASSWORD);
  assert.ok(await f.visible(page, '#session'), await page.$eval('#loginMessage', (e) => e.textContent));
  assert.strictEqual(await page.$eval('#user', (e) => e.textContent), server.exchange.user.split('@')[0]);
  assert.strictEqual(await page.$eval('#loginPassword', (e) => e.value), '');
  await h.screenshot(page, TEST, '03-logged-in');
  const login = seen.filter((entry) => new URL(entry.url).pathname === '/login');
  assert.strictEqual(login.length, 1);
  assert.ok(login.every((entry) => !entry.url.includes('Password')), 'the password goes in the body');
  await page.close();
});

test('the page framed by another site shows nothing', async () => {
  const dir = h.tempDir('ovsrv-frame-');
  fs.writeFileSync(path.join(dir, 'frame.html'),
    `<!DOCTYPE html><html><body><iframe id="f" src="${origin}/" width="800" height="600"></iframe></body></html>`);
  const port = await h.freePort();
  const other = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', dir],
    { stdio: 'ignore' });
  try {
    await h.waitFor(async () => (await h.plainGet(port, '/frame.html').catch(() => null)) !== null, 30000,
      'the framing server');
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/frame.html`, { waitUntil: 'load' });
    await h.sleep(1500);
    await h.screenshot(page, TEST, '04-framed');
    const frame = page.frames().find((each) => each !== page.mainFrame());
    if (frame) {
      // Whatever the server sent, nothing of the page shows in the frame.
      const shown = await frame.evaluate(() => (document.body ? document.body.innerText.trim() : ''))
        .catch(() => '');
      assert.strictEqual(shown, '');
    }
    await page.close();
  } finally {
    other.kill('SIGTERM');
  }
});
