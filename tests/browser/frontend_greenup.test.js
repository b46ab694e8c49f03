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

const tick = f.ticksAbove;

// The race's five runners get plain three-level books with the best back at
// `back`, the best lay a tick above, and the last traded price at the best
// lay: a lay hedge at it waits there and meets the money offered at its own
// price on the simulator's next pass.
const BACKS = { 8665860: 3.0, 8565296: 4.0, 7853158: 6.0, 5699181: 8.0, 6526662: 12.0 };
const book = f.levelBook;
// The runner's book three ticks lower, its last traded price kept: a lay
// hedge waiting at that price now meets lay money below it and is matched
// in full at its own price.
async function marketFalls(selection) {
  const { ex } = book(tick(BACKS[selection], -3));
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market,
    book: { runners: [{ selectionId: selection, ex }] } }] });
}

async function plainRace() {
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: {
    runners: Object.entries(BACKS).map(([id, back]) => ({ selectionId: Number(id), ...book(back) })) } }] });
}

async function shot(name) { await h.screenshot(page, TEST, name); }

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  seen = f.track(page);
  // Still prices: the demo's drift would move the books between a bet and its hedge.
  await f.control(server, 'POST', 'options', { drift: false });
  await plainRace();
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.gridReady(page);
});

after(() => h.stopAll(browser, server));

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
  // The stored default names are keys; the list shows their texts.
  assert.deepStrictEqual(options.map((o) => o.text), ['Stake', 'Liability', 'Ticks', 'Hedged ticks',
    'Percent of the bank']);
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
  // The switch clears every training bet: the matched list empties with it,
  // not at the panel's next refresh.
  await backMatched(A);
  await page.click('#trainingSwitch');
  await page.waitForFunction(() => document.getElementById('trainingSwitch').checked === false
    && document.getElementById('trainingBanner').hidden, { polling: 'mutation', timeout: h.limit(10000) });
  assert.strictEqual(await page.$$eval('#matchedBody tr', (all) => all.length), 0);
  await h.waitFor(async () => (await chooser()).mode === 'trading', 10000, 'trading shown');
  await page.click('#trainingSwitch');
  await h.waitFor(async () => (await chooser()).mode === 'training', 10000, 'training shown');
});

const A = '8665860-0';
const B = '8565296-0';
const C = '7853158-0';
const row = (key) => `#gridBody tr[data-runner="${key}"]`;

// One-click back of the selected amount one tick below the best back price:
// the simulator matches it at once at the best price. Waits for it among
// the matched bets, by a bet id not shown before: a row count may stand
// still when the panel's next refresh drops a bet the mode switch of the
// first test cleared (its lay can match before "Cancel all").
async function backMatched(key) {
  const matchedIds = () => page.$$eval('#matchedBody tr', (all) => all.map((r) => r.dataset.bet));
  const before = await matchedIds();
  await page.click('#oneClick');
  await page.click(`${row(key)} td.back[data-level="2"]`);
  await page.click('#oneClick');
  await h.waitFor(async () => (await matchedIds()).some((id) => !before.includes(id)), 15000,
    'the matched back on ' + key);
}

// The profit and loss of every runner in "/getBets", as numbers.
async function profitAndLoss() {
  return page.evaluate(async (market) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const holder = doc.getElementsByTagName('profitAndLoss')[0];
    return Array.from(holder.getElementsByTagName('runner')).map((r) => ({
      runner: r.getElementsByTagName('runnerId')[0].textContent,
      pl: Number(r.getElementsByTagName('pl')[0].textContent.replace(/[^0-9.-]/g, '')) || 0 }));
  }, RACE.market);
}

// Waits until the simulator holds the lay hedge of `key` at `price`
// (waiting or matched): it is placed by the server's next tools pass, after
// the command's reply.
async function hedgePlaced(key, price) {
  await h.waitFor(async () => page.evaluate(async (market, runner, at) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    return Array.from(doc.getElementsByTagName('bet')).some((bet) => {
      const value = (name) => (bet.getElementsByTagName(name)[0] || { textContent: '' }).textContent.trim();
      return value('runnerId') === runner && value('backOrLay') === 'lay' && Number(value('price')) === at
        && /^[0-9A-F]+$/.test(value('betId'));
    });
  }, RACE.market, key, price), 15000, 'the hedge of ' + key);
}

