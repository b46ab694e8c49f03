// The stake sets editor and the filters when their reads and saves cross:
// an editor opened before the stored sets were read (or after that read
// failed) reads them before it shows a form, so a save never stores sets
// it never showed; a read answered after a later one (a reply computed
// before a save) does not bring the old sets back; a filters save that
// ends while the panel is read again still reads the menu again.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_stakes_reads_and_saves';
let server;
let browser;
let origin;
let page;
let seen;
const errors = [];
// path -> what to do with its next requests: 'abort', 'hold' (kept in
// `held` until the test answers it) or nothing (passed on).
const rules = new Map();
const held = new Map();   // path -> [request]

async function shot(name) { await h.screenshot(page, TEST, name); }

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 1000 }));
  seen = f.track(page);
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    const rule = rules.get(path);
    if (rule === 'abort') return request.abort();
    if (rule === 'hold') {
      if (!held.has(path)) held.set(path, []);
      held.get(path).push(request);
      return undefined;
    }
    return request.continue();
  });
  await page.goto(origin + '/', { waitUntil: 'load' });
});

after(() => h.stopAll(browser, server));

// The stored stake sets, read by the test itself.
async function storedSets() {
  const text = await page.evaluate(async () => (await fetch('/getGlobalStakes?Username=x', { cache: 'no-store' })).text());
  return { text, names: Array.from(text.matchAll(/<name>([^<]*)<\/name>/g), (m) => m[1]) };
}

async function editorNames() {
  return page.$$eval('#stakeSetsTable tr[data-set] .setName', (all) => all.map((i) => i.value));
}

async function openEditor() {
  if (await page.$eval('#stakesEditor', (e) => e.hidden)) await page.click('#stakesButton');
}

async function closeEditor() {
  if (!(await page.$eval('#stakesEditor', (e) => e.hidden))) await page.click('#stakesButton');
}

test('an editor opened before the sets were read reads them first; a failed read leaves nothing to save', async () => {
  // Every read of the sets fails from the login on.
  rules.set('/getGlobalStakes', 'abort');
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await h.waitFor(async () => seen.some((e) => e.url.includes('/getGlobalStakes') && e.status === 0), 10000,
    'the failed read');
  await openEditor();
  await f.heartbeats(page, 1);
  assert.strictEqual(await page.$('#stakesSave'), null, 'a form to save although nothing was read');
  await shot('01-unread');

  // The read works again: the editor, opened again, shows the stored sets.
  rules.delete('/getGlobalStakes');
  await closeEditor();
  await openEditor();
  await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
  const stored = await storedSets();
  assert.deepStrictEqual(await editorNames(), stored.names);
  assert.strictEqual(stored.names[0], 'STAKESET-STAKE');

  // A save stores the sets shown, the one changed with them.
  await page.$eval('#stakeSetsTable tr[data-set="1"] .setName', (e) => { e.value = 'Second'; });
  await page.click('#stakesSave');
  await h.waitFor(async () => /Saved/.test(await page.$eval('#stakesMessage', (e) => e.textContent)), 10000,
    'the save');
  const after = await storedSets();
  assert.deepStrictEqual(after.names, ['STAKESET-STAKE', 'Second', 'STAKESET-TICK', 'STAKESET-HEDGEDTICK',
    'STAKESET-PERCENTBANK']);
  await closeEditor();
});

test('a read answered after a save does not bring the sets before it back', async () => {
  const stale = (await storedSets()).text;
  // The page's first read after a reload is held; the editor reads again.
  rules.set('/getGlobalStakes', 'hold');
  held.delete('/getGlobalStakes');
  await page.reload({ waitUntil: 'load' });
  await h.waitFor(async () => (held.get('/getGlobalStakes') || []).length === 1, 10000, 'the held read');
  rules.delete('/getGlobalStakes');
  await openEditor();
  await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
  assert.strictEqual((await editorNames())[1], 'Second');

  await page.$eval('#stakeSetsTable tr[data-set="1"] .setName', (e) => { e.value = 'Fresh'; });
  await page.click('#stakesSave');
  await h.waitFor(async () => /Saved/.test(await page.$eval('#stakesMessage', (e) => e.textContent)), 10000,
    'the save');
  // The held read now answers with what was stored before the save.
  await held.get('/getGlobalStakes')[0].respond({ status: 200, contentType: 'text/xml', body: stale });
  await f.heartbeats(page, 1);
  await closeEditor();
  await openEditor();
  await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
  assert.strictEqual((await editorNames())[1], 'Fresh');
  assert.strictEqual((await storedSets()).names[1], 'Fresh');
  await shot('02-fresh');
  await closeEditor();
});

