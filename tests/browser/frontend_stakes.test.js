// The stake sets editor and the display switches against ovsrv and the test
// exchange's demo race, in training mode: sets stored and read back after a
// reload become the grid's stake buttons (a name holding markup stays
// text); every parameter of "/setGlobalStakes" is sent; "keepInPlay"
// becomes the "KeepInPlay" of the next bet; "soundStatus" off is what
// "/getGlobalStakes" reports; the panels, the net column and the bet
// amounts follow their switches; the ladder screen shows the stored set and
// "ladderReversed" turns its ladders.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_stakes';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const MARKUP = '<img src=x onerror="window.__pwned=1"> Mine & <b>co</b>';
let server;
let browser;
let origin;
let page;
let seen;
const stored = [];   // the parameters of each "/setGlobalStakes"
const bets = [];     // the parameters of each "/betRunner"

async function shot(name) { await h.screenshot(page, TEST, name); }

const raceUrl = () => `${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  seen = f.track(page);
  page.on('pageerror', (error) => console.error('page error:', error.message));
  // Every request passes; those two are read on the way.
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname === '/setGlobalStakes') stored.push(Object.fromEntries(new URLSearchParams(request.postData() || '')));
    if (url.pathname === '/betRunner') bets.push(Object.fromEntries(url.searchParams));
    request.continue();
  });
  await f.logInTraining(page, server, origin);
  await page.goto(raceUrl(), { waitUntil: 'load' });
  await f.gridReady(page);
});

after(() => h.stopAll(browser, server));

async function openEditor() {
  // A fixed box has no offsetParent: its hidden attribute tells.
  if (await page.$eval('#stakesEditor', (e) => e.hidden)) await page.click('#stakesButton');
  await page.waitForSelector('#stakesEditor:not([hidden]) #stakeSetsTable');
}

async function setText(selector, value) {
  await page.$eval(selector, (e, v) => { e.value = v; }, value);
}

// Saves the editor and waits for its answer; resolves to the message.
async function save() {
  const before = stored.length;
  await page.click('#stakesSave');
  await h.waitFor(async () => stored.length > before && (await f.visible(page, '#stakesMessage')), 10000,
    'the save');
  return page.$eval('#stakesMessage', (e) => e.textContent);
}

// Sets switches in the open editor: name -> true/false for a checkbox, a
// text for a list or a number.
async function setSwitches(values) {
  for (const [name, value] of Object.entries(values)) {
    await page.$eval(`#stakesForm [data-switch="${name}"]`, (e, v) => {
      if (e.type === 'checkbox') e.checked = v;
      else e.value = v;
    }, value);
  }
}

async function getGlobalStakes() {
  return page.evaluate(async () => {
    const reply = await fetch('/getGlobalStakes?Username=x', { cache: 'no-store' });
    const doc = new DOMParser().parseFromString(await reply.text(), 'text/xml');
    const root = doc.documentElement;
    return {
      sets: Array.from(doc.getElementsByTagName('stakeSet'), (set) => ({
        name: set.getElementsByTagName('name')[0].textContent,
        buttons: Array.from(set.getElementsByTagName('button'), (b) => b.textContent) })),
      switches: Object.fromEntries(Array.from(root.children).filter((e) => e.tagName !== 'globalStakes'
        && e.tagName !== 'ErrorCode' && e.tagName !== 'ErrorText').map((e) => [e.tagName, e.textContent])),
    };
  });
}

const stakeButtons = () => page.$$eval('#stakeButtons .stake', (all) => all.map((b) => b.textContent));

