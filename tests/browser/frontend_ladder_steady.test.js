// Nothing on a ladder moves under the pointer, in Chromium against ovsrv
// and the test exchange's demo race in training mode, at 1280x800 and
// 1920x1080: the buttons of a ladder's bars keep their boxes when a position
// appears (and each is whole on screen); the rows under a pointer resting on
// a ladder stay while the last traded price walks out of the window's
// middle, and recentre once it leaves; the rows lie inside the ladder's
// frame; a name cut short reads whole in its title.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladder_steady';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const SIZES = [{ width: 1280, height: 800 }, { width: 1920, height: 1080 }];
// Per size: its ladder, runner and best back price.
const RUNNERS = [{ slot: 1, selection: 8665860, back: 3.0 }, { slot: 2, selection: 8565296, back: 4.5 }];
let server;
let browser;
let origin;
let page;
const errors = [];

const ladder = (k) => `.ladder[data-slot="${k}"]`;
const cellAt = (k, price, column) => `${ladder(k)} tbody tr[data-price="${price}"] td.${column}`;
const sizeName = (size) => `${size.width}x${size.height}`;

async function moveBook(selection, back) {
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: { runners: [
    { selectionId: selection, ...f.levelBook(back) }] } }] });
}

// The ladder's last traded price as its header shows it.
const ltpShown = (k) => page.$eval(`${ladder(k)} .figure.ltp .value`, (e) => Number(e.textContent));

// Every button of ladder k's bars: its box, whether it is whole (inside the
// ladder and the window, its text not cut).
function buttons(k) {
  return page.$eval(ladder(k), (root) => {
    const frame = root.getBoundingClientRect();
    return Array.from(root.querySelectorAll('.ladderHead button')).map((b) => {
      const box = b.getBoundingClientRect();
      const round = (v) => Math.round(v * 2) / 2;
      return { name: b.className.split(' ')[0], x: round(box.x), y: round(box.y), width: round(box.width),
        height: round(box.height),
        whole: box.width > 0 && box.left >= frame.left - 0.5 && box.right <= frame.right + 0.5
          && box.right <= window.innerWidth && box.bottom <= window.innerHeight && b.scrollWidth <= b.clientWidth
          && document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) !== null
          && b.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)) };
    });
  });
}

// The same boxes twice running: the layout has settled.
async function settledButtons(k) {
  let last = null;
  await h.waitFor(async () => {
    const now = JSON.stringify(await buttons(k));
    const same = now === last;
    last = now;
    return same;
  }, 10000, 'the tool bar to settle');
  return JSON.parse(last);
}

async function setSize(size) {
  await page.setViewport(size);
  // The rows made for the new window: a click before would find its cell
  // gone ("Node is detached from document").
  await h.waitFor(async () => f.laddersFit(page), 10000, 'the ladders to fit ' + sizeName(size));
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage(SIZES[0]));
  page.on('pageerror', (error) => errors.push(error.message));
  await f.control(server, 'POST', 'options', { drift: false });
  for (const runner of RUNNERS) await moveBook(runner.selection, runner.back);
  await f.logInTraining(page, server, origin);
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
});

after(() => h.stopAll(browser, server));

test('every button of a ladder\'s bars keeps its box when a position appears, and each is whole', async () => {
  for (const [n, size] of SIZES.entries()) {
    const { slot, back } = RUNNERS[n];
    await setSize(size);
    const before = await settledButtons(slot);
    assert.ok(before.length >= 6, JSON.stringify(before));
    // A back at the best back price matches at once: the position and
    // its hedge figure appear.
    await page.click(cellAt(slot, back, 'backMoney'));
    await h.waitFor(async () => page.$eval(ladder(slot), (root) => root.querySelectorAll('.ladderMatched li').length > 0
      && /\d/.test(root.querySelector('.ladderHead .hedge').textContent)
      && /\d/.test(root.querySelector('.figure.position .value').textContent)), 15000, 'the position on ladder ' + slot);
    const after = await settledButtons(slot);
    assert.deepStrictEqual(after, before, sizeName(size));
    assert.deepStrictEqual(after.filter((b) => !b.whole).map((b) => b.name), [], sizeName(size));
    await h.screenshot(page, TEST, `0${n + 1}-position-${sizeName(size)}`);
  }
  assert.deepStrictEqual(errors, []);
});

