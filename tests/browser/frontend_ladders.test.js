// The ladder screen in Chromium against ovsrv and the test exchange's demo
// race, in training mode unless said: six runners on the six ladders, the
// rows following the book, one-click lay, drag and cancel of waiting money,
// stop loss, green-up, trading-mode orders, a second window, hostile names
// and the sport icons.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladders';
const RACE = '125875153';
let server;
let browser;
let origin;
let page;
let seen;
let missing = [];

const COMMANDS = ['/getLadderPrices', '/addLadder', '/dropLadder', '/betRunner', '/cancelPriceBets',
  '/movePriceBets', '/placeStopLoss', '/hedgeBetRunner', '/cancelAllBets', '/getBets'];

function skipUnlessServed(t) {
  if (missing.length) t.skip('not served yet: ' + missing.join(' '));
  return missing.length > 0;
}

async function shot(name) { await h.screenshot(page, TEST, name); }

// The exchange's prices, lowest first; the page's ladder rows run the other way (index 0 is 1000).
const { PRICES } = f;
const indexOf = (price) => PRICES.length - 1 - PRICES.findIndex((p) => Math.abs(p - price) < 1e-9);
const priceAt = (index) => PRICES[PRICES.length - 1 - index];

// What the page shows of slot k (1 to 6).
function slotState(k) {
  return page.evaluate((slot) => {
    const ladder = document.querySelector(`.ladder[data-slot="${slot}"]`);
    if (!ladder) return null;
    const rows = Array.from(ladder.querySelectorAll('tbody tr')).filter((r) => !r.hidden).map((r) => {
      const cell = (c) => r.querySelector('td.' + c);
      return { index: Number(r.dataset.index), price: Number(r.dataset.price), ltp: r.classList.contains('ltp'),
        backMoney: cell('backMoney').textContent, layMoney: cell('layMoney').textContent,
        backOwn: cell('backOwn').classList.contains('own') ? cell('backOwn').textContent : '',
        layOwn: cell('layOwn').classList.contains('own') ? cell('layOwn').textContent : '',
        backStop: cell('backStop').textContent, layStop: cell('layStop').textContent };
    });
    return { name: ladder.querySelector('.ladderName').textContent, rows,
      message: ladder.querySelector('.ladderMessage').hidden ? '' : ladder.querySelector('.ladderMessage').textContent };
  }, k);
}

// The selector of the cell of slot k at a price.
const cellAt = (k, price, column) => `.ladder[data-slot="${k}"] tbody tr[data-price="${price}"] td.${column}`;

async function bets() {
  return page.evaluate(async (market) => {
    const text = await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text();
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const list = (name) => {
      const holder = doc.getElementsByTagName(name)[0];
      return holder ? Array.from(holder.children).filter((b) => b.tagName === 'bet').map((b) => ({
        id: b.getElementsByTagName('betId')[0].textContent,
        runner: (b.getElementsByTagName('runnerName')[0] || {}).textContent,
        side: b.getElementsByTagName('backOrLay')[0].textContent,
        price: Number(b.getElementsByTagName('price')[0].textContent),
      })) : [];
    };
    const pl = doc.getElementsByTagName('profitAndLoss')[0];
    const figures = pl ? Array.from(pl.getElementsByTagName('runner')).map((r) =>
      Number(r.getElementsByTagName('pl')[0].textContent.replace(/[^0-9.-]/g, '') || 0)) : [];
    return { unmatched: list('unmatched'), matched: list('matched'), pl: figures };
  }, RACE);
}

// The runner list's rows: { id, name, slot }.
const runnerList = () => page.$$eval('#ladderView .ladderRunners tbody tr', (all) => all.map((r) => ({
  id: r.dataset.runner, name: r.querySelector('.runnerName').textContent, slot: r.dataset.slot,
  withdrawn: r.classList.contains('withdrawn') })));

async function chooseSlot(runnerId, slot) {
  await page.select(`#ladderView .ladderRunners tr[data-runner="${runnerId}"] select`, String(slot));
}

