// The tools drawer in Chromium against ovsrv and the test exchange's demo
// race, in training mode: every panel saved and read back after a reload
// (the stored presets name the runner "all"), the stop loss as the market's
// default carried by the next grid bet, lay the field with a timer before
// the start (one waiting instruction per runner, one cancelled by its "L"
// id) and after it (the refusal's text), OCO and stop entry started on the
// chosen side with their conditions shown as "<" and ">", a Save that
// starts nothing, and presets holding markup shown as text.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');
const { toolsDriver } = require('./tools_support.js');
const fs = require('node:fs');
const path = require('node:path');

const TEST = 'frontend_tools';
let server;
let browser;
let origin;
let page;
let seen;
let missing = [];
let openDrawer; let selectPanel; let fillPanel; let panelValues; let message; let save; let start;
let waiting; let clearMarket;

// (A probe of a "/setTool..." command would store an empty preset.)
const COMMANDS = ['/getTools', '/getBets', '/cancelBet', '/betRunner'];

function skipUnlessServed(t) {
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

async function shot(name) { await h.screenshot(page, TEST, name); }

// The URLs of the page's requests to `path`.
function sent(path) {
  return seen.map((s) => new URL(s.url)).filter((u) => u.pathname === path);
}

async function getTools() {
  return page.evaluate(async () => (await fetch('/getTools', { cache: 'no-store' })).text());
}

// Each panel's typed values; runner lists pick the second runner, which the
// stored preset replaces by "all" (shown as every runner, or as no runner
// where the tool needs one). The market-default tools stay inactive here.
const PANEL_CASES = [
  { id: 'stopLoss', values: { slActive: false, slRunner: { runner: 2 }, slAmount: '7', slType: 'percent',
    slTrailing: true, slHedged: false, slChaser: true }, runnerAfter: 'all' },
  { id: 'tickOffset', values: { toActive: false, toAmount: '3', toFillPercent: '50', toType: 'percent',
    toHedged: true } },
  { id: 'backField', values: { backActive: true, backRunner: { runner: 2 }, backAmount: '4', backPrice: '3.5',
    backFillOrKill: true, backStopLoss: false, backTickOffset: true, backTimerHours: '1', backTimerMinutes: '2',
    backTimerSeconds: '3', backPlusOrMinus: '+' }, runnerAfter: 'all' },
  { id: 'layField', values: { layActive: true, layRunner: { runner: 1 }, layAmount: '5', layPrice: '1.5',
    layFillOrKill: false, layStopLoss: true, layTickOffset: false, layTimerHours: '0', layTimerMinutes: '10',
    layTimerSeconds: '30', layPlusOrMinus: '-' }, runnerAfter: 'all' },
  { id: 'fillOrKill', values: { fokActive: false, fokSeconds: '12' } },
  { id: 'dripFeed', values: { dfActive: true, dfRunner: { runner: 1 }, dfAmount: '2', dfTotal: '20',
    dfBackOrLay: 'lay', dfSeconds: '45' }, runnerAfter: '' },
  { id: 'autoHedge', values: { ahActive: true, ahRunner: { runner: 1 }, ahHour: '0', ahMinute: '5',
    ahSecond: '9', ahPlusOrMinus: '+', ahResubmit: true, ahResubmitSecond: '20' }, runnerAfter: '' },
  { id: 'chaser', values: { cActive: false, cRunner: { runner: 1 }, cTicks: '2', cMax: '6', cSeconds: '15' },
    runnerAfter: 'all' },
  { id: 'oco', values: { ocoActive: true, ocoRunner: { runner: 1 }, ocoBackOrLay: 'LAY',
    ocoOperator1: 'gt', ocoPriceCondition1: '8.0', ocoAmount1: '3', ocoPrice1: '7.0', ocoShowPrice1: false,
    ocoLTPPrice1: '-2', ocoOperator2: 'eq', ocoPriceCondition2: '4.0', ocoAmount2: '4', ocoPrice2: '3.0',
    ocoShowPrice2: true, ocoLTPPrice2: '3' }, runnerAfter: '' },
  { id: 'stopEntry', values: { seActive: true, seRunner: { runner: 2 }, seBackOrLay: 'LAY', seOperator1: 'eq',
    sePriceCondition1: '5.0', seAmount1: '6', sePrice1: '4.5', seShowPrice1: false, seLTPPrice1: '1' },
  runnerAfter: 'all' },
];

function activeRunners() {
  const book = JSON.parse(fs.readFileSync(path.join(process.env.OV_SOURCE,
    'tests/fixtures/api-ng-samples/list_market_book.json'), 'utf8'));
  const market = Array.isArray(book) ? book[0] : book.result[0];
  return market.runners.filter((r) => r.status === 'ACTIVE').length;
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  missing = await f.unserved(server, COMMANDS);
  ({ openDrawer, selectPanel, fillPanel, panelValues, message, save, start, waiting, clearMarket }
    = toolsDriver(page));
  seen = f.track(page);
  if (missing.length) return;
  await f.logInTraining(page, server, origin);
  await page.goto(origin + '/?Exchange=1&Market=125875153', { waitUntil: 'load' });
  await f.gridReady(page);
});