async function waitLevel(what) {
  let last = [];
  try {
    await h.waitFor(async () => {
      last = await profitAndLoss();
      const values = last.map((r) => r.pl);
      // Cents: the hedges round their stakes, "/getBets" its amounts.
      return values.length > 1 && Math.max(...values) - Math.min(...values) <= 0.02 + 1e-9;
    }, 20000, what);
  } catch (error) {
    const bets = await page.evaluate(async (m) => (await fetch(`/getBets?Exchange=1&Market=${m}`)).text(), RACE.market);
    assert.fail(`${what}: ${JSON.stringify(last)} ${bets}`);
  }
  return last;
}

const hedgeShown = (key) => page.$eval(row(key), (r) => ({
  price: r.querySelector('.hedgePrice').textContent, stake: r.querySelector('.hedgeStake').textContent,
  profit: r.querySelector('.hedgeProfit').textContent }));

test('the wheel on a runner\'s hedge price steps it one tick down, then up, showing the reply', async () => {
  await page.click('#stakeButtons .stake[data-stake="10"]');
  await backMatched(A);
  const ltp = tick(BACKS[8665860], 1);
  await h.waitFor(async () => Number((await hedgeShown(A)).price) === ltp, 10000, 'the hedge at the last traded price');
  // The grid's last traded price and position columns show the runner's own fields.
  await h.waitFor(async () => page.$eval(row(A), (r) => r.querySelector('.ltp').textContent !== ''
    && r.querySelector('.position').textContent !== ''), 10000, 'the last traded price and the position');
  assert.strictEqual(Number(await page.$eval(`${row(A)} .ltp`, (c) => c.textContent)), ltp);
  const replies = [];
  const listen = async (response) => {
    if (new URL(response.url()).pathname === '/hedgeScrollRunner') replies.push(await response.text());
  };
  page.on('response', listen);
  const from = seen.length;
  for (const [delta, direction, price] of [[120, 'left', tick(ltp, -1)], [-120, 'right', ltp]]) {
    const count = replies.length;
    await page.$eval(`${row(A)} .hedgePrice`, (e, d) => e.dispatchEvent(new WheelEvent('wheel',
      { deltaY: d, bubbles: true, cancelable: true })), delta);
    await h.waitFor(async () => replies.length > count && Number((await hedgeShown(A)).price) === price, 10000,
      'the hedge ' + direction);
    const doc = replies[replies.length - 1];
    const value = (name) => doc.match(new RegExp(`<${name}>(?:<!\\[CDATA\\[)?(.*?)(?:\\]\\]>)?</${name}>`))[1].trim();
    const shown = await hedgeShown(A);
    assert.strictEqual(shown.price, value('hedgePrice'));
    assert.ok(shown.stake.endsWith(value('hedgeBetAmount')), JSON.stringify({ shown, doc }));
    assert.strictEqual(shown.profit, value('hedgeAmount'));
    assert.ok(Number(value('hedgeBetAmount')) > 0, doc);
  }
  page.off('response', listen);
  // The grid runner id of other keys: the line after the first "-", negative too.
  assert.deepStrictEqual(await page.evaluate(async () => {
    const { gridRunnerId } = await import('./js/grid_hedge.js');
    return [gridRunnerId('7', '4711-0'), gridRunnerId('7', '4711--2'), gridRunnerId('7', '4711-3'),
      gridRunnerId('7', '4711')];
  }), ['7_0_4711', '7_-2_4711', '7_3_4711', '7_0_4711']);
  const steps = sent('/hedgeScrollRunner', from);
  assert.deepStrictEqual(steps.map((s) => [s.ScrollDirection, Number(s.Price), s.RunnerId]),
    [['left', ltp, `${RACE.market}_0_8665860`], ['right', tick(ltp, -1), `${RACE.market}_0_8665860`]]);
});

