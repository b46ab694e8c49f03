// The ladder screen against clicks that come faster than the
// server answers and against replies the server should never send: two
// runner names clicked at once, a double click on a price, own money
// pressed and released on the same row, off the ladder or on another
// ladder, a poll reply holding impossible values, slot changes made
// while an earlier one is still on its way or when another market opens,
// and a poll reply read after a slot change it was built before.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladders_fast_clicks';
const RACE = '125875153';
let server;
let browser;
let page;
let origin;
const asked = [];       // paths of every request the page sent
const errors = [];      // uncaught page errors

const count = (path) => asked.filter((p) => p === path).length;

const runnerList = () => page.$$eval('#ladderView .ladderRunners tbody tr', (all) => all.map((r) => ({
  id: r.dataset.runner, slot: r.dataset.slot })));

const ladderName = (k) => page.evaluate((slot) => {
  const ladder = document.querySelector(`.ladder[data-slot="${slot}"]`);
  return ladder ? ladder.querySelector('.ladderName').textContent : null;
}, k);

const cellAt = (k, price, column) => `.ladder[data-slot="${k}"] tbody tr[data-price="${price}"] td.${column}`;

async function centreOf(selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function pressAndRelease(from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

// Waits until the page sends nothing new for `ms`, then returns the new paths.
// (Only the requests a click on the ladder screen sends count: polls of
// the page's other parts go on.)
const CLICKS = ['/addLadder', '/dropLadder', '/betRunner', '/cancelPriceBets', '/movePriceBets', '/placeStopLoss',
  '/hedgeBetRunner', '/cancelAllBets'];
async function settle(start, ms = 1200) {
  const clicks = () => asked.slice(start).filter((p) => CLICKS.includes(p));
  let last = clicks().length;
  for (;;) {
    await h.sleep(ms);
    if (clicks().length === last) return clicks();
    last = clicks().length;
  }
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1700, height: 1000 }));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => asked.push(new URL(request.url()).pathname));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await runnerList()).length >= 6, 20000, 'the runner list');
});

after(() => h.stopAll(browser, server));

test('names clicked faster than the server answers: each runner its own ladder, a double click asks once', async () => {
  const runners = await runnerList();
  assert.ok(runners.every((r) => r.slot === ''), JSON.stringify(runners));
  const start = asked.length;
  // Two names, the first one twice, all before any reply is in.
  await page.$$eval('#ladderView .ladderRunners .runnerName', (names) => {
    names[0].click();
    names[0].click();
    names[1].click();
  });
  await h.waitFor(async () => ((await runnerList()).slice(0, 2).map((r) => r.slot).join(',')) === '1,2', 10000,
    'runners 1 and 2 on ladders 1 and 2');
  assert.deepStrictEqual(await settle(start), ['/addLadder', '/addLadder']);
  await h.waitFor(async () => (await ladderName(1)) !== '' && (await ladderName(2)) !== '', 10000, 'both ladders');
  assert.notStrictEqual(await ladderName(1), await ladderName(2));
  assert.deepStrictEqual((await runnerList()).map((r) => r.slot).slice(0, 3), ['1', '2', '']);
  await h.screenshot(page, TEST, '01-two-names');
});

