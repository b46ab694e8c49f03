// Hostile checks of the tools drawer in Chromium against ovsrv and the test
// exchange, in training mode: free texts of a preset ("&", "+", "%",
// blanks) round-trip exactly; a Start's confirmation sends once however it
// is pressed (double click, Enter twice); a market opened while the
// question shows starts nothing; names holding markup in the waiting tools
// stay text.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');
const { toolsDriver } = require('./tools_support.js');

const TEST = 'frontend_tools_hostile';
const DEMO = '125875153';
const OTHER = '300000201';
let server;
let browser;
let origin;
let page;
let seen;
let missing = [];
let openDrawer; let selectPanel; let fillPanel; let panelValues; let message; let waiting; let clearMarket;

const COMMANDS = ['/getTools', '/getBets', '/cancelBet'];

function skipUnlessServed(t) {
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

async function shot(name) { await h.screenshot(page, TEST, name); }

function sent(path) {
  return seen.map((s) => new URL(s.url)).filter((u) => u.pathname === path);
}

// Opens a market in the page itself (no reload), as the menu does.
async function openInPage(market, name) {
  await page.evaluate(async (market, name) => {
    const { openMarket } = await import('/js/market.js');
    openMarket({ exchange: '1', market, event: '', name });
  }, market, name);
  await h.waitFor(async () => (await page.$eval('#marketTitle', (e) => e.textContent)).includes(name), 10000, name);
  await f.gridReady(page);
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  missing = await f.unserved(server, COMMANDS);
  ({ openDrawer, selectPanel, fillPanel, panelValues, message, waiting, clearMarket } = toolsDriver(page));
  seen = f.track(page);
  if (missing.length) return;
  // A second race whose names hold markup.
  await f.control(server, 'POST', 'markets', { load: [{ marketId: '1.' + OTHER, startIn: 3600,
    catalogue: { marketName: '<i>Other</i> race', description: { turnInPlayEnabled: true },
      runners: [{ selectionId: 82001, runnerName: '<img src=x onerror="window.__pwned=1">' },
        { selectionId: 82002, runnerName: 'Plain & <b>bold</b>' }] },
    book: { runners: [{ selectionId: 82001, ex: { availableToBack: [{ price: 2, size: 10 }] } },
      { selectionId: 82002, ex: { availableToBack: [{ price: 3, size: 10 }] } }] } }] });
  await f.logInTraining(page, server, origin);
  await page.goto(origin + `/?Exchange=1&Market=${DEMO}`, { waitUntil: 'load' });
  await f.gridReady(page);
});

after(() => h.stopAll(browser, server));

test('free texts of a preset with "&", "+", "%" and blanks are sent and come back exactly', async (t) => {
  if (skipUnlessServed(t)) return;
  await openDrawer();
  const texts = { ocoLTPPrice1: 'a&b+c%25 d', ocoLTPPrice2: ' 3 ' };
  await selectPanel('oco');
  await fillPanel('oco', texts);
  await page.click('#tool-oco .toolSave');
  assert.strictEqual(await message('oco'), 'Saved.');
  const call = sent('/setToolOCO').pop();
  for (const [name, value] of Object.entries(texts)) assert.strictEqual(call.searchParams.get(name), value, name);
  await page.reload({ waitUntil: 'load' });
  await f.gridReady(page);
  await openDrawer();
  const now = await panelValues('oco');
  for (const [name, value] of Object.entries(texts)) assert.strictEqual(now[name], value, name);
});

// Numbers the server cannot hold: a whole number past its int range comes
// back negative (3000000000 seconds read as -1294967296), a decimal of
// 400 digits reads as infinite (the OCO then makes no instruction though
// the reply is success). Refused in the page, nothing sent.
const TOO_WIDE = [
  { id: 'fillOrKill', command: '/setToolFillOrKill', field: 'fokSeconds', value: '3000000000', label: 'Seconds' },
  { id: 'autoHedge', command: '/setToolAutoHedge', field: 'ahHour', value: '2147483648', label: 'Hours' },
  { id: 'oco', command: '/setToolOCO', field: 'ocoAmount1', value: '1' + '0'.repeat(400), label: 'Stake' },
];

test('numbers wider than the server holds are refused in the page; the widest it holds round-trips', async (t) => {
  if (skipUnlessServed(t)) return;
  await openDrawer();
  for (const { id, command, field, value, label } of TOO_WIDE) {
    await selectPanel(id);
    const before = sent(command).length;
    await fillPanel(id, { [field]: value });
    await page.click(`#tool-${id} .toolSave`);
    assert.strictEqual(await message(id), `${label}: too large`, field);
    assert.ok(await page.$eval(`#tool-${id} [name="${field}"]`, (e) => e.classList.contains('invalid')), field);
    await f.heartbeats(page, 1);
    assert.strictEqual(sent(command).length, before, field);
  }
  await selectPanel('fillOrKill');
  await fillPanel('fillOrKill', { fokSeconds: '2147483647' });
  await page.click('#tool-fillOrKill .toolSave');
  assert.strictEqual(await message('fillOrKill'), 'Saved.');
  await page.reload({ waitUntil: 'load' });
  await f.gridReady(page);
  await openDrawer();
  assert.strictEqual((await panelValues('fillOrKill')).fokSeconds, '2147483647');
});