test('a runner\'s green-up after a matched back leaves every runner level in "/getBets"', async () => {
  const from = seen.length;
  await page.click(`${row(A)} button.greenUp`);
  await h.waitFor(async () => sent('/hedgeBetRunner', from).length === 1, 30000, 'the green-up');
  const [call] = sent('/hedgeBetRunner', from);
  assert.strictEqual(call.RunnerId, A);
  assert.strictEqual(call.IsLadder, undefined);
  // At the price the wheel left it at.
  assert.strictEqual(Number(call.Price), tick(BACKS[8665860], 1));
  await hedgePlaced(A, tick(BACKS[8665860], 1));
  await marketFalls(8665860);
  await waitLevel('a level book after the runner\'s green-up');
  assert.strictEqual(await page.$eval('#betMessage', (e) => e.hidden), true);

  // A level runner has nothing to hedge: the refusal shows, once.
  const again = seen.length;
  await page.click(`${row(A)} button.greenUp`);
  await h.waitFor(async () => f.visible(page, '#betMessage'), 30000, 'the refusal');
  assert.strictEqual(await page.$eval('#betMessage', (e) => e.textContent), 'No Odds Available');
  await f.heartbeats(page, 2);
  assert.strictEqual(sent('/hedgeBetRunner', again).length, 1);
  // A withdrawn runner offers no green-up.
  assert.strictEqual(await page.$eval(`${row('464226-0')} button.greenUp`, (b) => b.hidden), true);
});

test('"Green up market" after backs on two runners levels the market; the offset is kept', async () => {
  // The offset: stored, and shown again by the grid.
  // Emptied once it has the focus: the grid's refresh writes the stored
  // offset into the box only while it has not.
  await page.focus('#hedgeOffset');
  await page.$eval('#hedgeOffset', (e) => { e.value = ''; });
  await page.type('#hedgeOffset', '2');
  await page.$eval('#hedgeOffset', (e) => e.blur());
  await h.waitFor(async () => sent('/saveHedgeMarketOffset').some((s) => s.TickOffset === '2'), 10000, 'the offset');
  await f.heartbeats(page, 2);
  assert.strictEqual(await page.$eval('#hedgeOffset', (e) => e.value), '2');

  await backMatched(B);
  await backMatched(C);
  // The grid proposes both hedges.
  await h.waitFor(async () => (await hedgeShown(B)).stake !== '' && (await hedgeShown(C)).stake !== ''
    && page.$eval('#greenUpMarket', (b) => !b.disabled), 15000, 'the market hedge');
  await shot('02-before-green-up');
  const from = seen.length;
  await page.click('#greenUpMarket');
  await h.waitFor(async () => sent('/hedgeMarket', from).length === 1, 30000, 'the market green-up');
  const [call] = sent('/hedgeMarket', from);
  const rows = call.Bets.split('|-|').map((r) => r.split('|||'));
  assert.deepStrictEqual(rows.map((r) => [r.length, r[0], r[1], r[2], r[3]]).sort(),
    [[6, RACE.market, '1', B, 'lay'], [6, RACE.market, '1', C, 'lay']].sort());
  // Each at its runner's last traded price, the stake after it.
  assert.deepStrictEqual(rows.map((r) => Number(r[4])).sort(), [tick(BACKS[8565296], 1), tick(BACKS[7853158], 1)].sort());
  assert.ok(rows.every((r) => Number(r[5]) > 0), call.Bets);
  await hedgePlaced(B, tick(BACKS[8565296], 1));
  await hedgePlaced(C, tick(BACKS[7853158], 1));
  await marketFalls(8565296);
  await marketFalls(7853158);
  const level = await waitLevel('a level market after "Green up market"');
  assert.ok(level.length >= 5, JSON.stringify(level));
  await h.waitFor(async () => page.$eval('#greenUpMarket', (b) => b.disabled), 10000, 'nothing left to hedge');
  await h.waitFor(async () => (await page.$$('#unmatchedBody tr')).length === 0, 10000, 'no waiting bet shown');
  await shot('03-after-green-up');
});
