// Helpers of the front-end tests: the test exchange's control server, a
// record of every request the page makes, the page's login, and the probe
// that tells whether the server serves the commands a test needs.
'use strict';

const assert = require('node:assert');
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

// One call to the demo instance's (number 0) control server; resolves to its JSON.
function control(server, method, operation, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? '' : JSON.stringify(body);
    const request = http.request({
      host: '127.0.0.1', port: server.exchange.control, method,
      path: `/instances/0/${operation}`, agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) },
    }, (reply) => {
      let text = '';
      reply.on('data', (chunk) => { text += chunk; });
      reply.on('end', () => {
        if (reply.statusCode !== 200) {
          reject(new Error(`control ${operation}: ${reply.statusCode} ${text}`));
          return;
        }
        resolve(JSON.parse(text));
      });
    });
    request.on('error', reject);
    request.end(data);
  });
}

// The exchange's recorded requests whose path names `operation`.
async function exchangeCalls(server, operation) {
  const records = await control(server, 'GET', 'records');
  return records.requests.filter((r) => r.path.includes(operation));
}

// Every request of the page with its outcome: { url, status } (status 0:
// failed without a reply).
function track(page) {
  const seen = [];
  page.on('requestfinished', (request) => {
    const response = request.response();
    seen.push({ url: request.url(), status: response ? response.status() : 0 });
  });
  page.on('requestfailed', (request) => seen.push({ url: request.url(), status: 0,
    failure: request.failure() && request.failure().errorText }));
  return seen;
}

// Every request went to the server's own origin and got an answer other
// than 400 or 404. The page's one-second heartbeat ("/getStatus") may be
// cut off by a page load or its own deadline.
function assertCleanRequests(seen, origin, allowClosed = []) {
  assert.ok(seen.length > 0);
  for (const entry of seen) {
    assert.ok(entry.url.startsWith(origin + '/'), `request to another origin: ${entry.url}`);
    const pathName = new URL(entry.url).pathname;
    if (allowClosed.includes(pathName)) continue;
    if (pathName === '/getStatus' && entry.status === 0) continue;
    assert.ok(entry.status !== 400 && entry.status !== 404 && entry.status !== 0,
      `${entry.url} got ${entry.status} ${entry.failure || ''}`);
  }
}

// The paths among `paths` the server does not serve (404) yet.
async function unserved(server, paths) {
  const missing = [];
  for (const target of paths) {
    const reply = await h.plainGet(server.main, target).catch(() => ({ status: 0 }));
    if (reply.status === 404) missing.push(target);
  }
  return missing;
}

// Until the page has finished `count` more requests to `pathname` (its
// polls of that command): a wait across polls that counts them, not the
// time they take on this machine.
async function polls(page, pathname, count = 2) {
  let done = 0;
  const seen = (request) => { if (new URL(request.url()).pathname === pathname) ++done; };
  page.on('requestfinished', seen);
  page.on('requestfailed', seen);
  try {
    await h.waitFor(async () => done >= count, 10000 * count, `${count} requests to ${pathname}`);
  } finally {
    page.off('requestfinished', seen);
    page.off('requestfailed', seen);
  }
}

// `beats` of the page's one-second heartbeat ("/getStatus"): a stretch in
// which what must not happen would have, as long as the page takes for it.
const heartbeats = (page, beats) => polls(page, '/getStatus', beats);

async function visible(page, selector) {
  return page.$eval(selector, (e) => !e.hidden && e.offsetParent !== null).catch(() => false);
}

// Fills and sends the login form; waits until the session or a message shows.
async function logIn(page, user, password) {
  await page.waitForSelector('#loginScreen:not([hidden])');
  await page.$eval('#loginUser', (e) => { e.value = ''; });
  await page.type('#loginUser', user);
  await page.type('#loginPassword', password);
  await page.click('#loginButton');
  await h.waitFor(async () => (await visible(page, '#session')) || (await visible(page, '#loginMessage')),
    20000, 'the login to end');
}

