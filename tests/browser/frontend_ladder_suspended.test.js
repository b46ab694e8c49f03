// A suspended market on the ladder screen, in Chromium against ovsrv and a
// horse race of the test exchange in trading mode (its books priced so that
// they cross: the server adds cross-matched offers), at 1280x800 and
// 1920x1080: a
// one-click the exchange refuses shows its refusal, with the exchange's
// reason (MARKET_SUSPENDED), in the ladder clicked; the ladders say the
// market is suspended and the title follows the ladders' state; the
// ladders' amounts, cross-matched ones included, stay as they were read
// after read; and all of it goes when the market opens again.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladder_suspended';
const RACE = { exchange: '1', market: '400000077', event: '29000077' };
const SIZES = [{ width: 1280, height: 800 }, { width: 1920, height: 1080 }];
// Five runners: the first at 3.00, the others at 6.00 (each lays a tick
// above), 500 a level. Per size: its ladder, runner and best back price.
const FIRST = 97001;
const BACKS = [3.0, 6.0, 6.0, 6.0, 6.0];
const RUNNERS = [{ slot: 1, selection: FIRST, back: BACKS[0] }, { slot: 2, selection: FIRST + 1, back: BACKS[1] }];
let server;
let browser;
let origin;
let page;
let ladderReplies = 0;
const errors = [];

const ladder = (k) => `.ladder[data-slot="${k}"]`;
const cellAt = (k, price, column) => `${ladder(k)} tbody tr[data-price="${price}"] td.${column}`;
const sizeName = (size) => `${size.width}x${size.height}`;

async function moveRace(book) {
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book }] });
}

// Ladder k's message area: its text, whether it tells a state, and whether
// it shows whole inside the window.
const message = (k) => page.$eval(`${ladder(k)} .ladderMessage`, (m) => {
  const box = m.getBoundingClientRect();
  return { text: m.hidden ? '' : m.textContent, state: m.classList.contains('state'),
    inWindow: box.top >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth,
    whole: m.scrollHeight <= m.clientHeight + 1 && m.scrollWidth <= m.clientWidth + 1 };
});

const title = () => page.$eval('#marketState', (e) => e.textContent.trim().toLowerCase());

// The money column texts of every row the ladders hold, by ladder and price.
const amounts = () => page.$$eval('.ladder', (all) => all.map((root) => Array.from(root.querySelectorAll('tbody tr'))
  .filter((r) => !r.hidden).map((r) => [r.dataset.price, r.querySelector('td.backMoney').textContent,
    r.querySelector('td.layMoney').textContent].join(' '))));

// Waits for `count` more replies of the ladders' poll (each after a read of
// the book by the server).
async function ladderReads(count) {
  const until = ladderReplies + count;
  await h.waitFor(async () => ladderReplies >= until, 30000, `${count} ladder replies`);
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage(SIZES[0]));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('response', (response) => {
    if (new URL(response.url()).pathname === '/getLadderPrices') ladderReplies += 1;
  });
  await f.control(server, 'POST', 'options', { drift: false });
  const runners = f.numberedRunners(BACKS.length, FIRST);
  const race = f.hourAhead('1.' + RACE.market, '2m Hcap', 'WIN', { id: RACE.event, name: 'Riverside' }, runners,
    runners.map((r, i) => ({ selectionId: r.selectionId, ...f.levelBook(BACKS[i]) })));
  race.catalogue.eventType = { id: '7', name: 'Horse Racing' };
  await f.control(server, 'POST', 'markets', { load: [race] });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  const runnerRow = (selection) => `#ladderView .ladderRunners tr[data-runner="${selection}-0"]`;
  await h.waitFor(async () => (await page.$$(runnerRow(RUNNERS[1].selection))).length === 1, 20000, 'the runner list');
  for (const { slot, selection } of RUNNERS) {
    await page.select(`${runnerRow(selection)} select`, String(slot));
    await h.waitFor(async () => (await page.$eval(runnerRow(selection), (r) => r.dataset.slot).catch(() => '')) === String(slot),
      10000, `runner ${selection} on ladder ${slot}`);
  }
  for (const { slot, back } of RUNNERS) {
    await h.waitFor(async () => (await page.$$(cellAt(slot, back, 'backMoney'))).length === 1, 15000,
      `ladder ${slot} at ${back}`);
  }
  await h.waitFor(async () => (await title()) === 'open', 10000, 'the market open');
});