test('a filters save that ends while the panel is read again still reads the menu again', async () => {
  await page.click('#filtersButton');
  await page.waitForSelector('#filtersForm:not([hidden]) [data-filter]');
  await page.$eval('#filtersForm [data-filter="includeFRAHorseRacing"]', (e) => { e.checked = false; });
  rules.set('/setFilters', 'hold');
  await page.click('#filtersSave');
  await h.waitFor(async () => (held.get('/setFilters') || []).length === 1, 10000, 'the held save');
  rules.delete('/setFilters');
  // Closed and opened again while the save is under way; the read of the
  // panel is held too, so the save ends first.
  rules.set('/getFilters', 'hold');
  await page.click('#filtersButton');
  await page.click('#filtersButton');
  const menuReads = () => seen.filter((e) => e.url.includes('/getSubMenu') || e.url.includes('/getAllSports')).length;
  const before = menuReads();
  const errorsBefore = errors.length;
  await held.get('/setFilters')[0].continue();
  await f.heartbeats(page, 1);
  rules.delete('/getFilters');
  for (const request of held.get('/getFilters') || []) await request.continue();
  await h.waitFor(async () => menuReads() > before, 10000, 'the menu read again');
  await page.waitForSelector('#filtersForm:not([hidden]) [data-filter]');
  assert.strictEqual(await page.$eval('#filtersForm [data-filter="includeFRAHorseRacing"]', (e) => e.checked), false);
  assert.deepStrictEqual(errors.slice(errorsBefore), []);
  await shot('03-filters');
});

test('with colourStatus on, an inactive market is not coloured as an open one', async () => {
  await page.goto(`${origin}/?Exchange=1&Market=125875153&Event=27869685`, { waitUntil: 'load' });
  await f.gridReady(page);
  await openEditor();
  await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
  await page.$eval('#stakesForm [data-switch="colourStatus"]', (e) => { e.checked = true; });
  await page.click('#stakesSave');
  await h.waitFor(async () => /Saved/.test(await page.$eval('#stakesMessage', (e) => e.textContent)), 10000,
    'the save');
  await closeEditor();
  const state = () => page.$eval('#marketState', (e) => [e.textContent.trim().toLowerCase(), e.dataset.state]);
  await h.waitFor(async () => (await state())[0] === 'open', 10000, 'the open market');
  assert.deepStrictEqual(await state(), ['open', 'open']);
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.125875153', book: { status: 'INACTIVE' } }] });
  await h.waitFor(async () => (await state())[0] === 'inactive', 15000, 'the inactive market');
  assert.deepStrictEqual(await state(), ['inactive', 'closed']);
  await shot('04-inactive');
});

test('with stakeLiability "L" only the bet lists say liability; the waiting tools keep their stake', async () => {
  const headings = () => page.$$eval('#bets table', (tables) => tables.map((table) => [
    table.querySelector('tbody') ? table.querySelector('tbody').id : '',
    Array.from(table.querySelectorAll('th'), (th) => th.textContent).filter((text) => /Stake|Liability/.test(text))]));
  for (const [choice, bets] of [['L', 'Liability'], ['S', 'Stake']]) {
    await openEditor();
    await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
    await page.select('#stakesForm [data-switch="stakeLiability"]', choice);
    await page.click('#stakesSave');
    await h.waitFor(async () => /Saved/.test(await page.$eval('#stakesMessage', (e) => e.textContent)), 10000,
      'the save');
    await closeEditor();
    const found = new Map(await headings());
    assert.deepStrictEqual(found.get('unmatchedBody'), [bets]);
    assert.deepStrictEqual(found.get('matchedBody'), [bets]);
    assert.deepStrictEqual(found.get('toolsWaitingBody'), ['Stake'], JSON.stringify([...found]));
  }
});

test('set names with "+", "%", "&", "<", blanks, other scripts and 20000 characters are stored and read back as typed',
  async () => {
    const names = ['a+b c', '100% & <more>', '  Ünïcødé 名前 ', 'x'.repeat(20000), 'semi;colon=eq?q#h'];
    await openEditor();
    await page.waitForSelector('#stakesEditor:not([hidden]) #stakesSave');
    for (let s = 0; s < names.length; ++s) {
      await page.$eval(`#stakeSetsTable tr[data-set="${s}"] .setName`, (e, v) => { e.value = v; }, names[s]);
    }
    await page.click('#stakesSave');
    await h.waitFor(async () => /Saved/.test(await page.$eval('#stakesMessage', (e) => e.textContent)), 10000,
      'the save');
    const reply = await page.evaluate(async () => {
      const text = await (await fetch('/getGlobalStakes?Username=x', { cache: 'no-store' })).text();
      const doc = new DOMParser().parseFromString(text, 'text/xml');
      return Array.from(doc.getElementsByTagName('name'), (n) => n.textContent);
    });
    assert.deepStrictEqual(reply, names.map((n) => n.trim()));
    await closeEditor();
    await openEditor();
    assert.deepStrictEqual(await editorNames(), names.map((n) => n.trim()));
    await closeEditor();
  });