test('own money: a double click is two bets; same row cancels once; off the ladder or onto another does nothing', async () => {
  await h.waitFor(async () => (await page.$$(`.ladder[data-slot="1"] tbody tr[data-price="1.5"]`)).length === 1
    || (await page.$$(`.ladder[data-slot="1"] tbody tr:not([hidden])`)).length > 5, 10000, 'ladder 1 rows');
  // A lay far below the book waits: the lowest price shown.
  const price = await page.$$eval('.ladder[data-slot="1"] tbody tr:not([hidden])', (rows) =>
    Math.min(...rows.map((r) => Number(r.dataset.price))));
  let start = asked.length;
  await page.click(cellAt(1, price, 'layMoney'), { count: 2 });
  assert.deepStrictEqual((await settle(start)).filter((p) => p === '/betRunner'), ['/betRunner', '/betRunner']);
  await h.waitFor(async () => page.$eval(cellAt(1, price, 'layOwn'), (td) => td.classList.contains('own')), 10000,
    'the waiting lays');

  // Off the ladder (the runner list) and onto ladder 2: nothing sent.
  for (const target of ['#ladderView .ladderRunners tbody tr', '.ladder[data-slot="2"] tbody tr:not([hidden]) td.layOwn']) {
    start = asked.length;
    await pressAndRelease(await centreOf(cellAt(1, price, 'layOwn')), await centreOf(target));
    assert.deepStrictEqual(await settle(start, 800), [], target);
  }
  assert.ok(await page.$eval(cellAt(1, price, 'layOwn'), (td) => td.classList.contains('own')));

  // Pressed on the money, released on the same row's lay cell: one cancel, no bet.
  start = asked.length;
  await pressAndRelease(await centreOf(cellAt(1, price, 'layOwn')), await centreOf(cellAt(1, price, 'layMoney')));
  const sent = await settle(start);
  assert.strictEqual(sent.filter((p) => p === '/cancelPriceBets').length, 1, sent.join(' '));
  assert.strictEqual(sent.filter((p) => p === '/betRunner' || p === '/movePriceBets').length, 0, sent.join(' '));
  await h.waitFor(async () => page.$eval(cellAt(1, price, 'layOwn'), (td) => !td.classList.contains('own')), 10000,
    'the lays cancelled');
  assert.deepStrictEqual(errors, []);
});

test('a poll reply with impossible values is survived: the ladder keeps its runner and rows', async () => {
  const runner = (await runnerList())[0].id;
  const rowsShown = () => page.$$eval('.ladder[data-slot="1"] tbody tr:not([hidden])',
    (all) => all.map((r) => r.dataset.index).join(','));
  const name = await ladderName(1);
  const shown = await rowsShown();
  const row = (index, extra) => `<row><rowIndex>${index}</rowIndex>${extra}</row>`;
  const body = '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><runners><runner><runnerId>' + runner
    + '</runnerId><ltp>NaN</ltp><backPrice>1e308</backPrice><layPrice>-4</layPrice></runner></runners><ladders>'
    + '<ladder><ladderIndex>1</ladderIndex><runnerId>' + runner + '</runnerId><topRowIndex>NaN</topRowIndex>'
    + '<backPercent>1e308%</backPercent><totalMatched>-1e308</totalMatched><rows>' + row('1e9', '<backMoney>1</backMoney>')
    + row('-1', '') + row('NaN', '') + row('', '') + row('100', '<totalGraph>1e308</totalGraph>')
    + '<row/></rows><betsUnmatched><bet/></betsUnmatched></ladder>'
    + '<ladder><ladderIndex>99</ladderIndex><runnerId>x</runnerId></ladder><ladder/></ladders>'
    + '<marketState></marketState><hour>NaN</hour></OVR>';
  let answered = 0;
  const answer = (request) => {
    if (request.url().includes('/getLadderPrices?') && answered < 2) {
      answered += 1;
      request.respond({ status: 200, contentType: 'text/xml', body });
    } else {
      request.continue();
    }
  };
  page.on('request', answer);
  await page.setRequestInterception(true);
  try {
    await h.waitFor(async () => answered === 2, 10000, 'the scripted replies');
  } finally {
    page.off('request', answer);
    await page.setRequestInterception(false);
  }
  await h.waitFor(async () => (await rowsShown()) === shown && (await ladderName(1)) === name, 10000,
    'ladder 1 with its runner and rows as they were').catch(async (error) => {
    await h.screenshot(page, TEST, 'failed-impossible-reply');
    throw new Error(error.message + ' ' + shown + ' ' + (await rowsShown()) + ' ' + JSON.stringify(await page.$$eval(
      '.ladder[data-slot="1"] tbody tr:not([hidden])', (all) => all.map((r) => r.dataset.index + ':' + r.textContent))));
  });
  assert.strictEqual(await page.$$eval('.ladder', (all) => all.length), 2);
  assert.deepStrictEqual(errors, []);
  await h.screenshot(page, TEST, '02-after-impossible-reply');
});