after(() => h.stopAll(browser, server));

test('each panel: typed values saved come back after a reload; the presets hold the runner "all"', async (t) => {
  if (skipUnlessServed(t)) return;
  // The drawer starts closed, whatever the stake settings' "openTools" says
  // (open, it takes the ladders' rows).
  await page.waitForSelector('#toolsToggle');
  await f.heartbeats(page, 1);
  assert.ok(!(await f.visible(page, '#toolsBody')), 'the drawer starts closed');
  await openDrawer();
  // Before any save: the records' defaults, the timer's "minus" shown as "-".
  await selectPanel('layField');
  const defaults = await panelValues('layField');
  assert.strictEqual(defaults.layPlusOrMinus, '-');
  assert.strictEqual(defaults.layRunner, 'all');
  assert.strictEqual((await panelValues('dripFeed')).dfSeconds, '30');
  assert.strictEqual((await panelValues('oco')).ocoBackOrLay, 'BACK');
  for (const { id, values } of PANEL_CASES) {
    await selectPanel(id);
    await fillPanel(id, values);
    assert.strictEqual(await save(id), 'Saved.');
    await shot(`panel-${id}`);
  }
  assert.strictEqual((await waiting()).length, 0, 'a Save started a tool');

  await page.reload({ waitUntil: 'load' });
  await f.gridReady(page);
  await openDrawer();
  for (const { id, values, runnerAfter } of PANEL_CASES) {
    const now = await panelValues(id);
    for (const [name, value] of Object.entries(values)) {
      const expected = typeof value === 'object' ? runnerAfter : value;
      assert.strictEqual(now[name], expected, `${id} ${name}`);
    }
  }
  const presets = await getTools();
  for (const root of ['stopLoss', 'backField', 'layField', 'dripFeed', 'autohedge', 'chaser', 'oco', 'stopEntry']) {
    const element = presets.match(new RegExp(`<${root}>(.*?)</${root}>`));
    assert.ok(element, `${root} in ${presets}`);
    assert.match(element[1], /<[a-z]+Runner>all<\/[a-z]+Runner>/, root);
  }
  assert.match(presets, /<ocoBackOrLay>LAY<\/ocoBackOrLay>/);
  assert.match(presets, /<backPlusOrMinus>\+<\/backPlusOrMinus>/);
  assert.match(presets, /<layPlusOrMinus>-<\/layPlusOrMinus>/);
  assert.match(presets, /<dfBackOrLay>lay<\/dfBackOrLay>/);
});

test('the drawer shows on the grid and the ladder views, not on the event screen', async (t) => {
  if (skipUnlessServed(t)) return;
  const views = await page.$$eval('#screenSwitch button[data-view]', (all) => all.map((b) => b.dataset.view));
  for (const view of [...views.filter((v) => v !== 'grid'), 'grid']) {
    await f.showView(page, view);
    await h.waitFor(async () => (await f.visible(page, '#toolsDrawer')) === (view !== 'event'), 5000,
      `the drawer on the ${view} view`);
    if (view === 'ladder') await shot('drawer-ladder-view');
  }
  await f.gridReady(page);
});

