// The ladder screen fits the window whenever it shows, in Chromium against
// ovsrv and the test exchange: ladders opened at 1280x800, the grid shown,
// the window grown to 1920x1080 and the ladders shown again fill it (and the
// other way round stay inside it); a 24-runner list at 1280x800 ends inside
// the window and scrolls itself.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladder_fit';
const MARKET = { id: '400000024', event: '29000024' };
const FIRST = 91001;   // the first runner's selection
const SMALL = { width: 1280, height: 800 };
const LARGE = { width: 1920, height: 1080 };
const ROW_PX = 19;     // one ladder row
let server;
let browser;
let origin;
let page;
let ladderReplies = 0;
const errors = [];

const { PRICES } = f;

function book(selectionId, at) {
  const side = (from, step) => Array.from({ length: 5 }, (_, n) => ({ price: PRICES[from + step * n], size: 30 + n }));
  return { selectionId, lastPriceTraded: PRICES[at + 1], ex: { availableToBack: side(at, -1),
    availableToLay: side(at + 1, 1), tradedVolume: [] } };
}

// Ladder 1: its rows and how far its bottom is from the window's.
const fit = () => page.$eval('.ladder[data-slot="1"]', (root) => ({
  rows: root.querySelectorAll('tbody tr').length,
  room: Math.round(window.innerHeight - root.getBoundingClientRect().bottom) }));

// Fits: inside the window with less than two rows' room left under it.
const fits = (shown) => shown.room >= 0 && shown.room < 2 * ROW_PX;

before(async () => {
  ({ server, origin, browser, page } = await f.openPage(SMALL));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('response', (response) => {
    if (new URL(response.url()).pathname === '/getLadderPrices') ladderReplies += 1;
  });
  await f.control(server, 'POST', 'options', { drift: false });
  const runners = f.numberedRunners(24, FIRST);
  await f.control(server, 'POST', 'markets', { load: [f.hourAhead('1.' + MARKET.id, 'Twenty-four', 'WIN',
    { id: MARKET.event, name: 'Twenty-four runners' }, runners, runners.map((r, i) => book(r.selectionId, 60 + 4 * i)))] });
  await f.logInAndOpen(page, server, origin, `/?Exchange=1&Market=${MARKET.id}&Event=${MARKET.event}`);
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await page.$$('#ladderView .ladderRunners tbody tr')).length === 24, 30000,
    'the 24 runners');
  await page.select(`#ladderView .ladderRunners tr[data-runner="${FIRST}-0"] select`, '1');
  await h.waitFor(async () => (await page.$$('.ladder[data-slot="1"] tbody tr[data-price]')).length > 5, 20000,
    'ladder 1');
  await h.waitFor(async () => (await fit()).room >= 0, 10000, 'ladder 1 inside the window');
});

after(() => h.stopAll(browser, server));

test('ladders fit a window that changed size while the grid showed, both ways', async () => {
  for (const [size, name] of [[LARGE, 'grown'], [SMALL, 'shrunk']]) {
    const before = await fit();
    await f.showView(page, 'grid');
    await page.setViewport(size);
    await f.showView(page, 'ladder');
    await h.waitFor(async () => fits(await fit()), 10000,
      `the ladder to fit ${size.width}x${size.height} (${JSON.stringify(await fit())})`);
    const after = await fit();
    assert.ok(name === 'grown' ? after.rows > before.rows : after.rows < before.rows, JSON.stringify({ before, after }));
    await h.screenshot(page, TEST, `0${name === 'grown' ? 1 : 2}-${name}-${size.width}x${size.height}`);
  }
  assert.deepStrictEqual(errors, []);
});

test('the 24-runner list at 1280x800 ends inside the window and scrolls itself', async () => {
  await page.setViewport(SMALL);
  await h.waitFor(async () => fits(await fit()), 10000, 'the ladder to fit 1280x800');
  const list = await page.$eval('#ladderView .ladderSide', (side) => ({
    bottom: side.getBoundingClientRect().bottom, height: window.innerHeight,
    scrolls: side.scrollHeight > side.clientHeight }));
  assert.ok(list.bottom <= list.height && list.scrolls, JSON.stringify(list));
  // A wheel over the list scrolls the list, not the page.
  const box = await (await page.$('#ladderView .ladderSide')).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel({ deltaY: 200 });
  await h.waitFor(async () => page.$eval('#ladderView .ladderSide', (side) => side.scrollTop > 0), 5000,
    'the list to scroll');
  assert.strictEqual(await page.evaluate(() => window.scrollY), 0);
  await h.screenshot(page, TEST, '03-runner-list-1280x800');
});

test('a resize makes ladder 1\'s rows once: a moment later the cells under the pointer are still the same', async () => {
  await page.evaluate(() => {
    window.rowBuilds = 0;
    const body = document.querySelector('.ladder[data-slot="1"] tbody');
    new MutationObserver((changes) => {
      if (changes.some((change) => change.removedNodes.length > 1)) window.rowBuilds += 1;
    }).observe(body, { childList: true });
  });
  for (const size of [LARGE, SMALL]) {
    await page.evaluate(() => { window.rowBuilds = 0; });
    await page.setViewport(size);
    await h.waitFor(async () => fits(await fit()), 10000, `the ladder to fit ${size.width}x${size.height}`);
    // Each reply measures the ladder again.
    const until = ladderReplies + 4;
    await h.waitFor(async () => ladderReplies >= until, 20000, 'four more ladder replies');
    assert.strictEqual(await page.evaluate(() => window.rowBuilds), 1, `${size.width}x${size.height}`);
    assert.ok(fits(await fit()), JSON.stringify(await fit()));
  }
  assert.deepStrictEqual(errors, []);
});
