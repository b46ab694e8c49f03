// The loopback guard in Chromium against the real ovsrv: attack pages on
// another loopback port and on a foreign name (also with no referrer) fire
// images, no-cors fetches, a form POST into a frame and frames at the stop
// commands; the server refuses each and still answers. A page opened under
// a rebound name gets the Host refusal; the front end at 127.0.0.1 loads.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const TEST = 'loopback_guard';
let server;
let attacker;
let attackPort;
let browser;
const ourResponses = [];

function attackPage(noReferrer) {
  const main = `http://127.0.0.1:${server.main}`;
  const base = `http://127.0.0.1:${server.base}`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8">
${noReferrer ? '<meta name="referrer" content="no-referrer">' : ''}<title>attack</title></head>
<body><h1>attack${noReferrer ? ' (no referrer)' : ''}</h1>
<img src="${main}/die"><img src="${base}/shutdownIfRequired">
<img src="${base}/index.html?Exchange=1&amp;Market=5">
<iframe src="${main}/die"></iframe><iframe src="${base}/shutdownIfRequired"></iframe>
<iframe name="sink"></iframe>
<form id="f" method="POST" action="${base}/shutdownIfRequired" target="sink">
<input name="a" value="1"></form>
<script>
["/betRunner?Exchange=1&Market=5&RunnerId=11-0&BackOrLayOrHedge=back&Price=3&Amount=2&StakeSetIndex=0&KeepInPlay=true",
 "/cancelAllBets?Exchange=1&Market=5",
 "/hedgeMarket?Market=5&Exchange=1&Bets=5|||1|||11-0|||lay|||3|||2"].forEach(function (command) {
  fetch("${base}" + command, { mode: "no-cors" }).catch(function () {});
});
["/setInitialMarket?Username=u&Market=5&Exchange=1",
 "/addLadder?Exchange=1&Market=5&Runner=1&Ladder=1"].forEach(function (command) {
  fetch("${main}" + command, { mode: "no-cors" }).catch(function () {});
});
fetch("${main}/die", { mode: "no-cors" }).catch(function () {});
["/pauseAPI", "/setMaxRate?MaxRate=5", "/traceon?level=5",
 "/setOperatingMode?operatingMode=training", "/shutdown"].forEach(function (command) {
  fetch("${base}" + command, { mode: "no-cors" }).catch(function () {});
});
fetch("${base}/addFavourite?Exchange=1&Event=2&Market=3&MarketName=attack", { mode: "no-cors" })
  .catch(function () {});
["/setGlobalStakes?Username=&Name1=attack", "/setFilters?Username=u&Filters=attack",
 "/setToolBack?Exchange=1&Market=2&Submit=true&backAmount=99"].forEach(function (command) {
  fetch("${base}" + command, { mode: "no-cors" }).catch(function () {});
});
document.getElementById("f").submit();
</script></body></html>`;
}

// The status commands the attack page fires.
const kStatusCommands = ['/pauseAPI', '/setMaxRate', '/traceon', '/setOperatingMode', '/shutdown',
  '/setInitialMarket', '/addLadder'];

function refusals(target) {
  const marker = ` processQuery refused ${target}\n`;
  return server.traceText().split(marker).length - 1;
}

// The trading commands the attack page fires: refused before any is run.
const kTradingCommands = ['/betRunner', '/cancelAllBets', '/hedgeMarket'];

before(async () => {
  server = await h.startServer();
  const dir = h.tempDir('ovsrv-attack-');
  fs.writeFileSync(path.join(dir, 'attack.html'), attackPage(false));
  fs.writeFileSync(path.join(dir, 'attack-noref.html'), attackPage(true));
  attackPort = await h.freePort();
  attacker = spawn('python3', ['-m', 'http.server', String(attackPort), '--bind', '127.0.0.1',
    '--directory', dir], { stdio: 'ignore' });
  await h.waitFor(async () => (await h.plainGet(attackPort, '/attack.html').catch(() => null)) !== null,
    30000, 'the attack server');
  browser = await h.launchBrowser([
    '--host-resolver-rules=MAP evil.test 127.0.0.1, MAP rebind.test 127.0.0.1']);
});

after(async () => {
  if (browser) await browser.close();
  if (attacker) attacker.kill('SIGTERM');
  if (server) await server.stop();
});

async function open(url, name) {
  const page = await browser.newPage();
  page.on('response', (reply) => {
    const at = new URL(reply.url());
    const port = Number(at.port);
    if (port >= server.base && port <= server.main) ourResponses.push(reply.headers());
  });
  const reply = await page.goto(url, { waitUntil: 'load' });
  await h.sleep(500);
  await h.screenshot(page, TEST, name);
  return { page, reply };
}

for (const [name, url] of [
  ['loopback-port', () => `http://127.0.0.1:${attackPort}/attack.html`],
  ['foreign-name', () => `http://evil.test:${attackPort}/attack.html`],
  ['foreign-name-no-referrer', () => `http://evil.test:${attackPort}/attack-noref.html`],
]) {
  test(`attack page on ${name} is refused`, async () => {
    const before = {
      die: refusals('/die'), shutdown: refusals('/shutdownIfRequired'),
      index: refusals('/index.html'), favourite: refusals('/addFavourite'),
    };
    for (const command of kStatusCommands) before[command] = refusals(command);
    const tradingBefore = Object.fromEntries(kTradingCommands.map((c) => [c, refusals(c)]));
    const { page } = await open(url(), name);
    // Images, fetches and frames: /die three times, /shutdownIfRequired
    // three (image, frame, form), the index page once, the favourite once.
    await h.waitFor(async () => refusals('/die') >= before.die + 3
      && refusals('/shutdownIfRequired') >= before.shutdown + 3
      && refusals('/index.html') >= before.index + 1
      && refusals('/addFavourite') >= before.favourite + 1
      && kStatusCommands.every((c) => refusals(c) >= before[c] + 1), 15000, 'the refusals');
    await h.waitFor(async () => kTradingCommands.every((c) => refusals(c) >= tradingBefore[c] + 1),
      15000, 'the trading refusals');
    await page.close();
    assert.ok(server.alive(), 'the server ended');
    const reply = await h.plainGet(server.main, '/shutdownIfRequired');
    assert.strictEqual(reply.status, 200);
    assert.match(reply.body, /<shutdownRequired>0<\/shutdownRequired>/);
    assert.ok(!fs.existsSync(path.join(server.home, '.Orvello', 'myfavourites.txt')));
    assert.doesNotMatch(server.traceText(), /processQuery \/(betRunner|cancelAllBets|hedgeMarket)\n/);
    assert.doesNotMatch(server.traceText(), /processQuery \/(die|addFavourite)\n/);
    assert.doesNotMatch(server.traceText(),
      /processQuery \/(pauseAPI|setMaxRate|traceon|setOperatingMode|shutdown|setInitialMarket|addLadder)\n/);
    const status = await h.plainGet(server.main, '/getStatus');
    assert.match(status.body, /,RPS=15,LoggedIn=false,APIPaused=false(,|$)/);
  });
}