test('stop loss as the market\'s default: the next grid bet carries it, shown with its tool line', async (t) => {
  if (skipUnlessServed(t)) return;
  await openDrawer();
  await selectPanel('stopLoss');
  await fillPanel('stopLoss', { slActive: true, slAmount: '5', slType: 'tick', slTrailing: false,
    slHedged: false, slChaser: false });
  assert.strictEqual(await save('stopLoss'), 'Saved.');
  const saved = sent('/setToolStopLoss').pop();
  assert.strictEqual(saved.searchParams.get('Submit'), null);
  assert.strictEqual(saved.searchParams.get('Market'), '125875153');
  assert.strictEqual(saved.searchParams.get('slActive'), 'true');

  // A back bet well above the best back price waits unmatched.
  await page.click('#gridBody tr td.back.best');
  await page.waitForSelector('#slip:not([hidden])');
  for (let i = 0; i < 10; ++i) await page.click('#slipUp');
  await page.$eval('#slipStake', (e) => { e.value = '2'; });
  await page.click('#slipPlace');
  await h.waitFor(async () => (await waiting()).some((w) => /^SL/.test(w.text)), 15000, 'the stop loss line');
  const [line] = (await waiting()).filter((w) => /^SL/.test(w.text));
  assert.match(line.id, /^L\d+$/);
  assert.strictEqual(line.side, 'lay');  // the closing side of a back bet
  await shot('stop-loss-line');

  await fillPanel('stopLoss', { slActive: false });
  assert.strictEqual(await save('stopLoss'), 'Saved.');
  await clearMarket();
});

test('lay the field one minute before the start: one waiting instruction per runner, one cancelled by its id',
  async (t) => {
    if (skipUnlessServed(t)) return;
    // The demo race's runners but the one removed.
    const runners = activeRunners();
    await openDrawer();
    await selectPanel('layField');
    await fillPanel('layField', { layActive: true, layRunner: { runner: 0 }, layAmount: '2', layPrice: '1.5',
      layFillOrKill: false, layStopLoss: false, layTickOffset: false, layTimerHours: '0', layTimerMinutes: '1',
      layTimerSeconds: '0', layPlusOrMinus: '-' });
    // A stake that is no number is refused in the page.
    const before = sent('/setToolLay').length;
    await fillPanel('layField', { layAmount: 'two' });
    await page.click('#tool-layField .toolStart');
    assert.strictEqual(await message('layField'), 'Stake: not a number');
    assert.ok(!(await f.visible(page, '#tool-layField .toolConfirm')));
    await fillPanel('layField', { layAmount: '2' });
    // Start asks once, in one line, before anything is sent.
    await page.click('#tool-layField .toolStart');
    await page.waitForSelector('#tool-layField .toolConfirm:not([hidden])');
    assert.strictEqual(sent('/setToolLay').length, before);
    await shot('lay-field-question');
    await page.click('#tool-layField .toolNo');
    assert.strictEqual(sent('/setToolLay').length, before);

    const { question, reply } = await start('layField');
    assert.match(question, /Lay the field/);
    assert.match(question, /\ball\b/);
    assert.match(question, /1\.5/);
    assert.match(question, /0:01:00 before the start/);
    assert.strictEqual(reply, 'Started.');
    const call = sent('/setToolLay').pop();
    assert.strictEqual(call.searchParams.get('Submit'), 'true');
    assert.strictEqual(call.searchParams.get('layPlusOrMinus'), '-');
    assert.strictEqual(call.searchParams.get('layRunner'), 'all');
    await h.waitFor(async () => (await waiting()).length === runners, 15000, 'one instruction per runner');
    const rows = await waiting();
    assert.ok(rows.every((r) => r.side === 'lay' && /^L\d+$/.test(r.id) && /^1:00s-$/.test(r.text)),
      JSON.stringify(rows));
    assert.strictEqual(new Set(rows.map((r) => r.runner)).size, runners);
    await shot('lay-field-waiting');

    await page.click(`#toolsWaitingBody tr[data-bet="${rows[0].id}"] button.cancelTool`);
    await h.waitFor(async () => (await waiting()).length === runners - 1, 15000, 'one instruction cancelled');
    assert.ok(!(await waiting()).some((r) => r.id === rows[0].id));
    assert.strictEqual(sent('/cancelBet').pop().searchParams.get('BetId'), rows[0].id);
    await clearMarket();

    // After the start, on a market that does not go in play: the refusal,
    // nothing added.
    await f.control(server, 'POST', 'markets', { load: [{ marketId: '1.300000101', startIn: 3600,
      catalogue: { marketName: 'No in-play', description: { turnInPlayEnabled: false },
        runners: [{ selectionId: 81001, runnerName: 'First' }, { selectionId: 81002, runnerName: 'Second' }] },
      book: { runners: [{ selectionId: 81001, ex: { availableToBack: [{ price: 2, size: 10 }] } },
        { selectionId: 81002, ex: { availableToBack: [{ price: 3, size: 10 }] } }] } }] });
    await page.goto(origin + '/?Exchange=1&Market=300000101', { waitUntil: 'load' });
    await f.gridReady(page);
    await openDrawer();
    await selectPanel('layField');
    await fillPanel('layField', { layRunner: { runner: 0 }, layAmount: '2', layPrice: '1.5', layPlusOrMinus: '+' });
    const refused = await start('layField');
    assert.match(refused.question, /after the start/);
    assert.strictEqual(refused.reply, 'Bet timer set to after a not-inplay market starts');
    assert.ok(await page.$eval('#tool-layField .toolMessage', (e) => e.classList.contains('error')));
    await shot('lay-field-refused');
    await f.heartbeats(page, 2);
    assert.strictEqual((await waiting()).length, 0);
    await page.goto(origin + '/?Exchange=1&Market=125875153', { waitUntil: 'load' });
    await f.gridReady(page);
  });