async function openRaceLadders() {
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await runnerList()).length >= 6, 20000, 'the runner list');
}

// The race's runners (the demo's selections) and the best back price each
// gets here; the best lay price is one tick above, the last traded price
// equals it (so a hedge at the last traded price matches at once).
const BOOK = [[8665860, 3.0], [8565296, 4.5], [7853158, 6.0], [5699181, 8.0], [6526662, 12.0]];
const RUNNER = (selection) => selection + '-0';
const ML = RUNNER(8665860);   // Morning Lark, on ladder 1

function levels(best, direction, count) {
  const at = PRICES.findIndex((p) => Math.abs(p - best) < 1e-9);
  return Array.from({ length: count }, (_, n) => ({ price: PRICES[at + direction * n], size: 40 + 10 * n }));
}

function runnerBook(selection, best) {
  const lay = ticks(best, 1);
  return { selectionId: selection, lastPriceTraded: lay, ex: {
    availableToBack: levels(best, -1, 8), availableToLay: levels(lay, 1, 8),
    tradedVolume: [{ price: best, size: 1500 }, { price: lay, size: 2500 }] } };
}

const ticks = f.ticksAbove;

async function moveRace(runners) {
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE, book: { runners } }] });
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1700, height: 1000 }));
  missing = await f.unserved(server, COMMANDS);
  page.on('pageerror', (error) => console.log('page error:', error.message));
  seen = f.track(page);
  if (!missing.length) {
    await f.control(server, 'POST', 'options', { drift: false });
    await moveRace(BOOK.map(([selection, best]) => runnerBook(selection, best)));
  }
  await f.logInTraining(page, server, origin);
});

after(() => h.stopAll(browser, server));

test('six runners on the six ladders; the list marks them; dropping ladder 3 frees it', async (t) => {
  if (skipUnlessServed(t)) return;
  await openRaceLadders();
  const runners = await runnerList();
  assert.strictEqual(new Set(runners.map((r) => r.id)).size, runners.length);
  for (let k = 1; k <= 6; ++k) await chooseSlot(runners[k - 1].id, k);
  await h.waitFor(async () => {
    for (let k = 1; k <= 6; ++k) {
      const state = await slotState(k);
      if (!state || state.rows.length === 0 || !state.name.includes(runners[k - 1].name)) return false;
    }
    return true;
  }, 20000, 'six ladders with rows');
  const marked = await runnerList();
  assert.deepStrictEqual(marked.slice(0, 6).map((r) => r.slot), ['1', '2', '3', '4', '5', '6']);
  // The mode marker follows the status poll, which a loaded machine may answer late.
  await h.waitFor(async () => f.visible(page, '#ladderView .ladderMode.training'), 10000, 'the training mark');
  assert.ok(!(await f.visible(page, '#gridView')));
  await shot('01-six-ladders');

  await page.click('.ladder[data-slot="3"] .dropLadder');
  await h.waitFor(async () => (await slotState(3)) === null, 10000, 'ladder 3 to go');
  assert.strictEqual((await runnerList())[2].slot, '');
  // Another number in a runner's list entry moves it there.
  await chooseSlot(runners[5].id, 3);
  await h.waitFor(async () => (await slotState(6)) === null
    && ((await slotState(3)) || { name: '' }).name.includes(runners[5].name), 10000, 'runner 6 moved to ladder 3');
  assert.deepStrictEqual((await runnerList()).map((r) => r.slot).slice(0, 6), ['1', '2', '', '4', '5', '3']);
  await chooseSlot(runners[5].id, 6);
  await chooseSlot(runners[2].id, 3);
  await h.waitFor(async () => ((await slotState(3)) || { name: '' }).name.includes(runners[2].name)
    && ((await slotState(6)) || { name: '' }).name.includes(runners[5].name), 10000, 'ladders 3 and 6 back');
  assert.deepStrictEqual((await runnerList()).map((r) => r.slot).slice(0, 6), ['1', '2', '3', '4', '5', '6']);
});