after(() => h.stopAll(browser, server));

test('a one-click on a suspended market: the refusal in its ladder with the exchange\'s reason', async () => {
  await moveRace({ status: 'SUSPENDED' });
  await h.waitFor(async () => (await title()) === 'suspended', 10000, 'the title to say suspended');
  for (const { slot } of RUNNERS) {
    await h.waitFor(async () => {
      const shown = await message(slot);
      return shown.state && shown.whole && /suspended/i.test(shown.text);
    }, 10000, `ladder ${slot} to say the market is suspended`);
  }
  for (const [n, size] of SIZES.entries()) {
    const { slot, back } = RUNNERS[n];
    await page.setViewport(size);
    // The rows made for the new size: a click meanwhile would find its cell gone.
    await h.waitFor(async () => page.$eval(ladder(slot), (root) => {
      const room = window.innerHeight - root.getBoundingClientRect().bottom;
      return room >= 0 && room < 2 * 19;
    }), 10000, `ladder ${slot} to fit ${sizeName(size)}`);
    const price = f.ticksAbove(back, 3);
    await page.click(cellAt(slot, price, 'backMoney'));
    await h.waitFor(async () => /MARKET_SUSPENDED/.test((await message(slot)).text), 30000,
      `the refusal in ladder ${slot}`);
    const shown = await message(slot);
    assert.ok(shown.inWindow && shown.whole, JSON.stringify(shown));
    assert.ok(!shown.state, JSON.stringify(shown));
    assert.match(shown.text, /^Back .* refused \(MARKET_SUSPENDED\)$/);
    assert.doesNotMatch(shown.text, /ERROR_IN_ORDER/);
    // Only the ladder clicked: the other one still tells the state.
    const other = await message(RUNNERS[1 - n].slot);
    if (n === 0) assert.ok(other.state && /suspended/i.test(other.text), JSON.stringify(other));
    await h.screenshot(page, TEST, `0${n + 1}-refused-suspended-${sizeName(size)}`);
  }
  assert.deepStrictEqual(errors, []);
});

test('the ladders\' amounts, cross-matched ones included, stay as they were through the suspension', async () => {
  await h.waitFor(async () => (await title()) === 'suspended', 10000, 'the market suspended');
  const first = await amounts();
  // The runners' own books hold 500 a level: other amounts are cross-matched.
  const crossed = first.flat().filter((row) => row.split(' ').slice(1).some((v) => v !== '' && v !== '500'));
  assert.ok(crossed.length > 0, JSON.stringify(first));
  for (let read = 1; read <= 8; ++read) {
    await ladderReads(1);
    assert.deepStrictEqual(await amounts(), first, 'read ' + read);
  }
});

test('opened again: the ladders no longer say suspended and the title follows', async () => {
  await moveRace({ status: 'OPEN' });
  await h.waitFor(async () => (await title()) === 'open', 10000, 'the title to say open');
  await h.waitFor(async () => page.$$eval('.ladder .ladderMessage', (all) => all.every((m) => m.hidden
    || !m.classList.contains('state'))), 10000, 'the suspended notes to go');
  assert.deepStrictEqual(errors, []);
});

test('a bet taken once the market opened again: its ladder no longer shows the old refusal', async () => {
  const { slot, back } = RUNNERS[0];
  await h.waitFor(async () => (await title()) === 'open', 10000, 'the market open');
  assert.match((await message(slot)).text, /MARKET_SUSPENDED/);
  // Above the best lay: the back waits in its row.
  await page.click(cellAt(slot, f.ticksAbove(back, 5), 'backMoney'));
  await h.waitFor(async () => page.$eval(`${ladder(slot)} .ladderUnmatched`, (list) => list.children.length === 1),
    15000, 'the bet waiting in ladder ' + slot);
  await ladderReads(3);
  assert.strictEqual((await message(slot)).text, '');
  await h.screenshot(page, TEST, '03-taken-after-reopening');
  assert.deepStrictEqual(errors, []);
});