test('OCO and stop entry: Start lists them on the chosen side with "<" and ">"; Save alone starts nothing',
  async (t) => {
    if (skipUnlessServed(t)) return;
    const firstRunner = await page.$eval('#gridBody tr[data-runner] .runnerName', (e) => e.textContent);
    // A last traded price between the triggers: no leg fires.
    const selection = Number((await page.$eval('#gridBody tr[data-runner]', (r) => r.dataset.runner)).split('-')[0]);
    await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.125875153',
      book: { runners: [{ selectionId: selection, lastPriceTraded: 5.0 }] } }] });
    await h.waitFor(async () => page.$eval('#gridBody tr[data-runner] td.ltp', (c) => Number(c.textContent) > 0),
      15000, 'a last traded price in the grid');
    await openDrawer();
    await selectPanel('oco');
    // Triggers no price reaches: the legs wait.
    await fillPanel('oco', { ocoActive: true, ocoRunner: { runner: 1 }, ocoBackOrLay: 'BACK',
      ocoOperator1: 'lt', ocoPriceCondition1: '1.01', ocoAmount1: '2', ocoPrice1: '1.5', ocoShowPrice1: true,
      ocoOperator2: 'gt', ocoPriceCondition2: '1000', ocoAmount2: '2', ocoPrice2: '900', ocoShowPrice2: true });
    const oco = await start('oco');
    assert.match(oco.question, new RegExp(firstRunner));
    assert.match(oco.question, /BACK/);
    assert.match(oco.question, /< 1\.01/);
    assert.strictEqual(oco.reply, 'Started.');
    assert.strictEqual(sent('/setToolOCO').pop().searchParams.get('ocoBackOrLay'), 'BACK');
    await h.waitFor(async () => (await waiting()).length === 2, 15000, 'the OCO pair');
    const pair = await waiting();
    assert.ok(pair.every((r) => r.side === 'back' && r.runner === firstRunner), JSON.stringify(pair));
    const legs = pair.map((r) => r.text).sort();
    assert.match(legs[0], /^<1\.01.*o1$/);
    assert.match(legs[1], /^>1000.*o2$/);
    assert.deepStrictEqual(pair.map((r) => r.id).sort(), [pair[0].id.replace(/b$/, ''),
      pair[0].id.replace(/b$/, '') + 'b'].sort());

    await selectPanel('stopEntry');
    await fillPanel('stopEntry', { seActive: true, seRunner: { runner: 1 }, seBackOrLay: 'LAY', seOperator1: 'gt',
      sePriceCondition1: '1000', seAmount1: '2', sePrice1: '1.5', seShowPrice1: true });
    const entry = await start('stopEntry');
    assert.match(entry.question, /LAY/);
    assert.match(entry.question, /> 1000/);
    assert.strictEqual(sent('/setToolStopEntry').pop().searchParams.get('seBackOrLay'), 'LAY');
    await h.waitFor(async () => (await waiting()).length === 3, 15000, 'the stop entry');
    const stop = (await waiting()).find((r) => /SE$/.test(r.text));
    assert.ok(stop);
    assert.strictEqual(stop.side, 'lay');
    assert.match(stop.text, /^>1000/);
    await shot('oco-stop-entry-waiting');

    // Save only: the preset changes, the market gets no new instruction.
    await selectPanel('oco');
    await fillPanel('oco', { ocoPriceCondition1: '1.02' });
    assert.strictEqual(await save('oco'), 'Saved.');
    assert.strictEqual(sent('/setToolOCO').pop().searchParams.get('Submit'), null);
    await selectPanel('stopEntry');
    await fillPanel('stopEntry', { sePriceCondition1: '999' });
    assert.strictEqual(await save('stopEntry'), 'Saved.');
    await f.heartbeats(page, 2);
    assert.strictEqual((await waiting()).length, 3);
    const presets = await getTools();
    assert.match(presets, /<ocoPriceCondition1>1\.02<\/ocoPriceCondition1>/);
    assert.match(presets, /<sePriceCondition1>999<\/sePriceCondition1>/);
    await clearMarket();
  });