// The content-network address is a setting of the server's own store; the
// server reads a setting it has not cached from the file again.
function setContentNetwork(home, address) {
  const db = path.join(home, 'Documents', 'Orvello.db');
  require('node:child_process').execFileSync('python3', ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("INSERT INTO UserSettings VALUES (0, 1, 'contentCacheAddress', ?)", (sys.argv[2],))
c.commit()`, db, address]);
}

// The page loaded, logged in to the test exchange and switched to training.
async function logInTraining(page, server, origin) {
  await page.goto(origin + '/', { waitUntil: 'load' });
  await logIn(page, server.exchange.user, server.exchange.password);
  await page.click('#trainingSwitch');
  await h.waitFor(async () => visible(page, '#trainingBanner'), 10000, 'training mode');
}

// No script of the front end writes markup or runs text as code.
function scanForMarkupWriters(root) {
  const found = [];
  const banned = /\b(innerHTML|outerHTML|insertAdjacentHTML|document\.write|eval\s*\(|new\s+Function)\b/;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(js|html)$/.test(entry.name)) {
        fs.readFileSync(full, 'utf8').split('\n').forEach((line, i) => {
          if (banned.test(line)) found.push(`${full}:${i + 1}: ${line.trim()}`);
        });
      }
    }
  };
  walk(root);
  return found;
}

// Shows one of the market screen's views ('grid', 'ladder', 'event') by its
// switch, clicked in the page: the bar moves while the market screen fills
// in, so a click at a point may miss.
async function showView(page, view) {
  const button = `#screenSwitch button[data-view="${view}"]`;
  await page.waitForSelector(button, { visible: true });
  await page.$eval(button, (b) => b.click());
  await h.waitFor(async () => visible(page, `#${view}View`), 10000, `the ${view} view`);
}

// Whether every ladder on the screen has its rows made for the window's
// present size: each ends inside the window with less than two rows' room
// below it (one row of 19 px and the screen's margin). After a resize the
// old rows may already end inside a taller window, and the new ones,
// made a moment later, take the place of the cells a click would find.
const LADDER_ROW_PX = 19;
function laddersFit(page) {
  return page.$$eval('.ladder', (all, rowPx) => all.length > 0 && all.every((root) => {
    const room = window.innerHeight - root.getBoundingClientRect().bottom;
    return room >= 0 && room < 2 * rowPx;
  }), LADDER_ROW_PX);
}

// A file's start: ovsrv (with the test exchange unless `exchange` is false)
// and Chromium started together; resolves to { server, origin, browser }.
// When either fails, what did start is stopped before the failure is passed
// on: the file's after() never sees it. The server's ports lie below the
// range the system hands out to unnamed sockets, so the browser's own ports
// cannot take them.
async function startBoth({ exchange = true, browserArgs = [] } = {}) {
  const [server, browser] = await Promise.allSettled([h.startServer({ exchange }),
    h.launchBrowser(browserArgs)]);
  if (server.status === 'rejected' || browser.status === 'rejected') {
    await h.stopAll(browser.value || null, server.value || null);
    throw (server.status === 'rejected' ? server : browser).reason;
  }
  return { server: server.value, origin: `http://127.0.0.1:${server.value.main}`, browser: browser.value };
}

// A file's usual start: startBoth, then one page of `viewport`'s size;
// resolves to { server, origin, browser, page }.
async function openPage(viewport) {
  const { server, origin, browser } = await startBoth();
  try {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    return { server, origin, browser, page };
  } catch (error) {
    await h.stopAll(browser, server);
    throw error;
  }
}

// Replies the page gets instead of the server's: turns the page's request
// interception on and resolves to fake(pattern, reply), after which a
// request whose address matches `pattern` gets reply(request), one of
// { status, body, type } (200 and text/xml unless given) or { abort: true },
// or the server's reply when that is null. fake returns its own undo.
async function fakeReplies(page) {
  const fakes = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    for (const { pattern, reply } of fakes) {
      if (!pattern.test(request.url())) continue;
      const answer = reply(request);
      if (!answer) break;
      if (answer.abort) {
        request.abort('connectionrefused');
        return;
      }
      request.respond({ status: answer.status || 200, contentType: answer.type || 'text/xml', body: answer.body });
      return;
    }
    request.continue();
  });
  return (pattern, reply) => {
    const entry = { pattern, reply };
    fakes.push(entry);
    return () => fakes.splice(fakes.indexOf(entry), 1);
  };
}

module.exports = {
  control, startBoth, openPage, fakeReplies, exchangeCalls, track, assertCleanRequests, unserved, polls, heartbeats, visible, logIn,
  logInTraining,
  scanForMarkupWriters, setContentNetwork, showView, laddersFit,
};