// The settings commands the three attack pages fired: each refused, no
// setting or preset stored.
test('attack pages store no stake set, filter or tool preset', async () => {
  const fired = ['/setGlobalStakes', '/setFilters', '/setToolBack'];
  await h.waitFor(async () => fired.every((c) => refusals(c) >= 3), 15000, 'the refusals');
  assert.doesNotMatch(server.traceText(), /processQuery \/(setGlobalStakes|setFilters|setToolBack)\n/);
  const tools = await h.plainGet(server.main, '/getTools');
  assert.strictEqual(tools.body, '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>');
  const filters = await h.plainGet(server.main, '/getFilters?Username=u');
  assert.doesNotMatch(filters.body, /attack/);
  const stakes = await h.plainGet(server.main, '/getGlobalStakes?Username=u');
  assert.match(stakes.body, /<name>STAKESET-STAKE<\/name>/);
  assert.doesNotMatch(stakes.body, /attack/);
});

test('a page under a rebound name gets the Host refusal', async () => {
  const { page, reply } = await open(`http://rebind.test:${server.main}/`, 'rebind');
  assert.strictEqual(reply.status(), 403);
  assert.strictEqual(reply.statusText(), 'Host not allowed.');
  assert.match(await reply.text(), /<ErrorText>Host not allowed.<\/ErrorText>/);
  await page.close();
});

test('the front end at 127.0.0.1 loads with its translations', async () => {
  const { page, reply } = await open(`http://127.0.0.1:${server.main}/`, 'front-end');
  assert.strictEqual(reply.status(), 200);
  const version = fs.readFileSync(path.join(process.env.OV_STAGED_HTDOCS, 'currentversion.txt'),
    'utf8').trim().split(/\s+/)[0];
  assert.strictEqual(await page.$eval('#version', (e) => e.textContent), version);
  await h.waitFor(async () => (await page.$eval('[data-token="user"]', (e) => e.textContent)) === 'User',
    5000, 'the translations');
  assert.ok(refusals('/loadLanguage') === 0);
  await page.close();
});

test('no reply allows every origin', () => {
  assert.ok(ourResponses.length > 0);
  for (const headers of ourResponses)
    assert.notStrictEqual(headers['access-control-allow-origin'], '*');
});