test('the rows follow the book: a move shows within two polls', async (t) => {
  if (skipUnlessServed(t)) return;
  const moved = ticks(3.0, 4);   // 3.2
  await moveRace([{ selectionId: 8665860, ex: { availableToBack: levels(moved, -1, 8).map((l) => ({ ...l, size: 777 })),
    availableToLay: levels(ticks(moved, 1), 1, 8) } }]);
  await h.waitFor(async () => {
    const row = (await slotState(1)).rows.find((r) => r.price === moved);
    return row && row.layMoney === '777';
  }, 5000, 'the moved book on ladder 1');
  await moveRace([runnerBook(8665860, 3.0)]);
  await h.waitFor(async () => {
    const row = (await slotState(1)).rows.find((r) => r.price === 3.0);
    return row && row.layMoney === '40';
  }, 5000, 'the book back on ladder 1');
});

test('a lay five ticks below the best lay price waits in its row; a drag moves it, a click cancels it', async (t) => {
  if (skipUnlessServed(t)) return;
  const price = ticks(3.05, -5);   // 2.92: nothing to match there
  await page.click(cellAt(1, price, 'layMoney'));
  await h.waitFor(async () => (await slotState(1)).rows.find((r) => r.price === price).layOwn === '2.00', 15000,
    'the waiting lay in its row');
  await h.waitFor(async () => (await bets()).unmatched.some((b) => b.price === price && /^\d+$/.test(b.id)), 15000,
    'the simulated bet');
  await shot('02-waiting-lay');

  const to = ticks(price, -3);     // 2.86
  const from = await page.$(cellAt(1, price, 'layOwn'));
  const target = await page.$(cellAt(1, to, 'layOwn'));
  const a = await from.boundingBox();
  const b = await target.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 5 });
  await page.mouse.up();
  await h.waitFor(async () => {
    const now = await bets();
    return now.unmatched.length === 1 && now.unmatched[0].price === to;
  }, 15000, 'the bet at its new price');
  await h.waitFor(async () => {
    const rows = (await slotState(1)).rows;
    return rows.find((r) => r.price === to).layOwn === '2.00' && rows.find((r) => r.price === price).layOwn === '';
  }, 10000, 'the moved money on the ladder');
  await shot('03-dragged');

  await page.click(cellAt(1, to, 'layOwn'));
  await h.waitFor(async () => (await bets()).unmatched.length === 0, 15000, 'the cancel');
  await h.waitFor(async () => (await slotState(1)).rows.every((r) => !r.layOwn), 10000, 'no waiting money');
});

test('a stop-loss click shows the stop at its price; a second click there removes it', async (t) => {
  if (skipUnlessServed(t)) return;
  const price = ticks(3.0, -10);  // 2.8, below the last traded price: the stop waits
  await page.click(cellAt(1, price, 'backStop'));
  await h.waitFor(async () => (await slotState(1)).rows.find((r) => r.price === price).backStop !== '', 10000,
    'the stop marker');
  const marker = (await slotState(1)).rows.find((r) => r.price === price).backStop;
  assert.ok(marker === 'H' || Number(marker) === 2, marker);
  await shot('04-stop-loss');
  await page.click(cellAt(1, price, 'backStop'));
  await h.waitFor(async () => (await slotState(1)).rows.every((r) => r.backStop === '' && r.layStop === ''), 10000,
    'the stop removed');
});

test('after a matched back, the runner\'s green-up leaves every runner\'s profit level', async (t) => {
  if (skipUnlessServed(t)) return;
  await page.click(cellAt(1, 3.0, 'backMoney'));
  await h.waitFor(async () => (await bets()).matched.some((b) => b.side === 'back'), 15000, 'the matched back');
  await page.click('.ladder[data-slot="1"] .greenUp');
  await h.waitFor(async () => {
    const now = await bets();
    if (!now.matched.some((b) => b.side === 'lay') || now.unmatched.length) return false;
    return Math.max(...now.pl) - Math.min(...now.pl) <= 0.02;
  }, 20000, 'a level book after the green-up');
  await shot('05-green-up');
});