test('a Start\'s confirmation sends once: a double click, or Enter pressed twice', async (t) => {
  if (skipUnlessServed(t)) return;
  await openDrawer();
  await selectPanel('stopEntry');
  // A trigger no price reaches: the instruction waits.
  await fillPanel('stopEntry', { seActive: true, seRunner: { runner: 1 }, seBackOrLay: 'BACK', seOperator1: 'gt',
    sePriceCondition1: '1000', seAmount1: '2', sePrice1: '1.5', seShowPrice1: true });
  const starts = () => sent('/setToolStopEntry').filter((u) => u.searchParams.get('Submit') === 'true').length;
  const before = starts();
  await page.click('#tool-stopEntry .toolStart');
  await page.waitForSelector('#tool-stopEntry .toolConfirm:not([hidden])');
  await page.click('#tool-stopEntry .toolYes', { clickCount: 2 });
  assert.strictEqual(await message('stopEntry'), 'Started.');
  await f.heartbeats(page, 1);
  assert.strictEqual(starts(), before + 1, 'a double click');

  await page.click('#tool-stopEntry .toolStart');
  await page.waitForSelector('#tool-stopEntry .toolConfirm:not([hidden])');
  await page.keyboard.press('Enter');
  await h.waitFor(async () => starts() === before + 2, 5000, 'the second start');
  await page.keyboard.press('Enter');
  await page.keyboard.press(' ');
  await f.heartbeats(page, 1);
  assert.strictEqual(starts(), before + 2, 'Enter pressed again');
  await h.waitFor(async () => (await waiting()).length === 2, 15000, 'two stop entries');
  await clearMarket();
});

test('a market opened while the question shows: nothing is started, on either market', async (t) => {
  if (skipUnlessServed(t)) return;
  await openDrawer();
  await selectPanel('layField');
  await fillPanel('layField', { layActive: true, layRunner: { runner: 0 }, layAmount: '2', layPrice: '1.5',
    layTimerHours: '0', layTimerMinutes: '1', layTimerSeconds: '0', layPlusOrMinus: '-' });
  const before = sent('/setToolLay').length;
  await page.click('#tool-layField .toolStart');
  await page.waitForSelector('#tool-layField .toolConfirm:not([hidden])');
  await openInPage(OTHER, '<i>Other</i> race');
  if (await f.visible(page, '#tool-layField .toolConfirm')) {
    await page.click('#tool-layField .toolYes');
    assert.match(await message('layField'), /nothing was started/);
  }
  await f.heartbeats(page, 1);
  assert.strictEqual(sent('/setToolLay').length, before);
  assert.strictEqual((await waiting()).length, 0);
});

test('waiting tools on runners whose names hold markup show the names as text, "&#61;" as "="', async (t) => {
  if (skipUnlessServed(t)) return;
  await openDrawer();
  await selectPanel('stopEntry');
  await fillPanel('stopEntry', { seRunner: { runner: 0 }, seOperator1: 'eq', sePriceCondition1: '999' });
  await page.click('#tool-stopEntry .toolStart');
  await page.waitForSelector('#tool-stopEntry .toolConfirm:not([hidden])');
  assert.match(await page.$eval('#tool-stopEntry .toolQuestion', (e) => e.textContent), /<i>Other<\/i> race: Stop entry, all, /);
  await page.click('#tool-stopEntry .toolYes');
  assert.strictEqual(await message('stopEntry'), 'Started.');
  await h.waitFor(async () => (await waiting()).length === 2, 15000, 'a stop entry per runner');
  const rows = await waiting();
  assert.deepStrictEqual(rows.map((r) => r.runner).sort(),
    ['<img src=x onerror="window.__pwned=1">', 'Plain & <b>bold</b>']);
  assert.ok(rows.every((r) => /^=999SE$/.test(r.text)), JSON.stringify(rows));
  assert.strictEqual(await page.$$eval('#bets img, #bets b, #bets i, #toolsDrawer img', (all) => all.length), 0);
  assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
  await shot('markup-names-waiting');
  await clearMarket();
});

test('every request went to the server itself and none was refused', (t) => {
  if (skipUnlessServed(t)) return;
  f.assertCleanRequests(seen, origin);
});
