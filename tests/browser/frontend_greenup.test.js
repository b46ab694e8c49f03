// Green-up in the grid against ovsrv and the test exchange's demo race, in
// training mode: the stake set chooser, the wheel on a runner's hedge price,
// the runner's green-up and "Green up market" leaving every runner's profit
// and loss level in "/getBets".
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_greenup';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
let server;
let browser;
let origin;
let page;
let seen;

// The price ladder in hundredths, as the exchange steps it.
const BANDS = [[200, 1], [300, 2], [400, 5], [600, 10], [1000, 20], [2000, 50], [3000, 100],
  [5000, 200], [10000, 500], [100000, 1000]];
const PRICES = (() => {
  const prices = [101];
  let at = 101;
  for (const [limit, step] of BANDS) while (at + step <= limit) prices.push(at += step);
  return prices.map((v) => v / 100);
})();
const tick = (price, ticks) => PRICES[PRICES.findIndex((p) => Math.abs(p - price) < 1e-9) + ticks];

// The race's five runners get plain three-level books with the best back at
// `back`, the best lay a tick above, and the last traded price at the best
// lay: a lay hedge at it waits there and meets the money offered at its own
// price on the simulator's next pass.
const BACKS = { 8665860: 3.0, 8565296: 4.0, 7853158: 6.0, 5699181: 8.0, 6526662: 12.0 };
function book(back) {
  return { lastPriceTraded: tick(back, 1), ex: {
    availableToBack: [0, -1, -2].map((d) => ({ price: tick(back, d), size: 500 })),
    availableToLay: [1, 2, 3].map((d) => ({ price: tick(back, d), size: 500 })), tradedVolume: [] } };
}
async function plainRace() {
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: {
    runners: Object.entries(BACKS).map(([id, back]) => ({ selectionId: Number(id), ...book(back) })) } }] });
}

async function shot(name) { await h.screenshot(page, TEST, name); }

before(async () => {
  server = await h.startServer({ exchange: true });
  origin = `http://127.0.0.1:${server.main}`;
  browser = await h.launchBrowser();
  page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  seen = f.track(page);
  await plainRace();
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.click('#trainingSwitch');
  await h.waitFor(async () => f.visible(page, '#trainingBanner'), 10000, 'training mode');
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.gridReady(page);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

// The page's requests to `path` since `from` (an index into seen), as
// parameter maps.
function sent(path, from = 0) {
  return seen.slice(from).map((entry) => new URL(entry.url))
    .filter((url) => url.pathname === path).map((url) => Object.fromEntries(url.searchParams));
}

test('stake set chooser: five sets with their meaning, the amount and the mode', async () => {
  await page.waitForSelector('#stakeSetChooser select option');
  const options = await page.$$eval('#stakeSetChooser select option',
    (all) => all.map((o) => ({ value: o.value, text: o.textContent, meaning: o.dataset.meaning })));
  assert.deepStrictEqual(options.map((o) => o.meaning),
    ['Stake', 'Liability', 'Ticks', 'Hedged ticks', 'Percent of the bank']);
  assert.ok(options[1].text.includes('STAKESET-LIABILITY'), JSON.stringify(options));
  const chooser = () => page.$eval('#stakeSetChooser', (c) => ({
    meaning: c.querySelector('.stakeMeaning').textContent, amount: c.querySelector('.stakeAmount').textContent,
    mode: c.querySelector('.tradingMode').dataset.mode, modeText: c.querySelector('.tradingMode').textContent }));
  assert.deepStrictEqual(await chooser(), { meaning: 'Stake', amount: '2', mode: 'training', modeText: 'Training' });

  // The liability set: its buttons, its first amount, and StakeSetIndex 1 on a one-click bet.
  await page.select('#stakeSetChooser select', '1');
  await h.waitFor(async () => (await chooser()).meaning === 'Liability', 5000, 'the liability set');
  assert.strictEqual((await chooser()).amount, '5');
  assert.deepStrictEqual(await page.$$eval('#stakeButtons .stake', (all) => all.map((b) => b.dataset.stake)),
    ['5', '7.50', '10', '12.50', '15', '17.50', '20', '30']);
  await page.click('#stakeButtons .stake[data-stake="12.50"]');
  await h.waitFor(async () => (await chooser()).amount === '12.50', 5000, 'the amount');
  await shot('01-chooser');
  const from = seen.length;
  await page.click('#oneClick');
  await page.click('#gridBody tr td.lay.best');
  await h.waitFor(async () => sent('/betRunner', from).length === 1, 10000, 'the one-click bet');
  const [bet] = sent('/betRunner', from);
  assert.strictEqual(bet.StakeSetIndex, '1');
  assert.strictEqual(bet.Amount, '12.50');
  await page.click('#oneClick');
  await page.click('#cancelAll');

  // Back to stakes; the mode follows a switch to trading and back.
  await page.select('#stakeSetChooser select', '0');
  await h.waitFor(async () => (await chooser()).meaning === 'Stake', 5000, 'the stake set');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 0, 15000, 'no waiting bet');
  await page.click('#trainingSwitch');
  await h.waitFor(async () => (await chooser()).mode === 'trading', 10000, 'trading shown');
  await page.click('#trainingSwitch');
  await h.waitFor(async () => (await chooser()).mode === 'training', 10000, 'training shown');
});