test('a double click on a ladder\'s Green up sends one request and leaves the runner level', async () => {
  const runner = (await runnerList())[0].id;
  const selection = Number(runner.split('-')[0]);
  // The pointer off the ladders: a ladder does not recentre under it.
  await page.mouse.move(1, 1);
  // A level book at 3.0 / 3.05 traded at 3.05: a back at 3.0 matches, the hedge at once.
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE, book: { runners: [{
    selectionId: selection, lastPriceTraded: 3.05, ex: {
      availableToBack: [{ price: 3.0, size: 500 }, { price: 2.98, size: 500 }],
      availableToLay: [{ price: 3.05, size: 500 }, { price: 3.1, size: 500 }],
      tradedVolume: [{ price: 3.05, size: 1000 }] } }] } }] });
  await h.waitFor(async () => (await page.$$(cellAt(1, 3, 'backMoney'))).length === 1, 10000, 'the price 3.00');
  await page.click(cellAt(1, 3, 'backMoney'));
  const bets = () => page.evaluate(async (market) => {
    const doc = new DOMParser().parseFromString(await (await fetch(`/getBets?Exchange=1&Market=${market}`)).text(),
      'text/xml');
    const side = (name) => Array.from((doc.getElementsByTagName(name)[0] || { children: [] }).children)
      .filter((b) => b.tagName === 'bet').map((b) => b.getElementsByTagName('backOrLay')[0].textContent);
    return { matched: side('matched'), unmatched: side('unmatched') };
  }, RACE);
  await h.waitFor(async () => (await bets()).matched.includes('back'), 15000, 'the matched back');
  const start = asked.length;
  await page.click('.ladder[data-slot="1"] .greenUp', { count: 2 });
  assert.deepStrictEqual(await settle(start, 1500), ['/hedgeBetRunner']);
  await h.waitFor(async () => (await bets()).matched.filter((s) => s === 'lay').length === 1, 15000, 'the hedge');
  await f.heartbeats(page, 2);
  const now = await bets();
  assert.deepStrictEqual([now.matched.filter((s) => s === 'lay').length, now.unmatched.length], [1, 0],
    JSON.stringify(now));
  await h.screenshot(page, TEST, '03-green-up-double-click');
});

test('a slot change made while a drop is on its way waits for it: the drop never takes off the new runner', async () => {
  const select = (runner, slot) => page.select(`#ladderView .ladderRunners tr[data-runner="${runner}"] select`,
    String(slot));
  const runners = await runnerList();
  const [third, fourth] = [runners[2].id, runners[3].id];
  await select(third, 3);
  await h.waitFor(async () => (await runnerList())[2].slot === '3', 10000, 'runner 3 on ladder 3');
  // Every "/dropLadder" is held back a while: the server empties whatever
  // stands on the slot, so an "/addLadder" overtaking it would be undone.
  const hold = (request) => {
    if (request.isInterceptResolutionHandled()) return;
    if (new URL(request.url()).pathname === '/dropLadder') setTimeout(() => request.continue(), 1500);
    else request.continue();
  };
  page.on('request', hold);
  await page.setRequestInterception(true);
  try {
    const start = asked.length;
    await select(third, 4);       // off ladder 3, then onto ladder 4
    await select(fourth, 3);      // at once: onto ladder 3
    await h.waitFor(async () => (await runnerList()).slice(2, 4).map((r) => r.slot).join(',') === '4,3', 10000,
      'runner 3 on ladder 4, runner 4 on ladder 3');
    assert.deepStrictEqual(await settle(start), ['/dropLadder', '/addLadder', '/addLadder']);
  } finally {
    page.off('request', hold);
    await page.setRequestInterception(false);
  }
  // The server agrees: a full poll still shows both, each on its ladder.
  await f.polls(page, '/getLadderPrices', 2);
  assert.deepStrictEqual((await runnerList()).map((r) => r.slot).slice(0, 4), ['1', '2', '4', '3']);
  const names = await page.$$eval('#ladderView .ladderRunners tbody tr .runnerName', (all) => all.map((n) => n.textContent));
  assert.ok((await ladderName(4)).includes(names[2]), await ladderName(4));
  assert.ok((await ladderName(3)).includes(names[3]), await ladderName(3));
  assert.deepStrictEqual(errors, []);
});