test('trading mode: a back click is one placeOrders at the row\'s price and amount, a cancel click one cancelOrders', async (t) => {
  if (skipUnlessServed(t)) return;
  await page.click('#trainingSwitch');
  await h.waitFor(async () => (await page.$eval('#ladderView .ladderMode', (e) => e.className)).includes('trading'),
    10000, 'trading mode shown on the ladder screen');
  await f.control(server, 'POST', 'reset', {});
  const price = ticks(3.0, 5);   // 3.25: above the best back price, the back waits
  const stake = await page.$eval('#ladderView .ladderAmount', (e) => e.textContent);
  await page.click(cellAt(1, price, 'backMoney'));
  await h.waitFor(async () => (await f.exchangeCalls(server, 'placeOrders')).length === 1, 15000, 'placeOrders');
  const [call] = await f.exchangeCalls(server, 'placeOrders');
  const instruction = JSON.parse(call.body).instructions[0];
  assert.strictEqual(instruction.limitOrder.price, price);
  assert.strictEqual(Number(instruction.limitOrder.size), Number(stake));
  assert.strictEqual(instruction.side, 'BACK');
  await h.waitFor(async () => (await slotState(1)).rows.find((r) => r.price === price).backOwn !== '', 15000,
    'the waiting back on the ladder');
  await page.click(cellAt(1, price, 'backOwn'));
  await h.waitFor(async () => (await f.exchangeCalls(server, 'cancelOrders')).length === 1, 15000, 'cancelOrders');
  await h.waitFor(async () => (await slotState(1)).rows.every((r) => !r.backOwn), 15000, 'the back gone');
  assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 1);
  await f.heartbeats(page, 2);   // a repeated click would show by now
  assert.strictEqual((await f.exchangeCalls(server, 'cancelOrders')).length, 1);
  await page.click('#trainingSwitch');
  await h.waitFor(async () => f.visible(page, '#trainingBanner'), 10000, 'training mode again');
});

test('a refused click shows the server\'s text beside the ladder and is not repeated', async (t) => {
  if (skipUnlessServed(t)) return;
  await f.control(server, 'POST', 'reset', {});
  await page.click('.ladder[data-slot="6"] .greenUp');   // the withdrawn runner: nothing to hedge
  await h.waitFor(async () => (await slotState(6)).message !== '', 10000, 'the refusal beside ladder 6');
  assert.strictEqual((await f.exchangeCalls(server, 'placeOrders')).length, 0);
});

test('slots changed by another window: a dropped ladder goes, another runner put there comes whole', async (t) => {
  if (skipUnlessServed(t)) return;
  const runners = await runnerList();
  const slotCall = (path, runner, ladder) => page.evaluate(async (p, r, l, m) => (await fetch(
    `${p}?Exchange=1&Market=${m}&Runner=${encodeURIComponent(r)}&Ladder=${l}`)).text(), path, runner, ladder, RACE);
  assert.match(await slotCall('/dropLadder', runners[1].id, 2), /<ErrorCode>0</);
  await h.waitFor(async () => (await slotState(2)) === null, 10000, 'ladder 2 to go');
  assert.strictEqual((await runnerList())[1].slot, '');
  assert.match(await slotCall('/addLadder', runners[4].id, 2), /<ErrorCode>0</);
  await h.waitFor(async () => {
    const state = await slotState(2);
    return state && state.name.includes(runners[4].name) && state.rows.some((r) => r.backMoney || r.layMoney)
      && page.$eval('.ladder[data-slot="2"] .silk', (i) => !i.hidden && i.naturalWidth > 0);
  }, 10000, 'ladder 2 with the other runner and its silk');
  assert.match(await slotCall('/addLadder', runners[1].id, 2), /<ErrorCode>0</);
  await h.waitFor(async () => ((await slotState(2)) || { name: '' }).name.includes(runners[1].name), 10000,
    'ladder 2 as it was');
});