// ---- the demo scenario, shared by the harness test and the `make demo` one

// The page's price ladder, in hundredths up to 1000.
const BANDS = [[200, 1], [300, 2], [400, 5], [600, 10], [1000, 20], [2000, 50], [3000, 100],
  [5000, 200], [10000, 500], [100000, 1000]];
const PRICES = (() => {
  const prices = [101];
  let at = 101;
  for (const [limit, step] of BANDS) while (at + step <= limit) prices.push(at += step);
  return prices.map((v) => v / 100);
})();

function ticksAbove(price, ticks) {
  const index = PRICES.findIndex((p) => Math.abs(p - price) < 1e-9);
  return PRICES[index + ticks];
}

function money(text) { return Number(String(text).replace(/[^0-9.-]/g, '')); }

const menuEntries = (page) => page.$$eval('#menuItems button',
  (all) => all.map((b) => ({ text: b.textContent, market: b.classList.contains('market') })));

// Clicks the menu entry at `index` as it is now (the list is redrawn whole).
const clickEntry = (page, index) => page.$$eval('#menuItems button', (all, i) => all[i].click(), index);

// Walks the menu from the top to the entry naming the demo race's market.
async function walkToRace(page, shot) {
  await h.waitFor(async () => (await menuEntries(page)).some((e) => e.text === 'Horse Racing'), 20000,
    'the sports');
  for (let level = 0; level < 8; ++level) {
    const entries = await menuEntries(page);
    const race = entries.findIndex((e) => e.market && /Hcap/.test(e.text));
    if (race >= 0) {
      await shot('03-menu-race');
      await clickEntry(page, race);
      return;
    }
    const wanted = level === 0 ? entries.findIndex((e) => e.text === 'Horse Racing')
      : entries.findIndex((e) => !e.market);
    assert.ok(wanted >= 0, 'no way on in the menu: ' + JSON.stringify(entries));
    const before = JSON.stringify(entries);
    await clickEntry(page, wanted);
    await h.waitFor(async () => {
      const now = await menuEntries(page);
      return now.length > 0 && JSON.stringify(now) !== before;
    }, 20000, 'the next menu level');
  }
  assert.fail('the race was not found in the menu');
}

async function gridReady(page) {
  await h.waitFor(async () => (await page.$$eval('#gridBody tr td.back.best',
    (cells) => cells.filter((c) => Number(c.dataset.price) > 0).length)) > 0, 30000, 'prices in the grid');
}