test('stake sets stored and read back after a reload are the grid\'s buttons; every parameter is sent', async () => {
  await openEditor();
  assert.strictEqual(await page.$$eval('#stakeSetsTable tr[data-set]', (all) => all.length), 5);
  assert.deepStrictEqual(await page.$$eval('#stakeSetsTable tr[data-set="2"] .setButton', (all) => all.map((i) => i.value)),
    ['1', '2', '3', '4', '5', '6', '7', '']);
  assert.strictEqual(await page.$$eval('#stakesForm [data-switch]', (all) => all.length), 26);
  await shot('01-editor');

  await setText('#stakeSetsTable tr[data-set="0"] .setName', MARKUP);
  const mine = ['3', '5', '7.50', '', '', '', '', '40'];
  for (let b = 0; b < 8; ++b) await setText(`#stakeSetsTable tr[data-set="0"] .setButton[data-button="${b}"]`, mine[b]);
  await setText('#stakeSetsTable tr[data-set="4"] .setName', 'Fifth');
  assert.match(await save(), /Saved/);

  // Username, five names, forty buttons and 26 switches.
  const params = stored[stored.length - 1];
  assert.strictEqual(Object.keys(params).length, 1 + 5 + 40 + 26, JSON.stringify(Object.keys(params)));
  assert.strictEqual(params.Username, server.exchange.user.split('@')[0]);
  assert.strictEqual(params.Name1, MARKUP);
  assert.strictEqual(params.Name1Button3, '7.50');
  assert.strictEqual(params.Name1Button4, '');
  assert.strictEqual(params.Name3Button8, '');
  assert.strictEqual(params.Name5, 'Fifth');
  assert.strictEqual(params.soundStatus, 'true');
  assert.strictEqual(params.ladderUnmatchedColumn, 'H');
  assert.deepStrictEqual(await stakeButtons(), ['3', '5', '7.50', '40']);

  await page.reload({ waitUntil: 'load' });
  await f.gridReady(page);
  await h.waitFor(async () => (await stakeButtons()).length === 4, 10000, 'the stake buttons');
  assert.deepStrictEqual(await stakeButtons(), ['3', '5', '7.50', '40']);
  const reply = await getGlobalStakes();
  assert.deepStrictEqual(reply.sets[0], { name: MARKUP, buttons: mine });
  assert.strictEqual(reply.sets[4].name, 'Fifth');

  await openEditor();
  assert.strictEqual(await page.$eval('#stakeSetsTable tr[data-set="0"] .setName', (e) => e.value), MARKUP);
  // Wherever the name shows, it is text.
  const chooser = await page.$$eval('#stakeSetChooser option', (all) => all.map((o) => o.textContent));
  if (chooser.length) assert.ok(chooser[0].includes(MARKUP), JSON.stringify(chooser));
  assert.strictEqual(await page.$$eval('#stakesEditor img, #stakeBar img, #stakeSetChooser img', (all) => all.length), 0);
  await f.heartbeats(page, 1);
  assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
  await shot('02-reloaded');
});

test('bad input in the editor is refused with a message and nothing is sent', async () => {
  await openEditor();
  const cases = [
    ['#stakeSetsTable tr[data-set="1"] .setButton[data-button="0"]', 'abc', /number above 0/],
    ['#stakeSetsTable tr[data-set="1"] .setButton[data-button="0"]', '0', /number above 0/],
    ['#stakeSetsTable tr[data-set="1"] .setName', '  ', /needs a name/],
    ['#stakesForm [data-switch="rightTicks"]', '0', /whole number/],
  ];
  for (const [selector, value, expected] of cases) {
    await page.click('#stakesClose');
    await openEditor();
    const before = stored.length;
    await setText(selector, value);
    await page.click('#stakesSave');
    await h.waitFor(async () => f.visible(page, '#stakesMessage'), 5000, 'the message');
    assert.match(await page.$eval('#stakesMessage', (e) => e.textContent), expected);
    assert.strictEqual(stored.length, before, value);
  }
  await shot('03-refused');
  await page.click('#stakesClose');
});

test('keepInPlay is the KeepInPlay of the next bet', async () => {
  for (const keep of [true, false]) {
    await openEditor();
    await setSwitches({ keepInPlay: keep });
    await save();
    await page.click('#stakesClose');
    assert.strictEqual(await page.$eval('#keepInPlay', (e) => e.checked), keep);
    const before = bets.length;
    // Far below the prices: it waits unmatched.
    await page.click('#gridBody tr td.lay.best');
    await page.waitForSelector('#slip:not([hidden])');
    await setText('#slipPrice', '1.01');
    await setText('#slipStake', '2');
    await page.click('#slipPlace');
    await h.waitFor(async () => bets.length > before, 10000, 'the bet');
    assert.strictEqual(bets[bets.length - 1].KeepInPlay, String(keep));
  }
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 2, 15000, 'the two bets');
  await page.click('#cancelAll');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 0, 15000, 'cancel all');
});

test('soundStatus off is what "/getGlobalStakes" reports; on again likewise', async () => {
  for (const on of [false, true]) {
    await openEditor();
    await setSwitches({ soundStatus: on });
    await save();
    assert.strictEqual(stored[stored.length - 1].soundStatus, String(on));
    assert.strictEqual((await getGlobalStakes()).switches.soundStatus, String(on));
  }
  await page.click('#stakesClose');
});

