// The bets panel keeps a row whose bet did not change while the rows
// around it change: a bet above it cancelled leaves the edit typed in it
// (focus and text), and a press held on its nudge across that redraw
// still nudges it once. A row is kept only while its bet is the same: a
// lay whose stake changed while its liability shows the same is drawn
// anew, so its edit starts from the stake as it stands. Waiting lays of
// the demo race, in training mode.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_bet_rows';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const RUNNER = 8665860;
const BACK = 3.0;   // its best back price; the best lay is a tick above
const tick = f.ticksAbove;
let server;
let browser;
let origin;
let page;
let seen;

function sent(path, from = 0) {
  return seen.slice(from).map((entry) => new URL(entry.url))
    .filter((url) => url.pathname === path).map((url) => Object.fromEntries(url.searchParams));
}

const ids = () => page.$$eval('#unmatchedBody tr', (all) => all.map((r) => r.dataset.bet));

// A lay `ticks` below the best back price (or at `price`) waits; placed
// from the slip. Its id.
async function placeWaitingLay(ticks, stake = '2', price = tick(BACK, -ticks)) {
  const before = await ids();
  await page.click(`#gridBody tr[data-runner="${RUNNER}-0"] td.lay.best`);
  await page.waitForSelector('#slip:not([hidden])');
  await page.$eval('#slipPrice', (e, p) => { e.value = p; }, String(price));
  await page.$eval('#slipStake', (e, v) => { e.value = v; }, stake);
  await page.click('#slipPlace');
  let id = null;
  await h.waitFor(async () => {
    id = (await ids()).find((one) => /^[0-9A-F]+$/.test(one) && !before.includes(one)) || null;
    return id !== null;
  }, 15000, 'the waiting lay');
  return id;
}

// Cancels bet `id` as another window would (the focus stays where it is)
// and waits until its row has left the panel.
async function cancelElsewhere(id) {
  await page.evaluate(async (m, bet) => {
    await fetch(`/cancelBet?Exchange=1&Market=${m}&BetId=${bet}`);
  }, RACE.market, id);
  await h.waitFor(async () => !(await ids()).includes(id), 15000, 'the cancelled row gone');
  await f.polls(page, '/getBets', 2);  // a poll more
}

before(async () => {
  ({ server, origin, browser, page, seen } = await f.openTrainingRace({ width: 1280, height: 800 }, RACE,
    RUNNER, BACK));
});

after(() => h.stopAll(browser, server));

// Two waiting lays: [the one above, the one below] by their rows.
async function twoLays(first, second) {
  const a = await placeWaitingLay(first);
  const b = await placeWaitingLay(second);
  const order = await ids();
  assert.ok(order.indexOf(a) >= 0 && order.indexOf(b) >= 0, JSON.stringify(order));
  return order.indexOf(a) < order.indexOf(b) ? [a, b] : [b, a];
}

test('a bet above cancelled leaves the edit of the bet below as typed, with its focus', async () => {
  const [above, below] = await twoLays(5, 6);
  await page.click(`#unmatchedBody tr[data-bet="${below}"] .editBet`);
  await page.waitForSelector(`#unmatchedBody tr[data-bet="${below}"].editing input.editPrice`);
  await page.$eval('#unmatchedBody input.editPrice', (e) => { e.value = ''; });
  await page.type('#unmatchedBody input.editPrice', '2.');
  await cancelElsewhere(above);
  await page.keyboard.type('5');
  assert.strictEqual(await page.$eval('#unmatchedBody input.editPrice', (e) => e.value), '2.5');
  assert.ok(await page.$eval('#unmatchedBody input.editPrice', (e) => e === document.activeElement),
    'the edit lost its focus');
  await h.screenshot(page, TEST, '01-edit-kept');
  await page.keyboard.press('Escape');
  await cancelElsewhere(below);
});