// A file's start on one race in training mode: ovsrv and Chromium, a page
// of `viewport`'s size, the exchange's drift off and `runner`'s book level
// around `back`, its requests tracked, logged in and the race's grid
// showing prices. Resolves to { server, origin, browser, page, seen }.
async function openTrainingRace(viewport, race, runner, back) {
  const opened = await openPage(viewport);
  const { server, origin, page } = opened;
  await control(server, 'POST', 'options', { drift: false });
  await control(server, 'POST', 'markets', { move: [{ marketId: '1.' + race.market, book: { runners: [
    { selectionId: runner, ...levelBook(back) }] } }] });
  const seen = track(page);
  await logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=${race.exchange}&Market=${race.market}&Event=${race.event}`,
    { waitUntil: 'load' });
  await gridReady(page);
  return { ...opened, seen };
}

// Open "/", log in, switch to training, walk the menu to the demo race,
// open it, place the minimum stake from the slip ten ticks above the best
// back price, see the simulated bet and the wallet's reserve, cancel it and
// see the wallet back. `login` is { user, password }; shot(name) saves a
// screenshot.
async function trainingBetScenario(page, origin, login, shot) {
  const text = (selector) => page.$eval(selector, (e) => e.textContent.trim());
  await page.goto(origin + '/', { waitUntil: 'load' });
  await shot('01-start');
  await logIn(page, login.user, login.password);
  assert.ok(await visible(page, '#session'));
  await page.click('#trainingSwitch');
  await h.waitFor(async () => visible(page, '#trainingBanner'), 10000, 'training mode');
  await shot('02-training');
  await walkToRace(page, shot);
  await gridReady(page);
  const names = await page.$$eval('#gridBody .runnerName', (all) => all.map((e) => e.textContent));
  assert.ok(names.includes('Morning Lark'), JSON.stringify(names));
  assert.ok(page.url().includes('Market=125875153'), page.url());
  await shot('04-market');

  // The slip opens at the price the cell showed when clicked: read there, as
  // the demo's drift may move the cell between a read of it and the click.
  await page.click('#gridBody tr td.back.best');
  await page.waitForSelector('#slip:not([hidden])');
  const best = Number(await page.$eval('#slipPrice', (e) => e.value));
  assert.ok(best > 1, 'the slip opens at the clicked price');
  for (let i = 0; i < 10; ++i) await page.click('#slipUp');
  const price = ticksAbove(best, 10);
  assert.strictEqual(Number(await page.$eval('#slipPrice', (e) => e.value)), price);
  const wallet = money(await text('#trainingWallet'));
  await page.$eval('#slipStake', (e) => { e.value = ''; });
  await page.type('#slipStake', '2');  // the demo account's (GBP) minimum
  await shot('05-slip');
  await page.click('#slipPlace');

  // The instruction ("L" and its number) shows until the simulator's bet id does.
  const unmatched = () => page.$$eval('#unmatchedBody tr', (all) => all.map((r) => ({ id: r.dataset.bet,
    cells: Array.from(r.cells).map((c) => c.textContent) })));
  await h.waitFor(async () => {
    const rows = await unmatched();
    return rows.length === 1 && /^\d+$/.test(rows[0].id);
  }, 15000, 'the unmatched bet with its simulated id');
  const [bet] = await unmatched();
  assert.strictEqual(Number(bet.cells[2]), price);
  await h.waitFor(async () => money(await text('#trainingWallet')) === wallet - 2, 10000, 'the reserve');
  await shot('06-unmatched');

  await page.click('#unmatchedBody tr button.cancelBet');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 0, 15000, 'the cancel');
  await h.waitFor(async () => money(await text('#trainingWallet')) === wallet, 10000, 'the wallet back');
  await shot('07-cancelled');
}

Object.assign(module.exports, { gridReady, trainingBetScenario });

// A price `ticks` steps up (or down, below 0) the exchange's ladder.
Object.assign(module.exports, { ticksAbove, PRICES });

// A plain three-level book with the best back at `back`, the best lay a
// tick above and the last traded price there: a runner's "lastPriceTraded"
// and "ex" for the test exchange's market moves and loads.
function levelBook(back) {
  const level = (d) => ({ price: ticksAbove(back, d), size: 500 });
  return { lastPriceTraded: ticksAbove(back, 1),
    ex: { availableToBack: [0, -1, -2].map(level), availableToLay: [1, 2, 3].map(level), tradedVolume: [] } };
}

Object.assign(module.exports, { levelBook, openTrainingRace });

// ---- the measure files (printed figures, never asserted)

// Skips test `t` while the server does not serve every one of `paths`;
// whether it did.
async function skipUnserved(t, server, paths) {
  const missing = await unserved(server, paths);
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

// `count` runners numbered from `first` ("Runner 1", ...), in that order.
function numberedRunners(count, first) {
  return Array.from({ length: count }, (_, i) => ({ selectionId: first + i, runnerName: `Runner ${i + 1}`,
    sortPriority: i + 1 }));
}

// A market of the test exchange starting in an hour: `runners` with the
// runner books `books`, in the event `event` ({ id, name }) of soccer.
function hourAhead(marketId, marketName, marketType, event, runners, books) {
  return { marketId, startIn: 3600,
    catalogue: { marketName, description: { marketType }, eventType: { id: '1', name: 'Soccer' },
      event: { ...event, countryCode: 'GB', timezone: 'Europe/London' }, runners },
    book: { runners: books } };
}

// Logs the page in (trading) and opens `address` of the server.
async function logInAndOpen(page, server, origin, address) {
  await page.goto(origin + '/', { waitUntil: 'load' });
  await logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(origin + address, { waitUntil: 'load' });
}

// Mean, median and largest of main-thread times (ms), as printed.
function timeFigures(measures) {
  const sorted = [...measures].sort((a, b) => a - b);
  const mean = measures.reduce((a, b) => a + b, 0) / Math.max(1, measures.length);
  return { mean: mean.toFixed(3), median: (sorted[Math.floor(sorted.length / 2)] || 0).toFixed(3),
    max: (sorted[sorted.length - 1] || 0).toFixed(3) };
}

Object.assign(module.exports, { skipUnserved, numberedRunners, hourAhead, logInAndOpen, timeFigures });