test('a second window on the market gets goAway, retries and shows the ladder once the first stops', async (t) => {
  if (skipUnlessServed(t)) return;
  const second = await browser.newPage();
  await second.setViewport({ width: 1700, height: 1000 });
  const answers = [];
  second.on('response', async (response) => {
    if (response.url().includes('/getLadderPrices')) answers.push(await response.text().catch(() => ''));
  });
  await second.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await f.showView(second, 'ladder');
  await h.waitFor(async () => answers.some((a) => a.includes('<goAway>1</goAway>')), 20000, 'goAway');
  assert.ok(await f.visible(second, '#ladderView .ladderNotice'));
  // The first window goes to the grid: its ladder poll stops. (A tab in
  // the background takes no clicks.)
  await page.bringToFront();
  await f.showView(page, 'grid');
  // The first window's last ladder request, late on a loaded machine, may
  // still earn the second one more goAway after its first prices: what
  // counts is that the second ends up showing the ladder without the notice.
  await h.waitFor(async () => (await second.evaluate(() => {
    const ladder = document.querySelector('.ladder[data-slot="1"]');
    return !!ladder && ladder.querySelectorAll('td.backMoney:not(:empty)').length > 0;
  })) && !(await f.visible(second, '#ladderView .ladderNotice')), 20000, 'the ladder in the second window');
  await second.bringToFront();
  await h.screenshot(second, TEST, '06-second-window');
  await second.close();
  await page.bringToFront();
  await f.showView(page, 'ladder');
});

// Stores the stake settings with `changes` to the switches, as the stakes
// editor does (every name, button and switch sent).
async function storeSwitches(changes) {
  await page.evaluate(async (wanted) => {
    const doc = new DOMParser().parseFromString(await (await fetch('/getGlobalStakes?Username=demo')).text(), 'text/xml');
    const params = new URLSearchParams({ Username: 'demo' });
    Array.from(doc.getElementsByTagName('stakeSet')).forEach((set, i) => {
      params.set(`Name${i + 1}`, set.getElementsByTagName('name')[0].textContent);
      Array.from(set.getElementsByTagName('button')).forEach((b, j) => params.set(`Name${i + 1}Button${j + 1}`, b.textContent));
    });
    for (const node of Array.from(doc.documentElement.children)) {
      if (!['ErrorCode', 'ErrorText', 'globalStakes'].includes(node.tagName)) params.set(node.tagName, node.textContent);
    }
    for (const [name, value] of Object.entries(wanted)) params.set(name, value);
    await fetch('/setGlobalStakes?' + params.toString().replace(/\+/g, '%20'));
  }, changes);
}

const windowOf = async (k) => (await slotState(k)).rows.map((r) => r.index);

test('the ladder switches: auto-centre, reversed rows, the figures column and the wheel step', async (t) => {
  if (skipUnlessServed(t)) return;
  // Auto-centre (the default): the last traded price moving far stays in view.
  await moveRace([runnerBook(8665860, 6.0)]);
  await h.waitFor(async () => (await slotState(1)).rows.some((r) => r.ltp && r.price === 6.2), 10000,
    'the window on the new price');
  await moveRace([runnerBook(8665860, 3.0)]);
  await h.waitFor(async () => (await slotState(1)).rows.some((r) => r.ltp && r.price === 3.05), 10000,
    'the window back');

  await storeSwitches({ ladderReversed: 'true', ladderAutoCentre: 'false', ladderUnmatchedColumn: 'P', rightTicks: '3' });
  const asked = [];
  const listen = (request) => { if (request.url().includes('/getLadderPrices')) asked.push(request.url()); };
  page.on('request', listen);
  try {
    await openRaceLadders();
    await h.waitFor(async () => ((await slotState(1)) || { rows: [] }).rows.length > 5, 10000, 'ladder 1');
    const rows = (await slotState(1)).rows;
    assert.ok(rows[0].price < rows[rows.length - 1].price, 'reversed: low prices at the top');
    // From here on (the switches read): a poll of the page left behind, or
    // one sent before its switches were read, no longer counts.
    asked.length = 0;
    await h.waitFor(async () => asked.length > 2, 5000, 'polls');
    assert.ok(asked.every((url) => url.includes('LadderHedge=P')), asked[0]);
    await shot('08-reversed');

    // The wheel: one step down shows three rows further down the screen
    // (higher prices, turned: lower ladder indexes); a far price move then
    // leaves the window alone.
    const before = await windowOf(1);
    await page.$eval('.ladder[data-slot="1"] table', (table) => table.dispatchEvent(new WheelEvent('wheel',
      { deltaY: 100, bubbles: true, cancelable: true })));
    // (The window's top row, drawn last when turned, stays put when the
    // row count follows the height.)
    await h.waitFor(async () => (await windowOf(1)).at(-1) === before.at(-1) - 3, 5000, 'a wheel step of three rows');
    const scrolled = (await windowOf(1)).at(-1);
    await moveRace([runnerBook(8665860, 6.0)]);
    await h.waitFor(async () => (await page.$eval('.ladder[data-slot="1"] .figure.ltp .value', (e) => e.textContent)) === '6.20',
      10000, 'the new last traded price');
    await f.heartbeats(page, 1);
    assert.strictEqual((await windowOf(1)).at(-1), scrolled);
  } finally {
    page.off('request', listen);
    await moveRace([runnerBook(8665860, 3.0)]);
    await storeSwitches({ ladderReversed: 'false', ladderAutoCentre: 'true', ladderUnmatchedColumn: 'H', rightTicks: '1' });
    await openRaceLadders();
  }
});