test('auto hedge and drip feed with Start: every runner is sent as the empty runner, a drip feed names its own',
  async (t) => {
    if (skipUnlessServed(t)) return;
    await openDrawer();
    await selectPanel('autoHedge');
    await fillPanel('autoHedge', { ahActive: true, ahRunner: { runner: 0 }, ahHour: '0', ahMinute: '1', ahSecond: '0',
      ahPlusOrMinus: '-', ahResubmit: false });
    const hedge = await start('autoHedge');
    assert.match(hedge.question, /Auto hedge, all, Timer 0:01:00 before the start/);
    assert.strictEqual(hedge.reply, 'Started.');
    const call = sent('/setToolAutoHedge').pop();
    assert.strictEqual(call.searchParams.get('ahRunner'), '');
    assert.strictEqual(call.searchParams.get('Submit'), 'true');
    await h.waitFor(async () => (await waiting()).filter((w) => w.text === '1:00s-').length >= activeRunners(),
      15000, 'one auto hedge per runner');
    await clearMarket();

    // A drip feed needs a runner: none chosen, nothing is sent.
    await selectPanel('dripFeed');
    await fillPanel('dripFeed', { dfActive: true, dfRunner: { runner: 0 }, dfAmount: '2', dfTotal: '6',
      dfBackOrLay: 'back', dfSeconds: '30' });
    const before = sent('/setToolDripFeed').length;
    await page.click('#tool-dripFeed .toolStart');
    assert.strictEqual(await message('dripFeed'), 'Choose a runner first.');
    assert.strictEqual(sent('/setToolDripFeed').length, before);
    await fillPanel('dripFeed', { dfRunner: { runner: 2 } });
    const drip = await start('dripFeed');
    assert.match(drip.question, /Drip feed, Copper Kettle, back, Stake each 2, Total stake 6/);
    assert.strictEqual(drip.reply, 'Started.');
    const dripCall = sent('/setToolDripFeed').pop();
    assert.match(dripCall.searchParams.get('dfRunner'), /^\d+-0$/);
    assert.strictEqual(dripCall.searchParams.get('dfBackOrLay'), 'back');
    await shot('drip-feed-started');
    await clearMarket();
  });

test('a preset holding markup shows as text; one holding the record\'s "minus" shows and saves as "-"', async (t) => {
  if (skipUnlessServed(t)) return;
  const payload = '<img src=x onerror="window.__pwned=1">';
  await page.evaluate(async (payload) => {
    const q = (params) => Object.entries(params).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&');
    await fetch('/setToolChaser?' + q({ cActive: 'false', cTicks: payload, cMax: '3', cSeconds: '30' }));
    await fetch('/setToolStopLoss?' + q({ slActive: 'false', slAmount: '1', slType: '<b>bold</b>' }));
    await fetch('/setToolBack?' + q({ backAmount: '2', backPrice: '3', backPlusOrMinus: 'minus' }));
  }, payload);
  await page.reload({ waitUntil: 'load' });
  await f.gridReady(page);
  await openDrawer();
  await selectPanel('chaser');
  assert.strictEqual((await panelValues('chaser')).cTicks, payload);
  await selectPanel('stopLoss');
  assert.strictEqual((await panelValues('stopLoss')).slType, '<b>bold</b>');
  assert.strictEqual(await page.$eval('#tool-stopLoss select[name="slType"]',
    (s) => s.options[s.selectedIndex].textContent), '<b>bold</b>');
  assert.strictEqual(await page.$$eval('#toolsDrawer img, #toolsDrawer b', (all) => all.length), 0);
  await f.heartbeats(page, 1);
  assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
  await shot('markup-preset');

  await selectPanel('backField');
  assert.strictEqual((await panelValues('backField')).backPlusOrMinus, '-');
  assert.strictEqual(await save('backField'), 'Saved.');
  assert.strictEqual(sent('/setToolBack').pop().searchParams.get('backPlusOrMinus'), '-');
});

test('every request went to the server itself and none was refused', (t) => {
  if (skipUnlessServed(t)) return;
  f.assertCleanRequests(seen, origin);
});