test('a press held on a nudge while a bet above is cancelled nudges its bet once', async () => {
  const [above, below] = await twoLays(5, 6);
  const from = seen.length;
  const nudge = await page.$(`#unmatchedBody tr[data-bet="${below}"] .nudgeUp`);
  await nudge.scrollIntoView();
  const box = await nudge.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await cancelElsewhere(above);
  await page.mouse.up();
  await h.waitFor(async () => sent('/nudgeBackLayBet', from).length > 0, 5000, 'the nudge').catch(() => {});
  assert.deepStrictEqual(sent('/nudgeBackLayBet', from).map((p) => [p.BetId, p.Move]), [[below, '1']]);
});

// The stake bet `id` waits with, as the server lists it.
function stakeNow(id) {
  return page.evaluate(async (m, bet) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${m}`, { cache: 'no-store' })).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const holder = doc.getElementsByTagName('unmatched')[0];
    const found = Array.from(holder ? holder.getElementsByTagName('bet') : [])
      .find((b) => b.getElementsByTagName('betId')[0].textContent.trim() === bet);
    return found ? Number(found.getElementsByTagName('stake')[0].textContent.replace(/[^0-9.]/g, '')) : null;
  }, RACE.market, id);
}

async function showAmounts(choice) {
  if (await page.$eval('#stakesEditor', (e) => e.hidden)) await page.click('#stakesButton');
  await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
  await page.select('#stakesForm [data-switch="stakeLiability"]', choice);
  await page.click('#stakesSave');
  await h.waitFor(async () => /Saved/.test(await page.$eval('#stakesMessage', (e) => e.textContent)), 10000,
    'the save');
  await page.click('#stakesButton');
}

test('a lay cut to a stake of the same liability is drawn anew: its edit offers the stake as it stands', async () => {
  // At 1.5 a stake of 10.01 and one of 10 both show a liability of 5.00.
  const id = await placeWaitingLay(0, '10.01', 1.5);
  await showAmounts('L');
  try {
    const row = `#unmatchedBody tr[data-bet="${id}"]`;
    await h.waitFor(async () => (await page.$eval(`${row} td:nth-child(4)`, (e) => e.textContent)) === '5.00',
      10000, 'the liability shown');
    await page.click(`${row} .editBet`);
    await page.waitForSelector(`${row}.editing input.editStake`);
    await page.$eval(`${row} input.editStake`, (e) => { e.value = '10'; });
    await page.keyboard.press('Enter');
    await h.waitFor(async () => (await stakeNow(id)) === 10, 15000, 'the cut stake');
    await h.waitFor(async () => (await page.$(`${row}.editing`)) === null
      && (await page.$(`${row} button:disabled`)) === null, 10000, 'the edit ended');
    await f.polls(page, '/getBets', 3);  // polls more: the row as they draw it
    assert.strictEqual(await page.$eval(`${row} td:nth-child(4)`, (e) => e.textContent), '5.00');
    await page.click(`${row} .editBet`);
    await page.waitForSelector(`${row}.editing input.editStake`);
    assert.strictEqual(Number(await page.$eval(`${row} input.editStake`, (e) => e.value)), 10);
    // A new price alone leaves the stake as it stands.
    const from = seen.length;
    await page.$eval(`${row} input.editPrice`, (e) => { e.value = '1.49'; });
    await page.keyboard.press('Enter');
    await h.waitFor(async () => (await page.$(`#unmatchedBody tr td:nth-child(3)`)) !== null
      && (await page.$$eval('#unmatchedBody tr', (all) => all.some((r) => r.cells[2].textContent.trim() === '1.49'
        && r.querySelector('button:disabled') === null))), 15000, 'the new price');
    assert.deepStrictEqual(sent('/repriceBet', from).map((p) => [Number(p.Price), Number(p.Amount)]), [[1.49, 10]]);
  } finally {
    await showAmounts('S');
    for (const left of await ids()) await cancelElsewhere(left);
  }
});