test('hostile runner names show as text; a sport\'s icon loads and every icon the ladders name is served', async (t) => {
  if (skipUnlessServed(t)) return;
  const payload = '<img src=x onerror="window.__pwned=1">';
  const ex = (price) => ({ availableToBack: [{ price, size: 10 }], availableToLay: [{ price: price + 0.02, size: 10 }],
    tradedVolume: [] });
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.300000002', startIn: 3600,
    catalogue: { marketName: 'Odds', description: { marketType: 'MATCH_ODDS' }, eventType: { id: '1', name: 'Soccer' },
      event: { id: '29000003', name: 'Evil v Town', countryCode: 'GB', timezone: 'Europe/London' },
      runners: [{ selectionId: 72001, runnerName: payload, sortPriority: 1 },
        { selectionId: 72002, runnerName: 'Pay ]]> day', sortPriority: 2 }] },
    book: { runners: [{ selectionId: 72001, ex: ex(2.0) }, { selectionId: 72002, ex: ex(3.0) }] },
  }] });
  await page.goto(`${origin}/?Exchange=1&Market=300000002&Event=29000003`, { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await runnerList()).length === 2, 20000, 'the two runners');
  const names = (await runnerList()).map((r) => r.name);
  assert.ok(names.includes(payload) && names.includes('Pay ]]> day'), JSON.stringify(names));
  await chooseSlot('72001-0', 1);
  await chooseSlot('72002-0', 2);
  await h.waitFor(async () => ((await slotState(2)) || { name: '' }).name.includes(']]>'), 20000, 'the ladders');
  assert.strictEqual((await slotState(1)).name, payload);
  await h.waitFor(async () => page.$eval('.ladder[data-slot="1"] .silk', (i) => i.complete && i.naturalWidth > 0
    && !i.hidden && i.getAttribute('src') === 'graphics/sportsicons/1.png'), 10000, 'the soccer icon');
  assert.deepStrictEqual(await page.$$eval('#ladderView img', (all) => all.filter((i) => !i.classList.contains('silk')).length), 0);
  await f.heartbeats(page, 1);
  assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
  await shot('07-hostile');
  const types = [0, 1, 2, 3, 4, 5, 6, 8, 10, 14, 15, 1477, 3503, 4339, 6231, 6422, 6423, 7511, 7522, 7523, 7524,
    61420, 451485, 468328, 998917, 998919, 998920, 2378961, 5412697, 26420387];
  const served = await page.evaluate(async (list) => Promise.all(['graphics/blanksilk.png',
    ...list.map((type) => `graphics/sportsicons/${type}.png`)].map(async (path) => {
    const reply = await fetch(path);
    return `${path} ${reply.status} ${reply.headers.get('content-type')}`;
  })), types);
  for (const line of served) assert.match(line, / 200 image\/png/);
});

