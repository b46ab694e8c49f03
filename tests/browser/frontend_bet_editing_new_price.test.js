// The bets panel's editing in trading mode against ovsrv and the
// test exchange: a new price for a partly matched bet moves its whole
// waiting part, and the stake typed with a new price goes to the repriced
// bet, never to another bet at that price (one the user already had, or
// one a poll brings in while the change is on its way).
'use strict';

const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_bet_editing_new_price';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const RUNNER = 8665860;
const BACK = 3.0;   // its best back price; the best lay is a tick above
const tick = f.ticksAbove;
let server;
let browser;
let page;

async function shot(name) { await h.screenshot(page, TEST, name); }

const waiting = () => page.$$eval('#unmatchedBody tr', (all) => all.map((r) => ({ id: r.dataset.bet,
  price: Number(r.cells[2].textContent), stake: Number(r.cells[3].textContent) })));

// `more`, when given, adds what it resolves to to a failure's text.
async function waitBets(test, what, more = async () => '') {
  let last = [];
  try {
    await h.waitFor(async () => {
      last = await waiting();
      return last.every((bet) => /^[0-9A-F]+$/.test(bet.id)) && test(last);
    }, 15000, what);
  } catch (error) {
    assert.fail(`${what}: ${JSON.stringify(last)} ${await more()}`);
  }
  return last;
}

async function placeLay(price, stake) {
  const count = (await waiting()).length;
  await page.click(`#gridBody tr[data-runner="${RUNNER}-0"] td.lay.best`);
  await page.waitForSelector('#slip:not([hidden])');
  await page.$eval('#slipPrice', (e, p) => { e.value = p; }, String(price));
  await page.$eval('#slipStake', (e, s) => { e.value = s; }, String(stake));
  await page.click('#slipPlace');
  const bets = await waitBets((all) => all.length === count + 1 && all.some((b) => b.price === price),
    'the waiting lay at ' + price);
  return bets.find((b) => b.price === price);
}

// The exchange's id of a bet the page lists by its own (the id's eight
// bytes in hex, lowest first).
const exchangeBetId = (id) => BigInt('0x' + id.match(/../g).reverse().join('')).toString();

// Fills `size` of the page's bet `id` at the exchange.
const fillPart = (id, size) => f.control(server, 'POST', 'fill', { betId: exchangeBetId(id), size });

// Opens bet `id`'s row for editing. The click goes to the button in the
// page: the panel is redrawn every second, and a row it replaced (or moved,
// as the matched bets above it grow) would take a click at a point.
async function openEdit(id) {
  const row = `#unmatchedBody tr.editing[data-bet="${id}"] input.editPrice`;
  await h.waitFor(async () => {
    if (await page.$(row)) return true;
    await page.$eval(`#unmatchedBody tr[data-bet="${id}"] .editBet`, (b) => b.click()).catch(() => {});
    return false;
  }, 15000, `bet ${id} open for editing`);
}

async function edit(id, price, stake) {
  await openEdit(id);
  const row = `#unmatchedBody tr.editing[data-bet="${id}"]`;
  await page.$eval(`${row} input.editPrice`, (e, p) => { e.value = p; }, String(price));
  await page.$eval(`${row} input.editStake`, (e, s) => { e.value = s; }, String(stake));
  await page.$eval(`${row} input.editStake`, (e) => e.focus());
  await page.keyboard.press('Enter');
}

// Until the bets panel's message says `pattern` (an earlier case's message
// may still show).
async function messageSaying(pattern, what) {
  let last = '';
  try {
    await h.waitFor(async () => {
      last = (await f.visible(page, '#betMessage')) ? await page.$eval('#betMessage', (e) => e.textContent) : '';
      return pattern.test(last);
    }, 30000, what);
  } catch (error) {
    assert.fail(`${what}: the message said ${JSON.stringify(last)}`);
  }
}

const executable = async () => (await f.control(server, 'POST', 'fill', {})).orders
  .filter((o) => o.status === 'EXECUTABLE');