test('a poll reply built before a slot change but read after it does not bring the old slot back', async () => {
  const select = (runner, slot) => page.select(`#ladderView .ladderRunners tr[data-runner="${runner}"] select`,
    String(slot));
  const fifth = (await runnerList())[4].id;
  // The full poll that follows putting runner 5 on ladder 5 is built by the
  // server at once but reaches the page only after the runner has moved on
  // to ladder 6 (replies on two connections may come in either order).
  const cookie = (await page.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
  let held = null;
  const hold = async (request) => {
    if (request.isInterceptResolutionHandled()) return;
    const url = new URL(request.url());
    if (!held && url.pathname === '/getLadderPrices' && url.searchParams.get('Delta') === 'false') {
      held = { request, body: null };
      const reply = await fetch(request.url(), { headers: { cookie } });
      held.body = await reply.text();
    } else {
      request.continue();
    }
  };
  page.on('request', hold);
  await page.setRequestInterception(true);
  try {
    await select(fifth, 5);
    await h.waitFor(async () => held && held.body !== null, 10000, 'a full poll built');
    await h.waitFor(async () => (await runnerList())[4].slot === '5', 10000, 'runner 5 on ladder 5');
    assert.ok(held.body.includes('<ladderIndex>5</ladderIndex>'), held.body);
    await select(fifth, 6);
    await h.waitFor(async () => (await runnerList())[4].slot === '6' && (await ladderName(5)) === null, 10000,
      'runner 5 moved to ladder 6');
    await held.request.respond({ status: 200, contentType: 'text/xml', body: held.body });
  } finally {
    page.off('request', hold);
    await page.setRequestInterception(false);
  }
  await f.heartbeats(page, 2);
  assert.strictEqual(await ladderName(5), null, 'ladder 5 is back');
  assert.strictEqual((await runnerList())[4].slot, '6');
  assert.deepStrictEqual(errors, []);
  await h.screenshot(page, TEST, '04-late-poll-reply');
});

test('slot changes still waiting when another market opens are not made on that market', async () => {
  const MATCH = { exchange: '1', market: '200000001', event: '29000001' };
  const race = await runnerList();
  const sent = [];
  let release = null;
  const hold = (request) => {
    if (request.isInterceptResolutionHandled()) return;
    const url = new URL(request.url());
    if (['/addLadder', '/dropLadder'].includes(url.pathname)) {
      sent.push(url.pathname + ' ' + url.searchParams.get('Market'));
    }
    if (url.pathname === '/dropLadder' && !release) release = () => request.continue();
    else request.continue();
  };
  page.on('request', hold);
  await page.setRequestInterception(true);
  try {
    // Ladder 1's drop is held; ladder 2's drop and runner 6 onto ladder 5 wait behind it.
    await page.click('.ladder[data-slot="1"] .dropLadder');
    await h.waitFor(async () => release !== null, 10000, 'the held drop');
    await page.click('.ladder[data-slot="2"] .dropLadder');
    await page.select(`#ladderView .ladderRunners tr[data-runner="${race[5].id}"] select`, '5');
    // Another market opens as a menu click opens it, and another window
    // puts one of its runners on its ladder 2.
    await page.evaluate(async (m) => {
      const { openMarket } = await import('./js/market.js');
      openMarket(m);
    }, MATCH);
    await h.waitFor(async () => (await runnerList()).some((r) => r.id === '58805-0'), 20000, 'the match\'s runners');
    await page.evaluate(async (m) => fetch(`/addLadder?Exchange=1&Market=${m}&Runner=58805-0&Ladder=2`), MATCH.market);
    await h.waitFor(async () => ((await runnerList()).find((r) => r.id === '58805-0') || {}).slot === '2', 10000,
      'the other window\'s runner on ladder 2');
    release();
    await f.heartbeats(page, 2);
  } finally {
    page.off('request', hold);
    await page.setRequestInterception(false);
  }
  assert.deepStrictEqual(sent, ['/dropLadder ' + RACE, '/addLadder ' + MATCH.market]);
  assert.strictEqual(((await runnerList()).find((r) => r.id === '58805-0') || {}).slot, '2');
  assert.ok(await page.$eval('#ladderView .ladderNotice', (n) => n.hidden), await page.$eval('#ladderView .ladderNotice',
    (n) => n.textContent));
  assert.deepStrictEqual(errors, []);
  await h.screenshot(page, TEST, '05-other-market');
});
