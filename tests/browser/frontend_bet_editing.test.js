// Editing a waiting bet in the bets panel against ovsrv and the test
// exchange's demo race, in training mode: nudge one tick up, a new price
// and stake typed in place (kept while the panel is redrawn), a nudge from
// the ladder screen, a price off the ladder refused on the page, and, once
// the test exchange turns the market in play, unlock then lock.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_bet_editing';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const OWN = { market: '500000001', event: '29500001' };
const RUNNER = 8665860;
const BACK = 3.0;   // its best back price; the best lay is a tick above
const tick = f.ticksAbove;
let server;
let browser;
let origin;
let page;
let seen;

async function shot(name) { await h.screenshot(page, TEST, name); }

function sent(path, from = 0) {
  return seen.slice(from).map((entry) => new URL(entry.url))
    .filter((url) => url.pathname === path).map((url) => Object.fromEntries(url.searchParams));
}

// The one waiting bet as the panel shows it; busy while an edit of it is on its way.
const waiting = () => page.$$eval('#unmatchedBody tr', (all) => all.map((r) => ({ id: r.dataset.bet,
  price: r.cells[2].textContent, stake: r.cells[3].textContent, lock: r.dataset.lock || '',
  busy: r.querySelector('button:disabled') !== null })));

// A click given to the element in the page: the bets panel is redrawn
// every second and moves as the screen around it fills in, so a click at
// the point where it was may miss it.
const clickIn = (selector) => page.$eval(selector, (e) => e.click());

async function waitBet(test, what) {
  let last = [];
  try {
    await h.waitFor(async () => {
      last = await waiting();
      return last.length === 1 && /^[0-9A-F]+$/.test(last[0].id) && !last[0].busy && test(last[0]);
    }, 15000, what);
  } catch (error) {
    const bets = await page.evaluate(async (m) => (await fetch(`/getBets?Exchange=1&Market=${m}`)).text(),
      page.url().match(/Market=(\d+)/)[1]);
    assert.fail(`${what}: ${JSON.stringify(last)} ${JSON.stringify(sent('/repriceBet'))} ${bets}`);
  }
  return last[0];
}

// A lay five ticks below the best lay price waits; placed from the slip.
async function placeWaitingLay(keepInPlay) {
  if ((await page.$eval('#keepInPlay', (e) => e.checked)) !== keepInPlay) await page.click('#keepInPlay');
  await page.click(`#gridBody tr[data-runner="${RUNNER}-0"] td.lay.best`);
  await page.waitForSelector('#slip:not([hidden])');
  await page.$eval('#slipPrice', (e, p) => { e.value = p; }, String(tick(BACK, -4)));
  await page.$eval('#slipStake', (e) => { e.value = '2'; });
  await page.click('#slipPlace');
  return waitBet((bet) => Number(bet.price) === tick(BACK, -4), 'the waiting lay');
}

before(async () => {
  ({ server, origin, browser, page, seen } = await f.openTrainingRace({ width: 1280, height: 1000 }, RACE,
    RUNNER, BACK));
});

after(() => h.stopAll(browser, server));

test('nudge up moves a waiting lay one tick; a new price and stake typed in place show both', async () => {
  const placed = await placeWaitingLay(false);
  const from = seen.length;
  // A press held across the panel's polls still nudges: a row whose bet
  // did not change is not drawn anew under the pointer.
  // (A mark kept off the row's markup, which a kept row must match.)
  await page.$eval('#unmatchedBody tr', (row) => { row.pressedHere = true; });
  const nudgeUp = await page.$('#unmatchedBody tr .nudgeUp');
  await nudgeUp.scrollIntoView();
  const box = await nudgeUp.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await f.polls(page, '/getBets');
  assert.strictEqual(await page.$eval('#unmatchedBody tr', (row) => row.pressedHere), true, 'the row drawn anew');
  await page.mouse.up();
  await waitBet((bet) => Number(bet.price) === tick(BACK, -3), 'the nudged price');
  assert.deepStrictEqual(sent('/nudgeBackLayBet', from).map((p) => [p.BetId, p.Move]), [[placed.id, '1']]);
  await shot('01-nudged');

  // The edit survives the panel's redraws: text typed stays, focus too.
  await clickIn('#unmatchedBody tr .editBet');
  await page.waitForSelector('#unmatchedBody tr.editing input.editPrice');
  await page.$eval('#unmatchedBody input.editPrice', (e) => { e.value = ''; });
  await page.type('#unmatchedBody input.editPrice', String(tick(BACK, -6)));
  await f.polls(page, '/getBets');
  assert.strictEqual(Number(await page.$eval('#unmatchedBody input.editPrice', (e) => e.value)), tick(BACK, -6));
  assert.ok(await page.$eval('#unmatchedBody input.editPrice', (e) => e === document.activeElement));
  await page.$eval('#unmatchedBody input.editStake', (e) => { e.value = ''; });
  await page.type('#unmatchedBody input.editStake', '3');
  await shot('02-editing');
  const before = seen.length;
  await page.keyboard.press('Enter');
  await waitBet((bet) => Number(bet.price) === tick(BACK, -6) && Number(bet.stake) === 3, 'the new price and stake');
  // The price first, then the stake at that price: the exchange changes one at a time.
  assert.deepStrictEqual(sent('/repriceBet', before).map((p) => [Number(p.Price), Number(p.Amount)]),
    [[tick(BACK, -6), 2], [tick(BACK, -6), 3]]);
  await shot('03-repriced');

  // A cut of the stake at the same price leaves the rest waiting (the
  // simulator took a cut for a cancel of the whole bet).
  await clickIn('#unmatchedBody tr td:nth-child(4)');
  await page.waitForSelector('#unmatchedBody tr.editing input.editStake');
  await page.$eval('#unmatchedBody input.editStake', (e) => { e.value = '2'; });
  await page.keyboard.press('Enter');
  await waitBet((bet) => Number(bet.price) === tick(BACK, -6) && Number(bet.stake) === 2, 'the cut stake');
  await f.polls(page, '/getBets');
  await waitBet((bet) => Number(bet.stake) === 2, 'the cut bet still waiting');
});