test('panels, the net column and the bet amounts follow their switches', async () => {
  // A lay bet that waits, to see stake or liability.
  await page.click('#gridBody tr td.lay.best');
  await page.waitForSelector('#slip:not([hidden])');
  await setText('#slipPrice', '1.50');
  await setText('#slipStake', '4');
  await page.click('#slipPlace');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 1, 15000, 'the lay bet');
  const panelState = (key) => page.$eval(`.panel[data-panel="${key}"]`, (p) => ({
    shown: !p.classList.contains('switchedOff') && p.offsetParent !== null,
    open: !p.classList.contains('collapsed') })).catch(() => null);
  const stakeCell = () => page.$eval('#unmatchedBody tr td:nth-child(4)', (c) => c.textContent);
  const netLast = () => page.$eval('#gridBody tr', (r) => r.lastElementChild.classList.contains('position'));

  await openEditor();
  await setSwitches({ showMatchedBets: false, openPL: false, showRules: false, openMarketInfo: false,
    netRight: true, stakeLiability: 'L', colourStatus: true });
  await save();
  await page.click('#stakesClose');
  assert.deepStrictEqual(await panelState('MatchedBets'), { shown: false, open: true });
  assert.deepStrictEqual(await panelState('PL'), { shown: true, open: false });
  assert.deepStrictEqual(await panelState('Rules'), { shown: false, open: true });
  assert.deepStrictEqual(await panelState('MarketInfo'), { shown: true, open: false });
  assert.deepStrictEqual(await panelState('UnmatchedBets'), { shown: true, open: true });
  assert.ok(await netLast(), 'the position column at the right');
  assert.strictEqual(await page.$eval('#grid thead tr', (r) => r.lastElementChild.dataset.token), 'position');
  await h.waitFor(async () => (await stakeCell()) === '2.00', 5000, 'the liability of 4 at 1.50');
  assert.ok(['open', 'suspended', 'closed'].includes(await page.$eval('#marketState', (e) => e.dataset.state)));
  await shot('04-switched');

  // A heading opens its panel; the information panel shows the market.
  await page.click('.panel[data-panel="MarketInfo"] .panelHeading');
  assert.deepStrictEqual(await panelState('MarketInfo'), { shown: true, open: true });
  assert.match(await page.$eval('#infoEvent', (e) => e.textContent), /Riverside/);

  await openEditor();
  await setSwitches({ showMatchedBets: true, openPL: true, showRules: true, openMarketInfo: true,
    netRight: false, stakeLiability: 'S', colourStatus: false });
  await save();
  await page.click('#stakesClose');
  assert.deepStrictEqual(await panelState('MatchedBets'), { shown: true, open: true });
  assert.deepStrictEqual(await panelState('PL'), { shown: true, open: true });
  assert.ok(!(await netLast()));
  assert.strictEqual(await page.$eval('#gridBody tr', (r) => r.children[1].classList.contains('position')), true);
  await h.waitFor(async () => (await stakeCell()) === '4.00' || (await stakeCell()) === '4', 5000, 'the stake');
  assert.strictEqual(await page.$eval('#marketState', (e) => e.dataset.state), '');
  await page.click('#cancelAll');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 0, 15000, 'cancel all');
  await shot('05-restored');
});

test('the ladder screen shows the stored set; ladderReversed turns the ladders', async () => {
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await page.$$('#ladderView .ladderRunners tbody tr[data-runner]')).length > 0, 20000,
    'the runner list');
  const runner = await page.$eval('#ladderView .ladderRunners tbody tr[data-runner]', (r) => r.dataset.runner);
  await page.select(`#ladderView .ladderRunners tr[data-runner="${runner}"] select`, '1');
  // The prices of the slot's visible rows, top to bottom.
  const prices = () => page.$$eval('.ladder[data-slot="1"] tbody tr', (all) => all.filter((r) => !r.hidden
    && Number(r.dataset.price) > 0).map((r) => Number(r.dataset.price)));
  const ordered = (list, up) => list.length > 3 && list.every((p, i) => i === 0 || (up ? p > list[i - 1] : p < list[i - 1]));
  await h.waitFor(async () => ordered(await prices(), false), 20000, 'the ladder, highest price at the top');
  assert.deepStrictEqual(await stakeButtons(), ['3', '5', '7.50', '40']);
  assert.ok(await f.visible(page, '#stakeButtons'), 'the stake buttons show on the ladder screen');
  assert.strictEqual(await page.$eval('#ladderView .ladderSetName', (e) => e.textContent), MARKUP);
  for (const reversed of [true, false]) {
    await openEditor();
    await setSwitches({ ladderReversed: reversed });
    await save();
    await page.click('#stakesClose');
    await h.waitFor(async () => ordered(await prices(), reversed), 10000, 'the ladder turned');
    if (reversed) await shot('06-ladder-reversed');
  }
  await f.showView(page, 'grid');
  await f.gridReady(page);
});

test('every request went to the server itself and none was refused', () => {
  f.assertCleanRequests(seen, origin);
});