// Until nothing waits at the exchange: a Cancel all sent while a change is
// still on its way cannot reach the bet that change makes (it shows later),
// so it is sent again while something still waits.
async function cancelAll() {
  for (let round = 0; (await executable()).length > 0; ++round) {
    assert.ok(round < 10, 'bets still waiting at the exchange after ten Cancel alls');
    await page.$eval('#cancelAll', (b) => b.click());
    await h.waitFor(async () => (await executable()).length === 0, 5000, 'the cancel').catch(() => {});
  }
  await waitBets((all) => all.length === 0, 'no waiting bet');
}

before(async () => {
  ({ server, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: { runners: [
    { selectionId: RUNNER, ...f.levelBook(BACK) }] } }] });
  const origin = `http://127.0.0.1:${server.main}`;
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.gridReady(page);
  assert.ok(!(await f.visible(page, '#trainingBanner')), 'trading mode');
  if (await page.$eval('#keepInPlay', (e) => e.checked)) await page.click('#keepInPlay');
});

// Each case starts from no bet and no fault, whatever the last one left.
afterEach(async () => {
  await f.control(server, 'POST', 'faults', { clear: true });
  await f.control(server, 'POST', 'release', {});
  await cancelAll();
});

after(() => h.stopAll(browser, server));

test('a partly matched bet given a new price moves its whole waiting part there', async () => {
  const placed = await placeLay(tick(BACK, -4), 2);
  await fillPart(placed.id, 1);
  await waitBets((all) => all.length === 1 && all[0].stake === 1, 'the bet partly matched');
  const cancels = (await f.exchangeCalls(server, 'cancelOrders')).length;
  await edit(placed.id, tick(BACK, -6), 1);
  await waitBets((all) => all.length === 1 && all[0].price === tick(BACK, -6) && all[0].stake === 1,
    'the waiting part at the new price');
  await shot('01-partly-matched-repriced');
  // Nothing of the waiting part was cancelled on the way.
  assert.strictEqual((await f.exchangeCalls(server, 'cancelOrders')).length, cancels);
});

test('a new price and stake change the edited bet, not one already waiting at that price', async () => {
  const first = await placeLay(tick(BACK, -4), 2);
  const other = await placeLay(tick(BACK, -6), 4);
  // The price change stays on its way: the bet is still at its old price
  // while the page looks for it at the new one, and a bet placed there
  // meanwhile from elsewhere (another program of the user's) comes in with
  // the server's poll, newer than any other there.
  await f.control(server, 'POST', 'faults', { op: 'replaceOrders', kind: 'hold' });
  const seen = f.track(page);
  await edit(first.id, tick(BACK, -6), 3);
  await h.waitFor(async () => ((await f.control(server, 'POST', 'faults', {})).held.replaceOrders || 0) > 0,
    15000, 'the price change held at the exchange');
  // A busy machine or exchange: by the page's clock the change is on its
  // way for longer than the page looks for a moved bet once its change
  // has gone, and the stake still follows it.
  await page.evaluate((ms) => {
    window.realNow = Date.now;
    Date.now = () => window.realNow() + ms;
  }, 25000);
  await f.control(server, 'POST', 'orders', { place: { marketId: '1.' + RACE.market, instructions: [{
    selectionId: RUNNER, side: 'LAY', orderType: 'LIMIT',
    limitOrder: { size: 5, price: tick(BACK, -6), persistenceType: 'LAPSE' } }] } });
  await waitBets((all) => all.length === 3 && all.some((b) => b.stake === 5), 'the bet placed elsewhere');
  // The page reads the bets a few more times while the change is held.
  const reads = () => seen.filter((r) => new URL(r.url).pathname === '/getBets').length;
  const from = reads();
  await h.waitFor(async () => reads() >= from + 4, 15000, 'the page reading the bets');
  await f.control(server, 'POST', 'release', { op: 'replaceOrders' });
  const bets = await waitBets((all) => all.length === 3 && all.every((b) => b.price === tick(BACK, -6))
    && all.some((b) => b.stake === 3), 'the edited bet at the new price', () => page.$eval('#betMessage', (e) => e.textContent));
  await page.evaluate(() => { Date.now = window.realNow; });
  await shot('02-two-bets-at-one-price');
  assert.ok(bets.some((b) => b.id === other.id && b.stake === 4), JSON.stringify(bets));
  assert.deepStrictEqual(bets.map((b) => b.stake).sort(), [3, 4, 5]);
  assert.ok(!(await f.visible(page, '#betMessage')), await page.$eval('#betMessage', (e) => e.textContent));
});