// What names the cause when the ladder screen does not show a close: what
// it shows, its last ladder replies, the exchange's last book reads of the
// market (did the server go on reading it?) and the server's trace of it
// and of the loops that read books.
async function closeNotShown(marketId, replies, error) {
  const shown = await page.evaluate(() => ({
    state: document.querySelector('#ladderView .ladderStatus .state .value').textContent,
    notice: document.querySelector('#ladderView .ladderNotice').textContent,
    closedBox: !document.getElementById('closedBox').hidden,
  })).catch((why) => String(why));
  const records = await f.control(server, 'GET', 'records').catch(() => ({ requests: [], operations: {} }));
  const { requests } = records;
  const last = requests.length ? requests[requests.length - 1].arrival : 0;
  const reads = requests.filter((r) => r.path.includes('listMarketBook') && r.body.includes(marketId));
  // The counts tell reads still in flight (a slow exchange: the client gives a read up after seconds).
  const books = { count: reads.length, secondsBeforeLastRequest: reads.slice(-5).map((r) => (last - r.arrival).toFixed(1)),
    counts: (records.operations || {}).listMarketBook };
  const number = marketId.split('.')[1];
  // A run of one message (a loop looking the market up every pass) is one line.
  const trace = [];
  for (const line of server.traceText().split('\n')) {
    if (!line.includes(number) && !/APICheck|startCheckBackground|Removing market/.test(line)) continue;
    const message = line.replace(/^\S+ \[\d+\] /, '');
    const previous = trace[trace.length - 1];
    if (previous && previous.message === message) {
      previous.count += 1;
      previous.last = line.split(' ')[0];
    } else {
      trace.push({ message, count: 1, first: line.split(' ')[0], last: line.split(' ')[0] });
    }
  }
  const traced = trace.slice(-25).map((e) => `${e.first}${e.count > 1 ? `..${e.last} x${e.count}` : ''} ${e.message}`);
  return new Error(`${error.message}: ${JSON.stringify(shown)}; last ladder replies ${JSON.stringify(replies)}; `
    + `listMarketBook of the market ${JSON.stringify(books)}; trace:\n${traced.join('\n')}`);
}

// The last few ladder replies: when, their status and what they said of the market.
function ladderReplies() {
  const replies = [];
  const listen = async (response) => {
    if (!response.url().includes('/getLadderPrices')) return;
    const text = await response.text().catch(() => '');
    const tag = (name) => (text.match(new RegExp(`<${name}>([^<]*)</${name}>`)) || [])[1];
    replies.push({ at: new Date().toISOString().slice(11, 23), status: response.status(), error: tag('ErrorCode'),
      marketState: tag('marketState'), goAway: tag('goAway') });
    if (replies.length > 8) replies.shift();
  };
  page.on('response', listen);
  return { replies, stop: () => page.off('response', listen) };
}

test('a market that closes stops the ladder poll', async (t) => {
  if (skipUnlessServed(t)) return;
  const watch = ladderReplies();
  try {
    await f.control(server, 'POST', 'settle', { marketId: '1.300000002', winners: [72001] });
    await h.waitFor(async () => (await page.$eval('#ladderView .ladderStatus .state .value', (e) => e.textContent))
      .toLowerCase() === 'closed', 30000, 'the closed state');
  } catch (error) {
    throw await closeNotShown('1.300000002', watch.replies, error);
  } finally {
    watch.stop();
  }
  const polls = () => seen.filter((r) => r.url.includes('/getLadderPrices')).length;
  const before = polls();
  await f.heartbeats(page, 2);
  assert.ok(polls() <= before + 1, `${polls() - before} polls after the close`);
  await shot('09-closed');
});

test('every request went to the server itself and none was refused', (t) => {
  if (skipUnlessServed(t)) return;
  f.assertCleanRequests(seen, origin);
});