test('the rows under a resting pointer stay while the price walks; they recentre once it leaves', async () => {
  for (const [n, size] of SIZES.entries()) {
    const { slot, selection, back } = RUNNERS[n];
    await setSize(size);
    await moveBook(selection, back);
    await h.waitFor(async () => (await ltpShown(slot)) === f.ticksAbove(back, 1), 10000, 'the last traded price');
    const rows = await page.$$eval(`${ladder(slot)} tbody tr:not([hidden])`, (all) => all.length);
    // The pointer rests on the back cell of the best back price.
    const box = await (await page.$(cellAt(slot, back, 'backMoney'))).boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(at.x, at.y);
    const under = () => page.evaluate((x, y) => {
      const row = document.elementFromPoint(x, y).closest('tr');
      return row ? Number(row.dataset.price) : null;
    }, at.x, at.y);
    assert.strictEqual(await under(), back);
    // The price walks up past where the window would recentre.
    for (let step = 1; step <= Math.ceil(rows / 2) + 3; ++step) {
      await moveBook(selection, f.ticksAbove(back, step));
      await h.waitFor(async () => (await ltpShown(slot)) === f.ticksAbove(back, step + 1), 10000,
        'the last traded price at step ' + step);
      assert.strictEqual(await under(), back, `${sizeName(size)}, step ${step}`);
    }
    const ltpRowShown = () => page.$$eval(`${ladder(slot)} tbody tr:not([hidden])`, (all) => {
      const at = all.findIndex((r) => r.classList.contains('ltp'));
      return at < 0 ? null : { at, rows: all.length };
    });
    const inMiddle = (shown) => shown !== null && shown.at >= 2 && shown.at <= shown.rows - 3;
    assert.ok(!inMiddle(await ltpRowShown()), JSON.stringify(await ltpRowShown()));
    await h.screenshot(page, TEST, `0${n + 3}-pointer-resting-${sizeName(size)}`);
    // Off the ladder: the last traded price comes back to the middle.
    await page.mouse.move(5, size.height - 5);
    await h.waitFor(async () => inMiddle(await ltpRowShown()), 10000, 'the recentre once the pointer left');
    assert.notStrictEqual(await under(), back);
    await moveBook(selection, back);
  }
  assert.deepStrictEqual(errors, []);
});

test('each ladder\'s rows lie inside its frame; names read whole in their titles', async () => {
  for (const size of SIZES) {
    await setSize(size);
    const ladders = await page.$$eval('.ladder', (all) => all.map((root) => {
      const frame = root.getBoundingClientRect();
      const rows = root.querySelector('.ladderRows').getBoundingClientRect();
      const name = root.querySelector('.ladderName');
      return { slot: root.dataset.slot, inside: rows.left >= frame.left - 0.5 && rows.right <= frame.right + 0.5,
        wider: Math.round(rows.width - root.clientWidth), name: name.textContent, title: name.title };
    }));
    assert.ok(ladders.length >= 2);
    for (const shown of ladders) {
      assert.ok(shown.inside, sizeName(size) + ' ' + JSON.stringify(shown));
      assert.strictEqual(shown.title, shown.name, JSON.stringify(shown));
    }
  }
  const names = await page.$$eval('#ladderView .ladderRunners .runnerName', (all) => all.map((b) => [b.textContent, b.title]));
  assert.ok(names.length >= 6);
  for (const [text, title] of names) assert.strictEqual(title, text);
});

// The boxes of ladder parts a stale-prices badge hides: every button of
// the bars and the message area, where a refusal shows.
const hiddenByBadge = () => page.$eval('#ladderView .ladderSlots', (slots) => {
  const badge = slots.querySelector(':scope > .staleBadge');
  if (!badge || badge.hidden) return null;
  const b = badge.getBoundingClientRect();
  const meets = (r) => r.left < b.right && r.right > b.left && r.top < b.bottom && r.bottom > b.top;
  return Array.from(slots.querySelectorAll('.ladder .ladderHead button, .ladder .ladderMessage'))
    .filter((e) => meets(e.getBoundingClientRect()))
    .map((e) => `${e.closest('.ladder').dataset.slot}:${e.className.split(' ')[0]}`);
});

test('with the exchange away the stale-prices badge hides no button and no message of a ladder', async () => {
  await f.control(server, 'POST', 'faults', { op: 'listMarketBook', kind: 'status', status: 503, times: 100000 });
  try {
    for (const [n, size] of SIZES.entries()) {
      await setSize(size);
      await h.waitFor(async () => (await hiddenByBadge()) !== null, 15000, 'the stale-prices badge');
      assert.deepStrictEqual(await hiddenByBadge(), [], sizeName(size));
      await h.screenshot(page, TEST, `0${n + 5}-stale-${sizeName(size)}`);
    }
  } finally {
    await f.control(server, 'POST', 'faults', { clear: true });
  }
  await h.waitFor(async () => (await hiddenByBadge()) === null, 15000, 'fresh prices');
  assert.deepStrictEqual(errors, []);
});