test('a stake typed while the bet matched in part goes by the bet as it stands when sent', async () => {
  const placed = await placeLay(tick(BACK, -4), 2);
  await openEdit(placed.id);
  // Half of it matches while the row is being edited (the row is kept as
  // it was shown).
  await fillPart(placed.id, 1);
  await h.waitFor(async () => page.evaluate(async (m) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${m}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const holder = doc.getElementsByTagName('unmatched')[0];
    const stakes = Array.from(holder.getElementsByTagName('stake')).map((s) => Number(s.textContent.replace(/[^0-9.]/g, '')));
    return stakes.length === 1 && stakes[0] === 1;
  }, RACE.market), 15000, 'the bet matched in part');
  await page.$eval('#unmatchedBody input.editStake', (e) => { e.value = '0.5'; e.focus(); });
  await page.keyboard.press('Enter');
  await waitBets((all) => all.length === 1 && all[0].stake === 0.5 && all[0].price === tick(BACK, -4),
    'half a unit left waiting');
  await shot('03-cut-after-a-part-matched');
});

test('a refused stake after a new price says the price changed; the bet waits at it whole', async () => {
  const placed = await placeLay(tick(BACK, -4), 2);
  let count = 0;
  const refuse = (request) => {
    if (new URL(request.url()).pathname === '/repriceBet' && ++count === 2) {
      request.respond({ status: 200, contentType: 'text/xml',
        body: '<OVR><ErrorCode>-1</ErrorCode><ErrorText>Bet not found</ErrorText></OVR>' });
    } else {
      request.continue();
    }
  };
  await page.setRequestInterception(true);
  page.on('request', refuse);
  try {
    await edit(placed.id, tick(BACK, -6), 3);
    // The page looks for the moved bet for up to 20 s before it says so.
    await messageSaying(/Bet not found/, 'the refusal');
  } finally {
    page.off('request', refuse);
    await page.setRequestInterception(false);
  }
  const text = await page.$eval('#betMessage', (e) => e.textContent);
  assert.match(text, /price changed/i);
  assert.match(text, /Bet not found/);
  await waitBets((all) => all.length === 1 && all[0].price === tick(BACK, -6) && all[0].stake === 2,
    'the bet at its new price');
  await shot('04-stake-refused');
});

test('a partly matched bet is never cut when a higher stake is asked for', async () => {
  const placed = await placeLay(tick(BACK, -4), 2);
  await fillPart(placed.id, 1);
  await waitBets((all) => all.length === 1 && all[0].stake === 1, 'the bet partly matched');
  const orderCalls = async () => (await Promise.all(['placeOrders', 'cancelOrders', 'replaceOrders']
    .map((op) => f.exchangeCalls(server, op)))).flat().length;
  const from = await orderCalls();
  // 1.5 waiting: the exchange can cut the bet or place it again whole,
  // but the whole size 2 is above 1.5, so no change gives 1.5. The page
  // refuses before it sends anything: the refusal shows once the edit
  // has read the bets, and no change follows it.
  const seen = f.track(page);
  await edit(placed.id, tick(BACK, -4), 1.5);
  await messageSaying(/matched in part/i, 'the refusal');
  // The edit ended: the row shows the bet again, as it was.
  await waitBets((all) => all.length === 1 && all[0].price === tick(BACK, -4) && all[0].stake === 1,
    'the bet as it was');
  assert.deepStrictEqual(seen.filter((r) => new URL(r.url).pathname === '/repriceBet'), []);
  assert.strictEqual(await orderCalls(), from);
  await shot('05-raise-refused');
  // Above the whole size the bet is placed again at the stake asked for.
  await edit(placed.id, tick(BACK, -4), 3);
  await waitBets((all) => all.length === 1 && all[0].stake === 3, 'three waiting');
});