test('the ladder screen\'s bets panel nudges too; a price off the ladder is refused on the page', async () => {
  const ladderButton = await page.$('#screenSwitch button[data-view="ladder"]');
  if (ladderButton) {
    await f.showView(page, 'ladder');
    assert.ok(await f.visible(page, '#bets'));
    assert.ok(await f.visible(page, '#stakeSetChooser .stakeSetSelect'));
  }
  await clickIn('#unmatchedBody tr .nudgeDown');
  await waitBet((bet) => Number(bet.price) === tick(BACK, -7), 'the price a tick down');
  await shot('04-nudged-on-ladders');
  if (ladderButton) await f.showView(page, 'grid');

  const from = seen.length;
  await clickIn('#unmatchedBody tr td:nth-child(3)');
  await page.waitForSelector('#unmatchedBody tr.editing input.editPrice');
  await page.$eval('#unmatchedBody input.editPrice', (e) => { e.value = ''; });
  await page.type('#unmatchedBody input.editPrice', '2.91');
  await page.keyboard.press('Enter');
  await h.waitFor(async () => f.visible(page, '#betMessage'), 5000, 'the refusal');
  assert.match(await page.$eval('#betMessage', (e) => e.textContent), /price/i);
  assert.strictEqual(sent('/repriceBet', from).length, 0);
  await clickIn('#unmatchedBody tr .repriceCancel');
  await waitBet((bet) => Number(bet.price) === tick(BACK, -7), 'the edit given up');
  assert.strictEqual(await page.$('#unmatchedBody tr.editing'), null);
});

test('trading mode: a partly matched bet cut to a smaller stake keeps its matched part', async () => {
  await clickIn('#cancelAll');
  await h.waitFor(async () => (await waiting()).length === 0, 15000, 'no waiting bet');
  await clickIn('#trainingSwitch');
  await h.waitFor(async () => !(await f.visible(page, '#trainingBanner')), 10000, 'trading mode');
  const placed = await placeWaitingLay(false);
  const { orders } = await f.control(server, 'POST', 'fill', {});
  const order = orders.find((o) => o.status === 'EXECUTABLE');
  await f.control(server, 'POST', 'fill', { betId: order.betId, size: 1 });
  await waitBet((bet) => Number(bet.stake) === 1, 'the bet partly matched');
  const from = seen.length;
  await clickIn('#unmatchedBody tr td:nth-child(4)');
  await page.waitForSelector('#unmatchedBody tr.editing input.editStake');
  await page.$eval('#unmatchedBody input.editStake', (e) => { e.value = '0.5'; });
  await page.keyboard.press('Enter');
  await waitBet((bet) => Number(bet.stake) === 0.5 && Number(bet.price) === Number(placed.price), 'the cut');
  // The whole size goes: the matched one and the half left waiting.
  assert.deepStrictEqual(sent('/repriceBet', from).map((p) => p.Amount), ['1.50']);
  const [cancel] = await f.exchangeCalls(server, 'cancelOrders');
  assert.strictEqual(JSON.parse(cancel.body).instructions[0].sizeReduction, 0.5);
  await clickIn('#cancelAll');
  await h.waitFor(async () => (await waiting()).length === 0, 15000, 'no waiting bet');
  await clickIn('#trainingSwitch');
  await h.waitFor(async () => f.visible(page, '#trainingBanner'), 10000, 'training mode');
});

test('in play: unlock then lock change the waiting bet\'s lock field', async () => {
  // A market of its own that is not to turn in play, without a bet delay:
  // its bets have no lock until the bet delay comes.
  await f.control(server, 'POST', 'markets', { load: [{ marketId: '1.' + OWN.market, startIn: 3600,
    catalogue: { marketName: 'Lock test', description: { marketType: 'WIN', turnInPlayEnabled: false },
      event: { id: OWN.event, name: 'Lock Park', countryCode: 'GB', timezone: 'Europe/London' },
      runners: [{ selectionId: RUNNER, runnerName: 'Keeper', sortPriority: 1 },
        { selectionId: 7001, runnerName: 'Other', sortPriority: 2 }] },
    book: { inplay: false, betDelay: 0, runners: [{ selectionId: RUNNER, ...f.levelBook(BACK) },
    { selectionId: 7001, ex: { availableToBack: [], availableToLay: [], tradedVolume: [] } }] } }] });
  await page.goto(`${origin}/?Exchange=1&Market=${OWN.market}&Event=${OWN.event}`, { waitUntil: 'load' });
  await f.gridReady(page);
  await placeWaitingLay(true);
  await waitBet((bet) => bet.lock === 'dislock', 'the bet before the off');
  assert.strictEqual(await page.$('#unmatchedBody tr button.lockBet'), null);
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + OWN.market,
    book: { inplay: true, betDelay: 1 } }] });
  await waitBet((bet) => bet.lock === 'lock', 'the bet kept in play');
  const from = seen.length;
  await clickIn('#unmatchedBody tr button.lockBet');
  await waitBet((bet) => bet.lock === 'unlock', 'the bet unlocked');
  await shot('05-unlocked');
  await clickIn('#unmatchedBody tr button.lockBet');
  await waitBet((bet) => bet.lock === 'lock', 'the bet locked');
  assert.deepStrictEqual(sent('/lockBet', from).map((p) => p.Action), ['unlock', 'lock']);
  await shot('06-locked');
});
