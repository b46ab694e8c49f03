// "/login" and "/logoff" under the loopback guard in Chromium against the
// real ovsrv logged in to the test exchange: an attack page on another
// loopback port fires "/logoff" (image, frame, no-cors fetch) and a "/login"
// form POST; each is refused and the session stays logged in.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const TEST = 'login_guard';
let server;
let attacker;
let attackPort;
let browser;

function attackPage() {
  const main = `http://127.0.0.1:${server.main}`;
  const base = `http://127.0.0.1:${server.base}`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>attack</title></head>
<body><h1>attack</h1>
<img src="${main}/logoff"><iframe src="${base}/logoff"></iframe>
<iframe name="sink"></iframe>
<form id="f" method="POST" action="${main}/login" target="sink">
<input name="Username" value="attacker"><input name="Password" value="x">
<input name="SecureCode" value=""></form>
<script>
fetch("${base}/logoff", { mode: "no-cors" }).catch(function () {});
document.getElementById("f").submit();
</script></body></html>`;
}

function count(text, marker) {
  return text.split(marker).length - 1;
}

before(async () => {
  server = await h.startServer({ exchange: true });
  const { user, password } = server.exchange;
  const login = await h.plainGet(server.main,
    `/login?Username=${encodeURIComponent(user)}&Password=${encodeURIComponent(password)}&SecureCode=`);
  assert.match(login.body, /<loginStatus>loggedin<\/loginStatus>/);
  const dir = h.tempDir('ovsrv-login-attack-');
  fs.writeFileSync(path.join(dir, 'attack.html'), attackPage());
  attackPort = await h.freePort();
  attacker = spawn('python3', ['-m', 'http.server', String(attackPort), '--bind', '127.0.0.1',
    '--directory', dir], { stdio: 'ignore' });
  await h.waitFor(async () => (await h.plainGet(attackPort, '/attack.html').catch(() => null)) !== null,
    30000, 'the attack server');
  browser = await h.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (attacker) attacker.kill('SIGTERM');
  if (server) await server.stop();
});

test('the attack page\'s "/logoff" and "/login" are refused and the session stays', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${attackPort}/attack.html`, { waitUntil: 'load' });
  await h.waitFor(async () => count(server.traceText(), ' processQuery refused /logoff\n') >= 3
    && count(server.traceText(), ' processQuery refused /login\n') >= 1, 15000, 'the refusals');
  await h.sleep(500);
  await h.screenshot(page, TEST, 'attack');
  await page.close();
  const trace = server.traceText();
  assert.strictEqual(count(trace, ' processQuery /logoff\n'), 0);
  assert.strictEqual(count(trace, ' processQuery /login\n'), 1, 'only our own login ran');
  assert.ok(server.alive(), 'the server ended');
});
