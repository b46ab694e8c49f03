// The market screen as a one-click trader uses it, in Chromium at 1280x800
// against ovsrv and the test exchange's demo race in training mode: nothing
// moves under the pointer when a message or notice shows, the slip reads a
// typed price as typed (a decimal comma is a point, an off-ladder price is
// refused), and the slip opens beside the click.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_trader';
const RACE = '125875153';
const ML = 8665860;   // Morning Lark
let server;
let browser;
let origin;
let page;
let seen;
const consoleErrors = [];

async function shot(name) { await h.screenshot(page, TEST, name); }

// fake(pattern, reply): replies the page gets instead of the server's (f.fakeReplies).
let fake;

async function openRace() {
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await f.gridReady(page);
}

// The top of every visible row of ladder 1 and of every grid price cell, by price or runner.
function layout() {
  return page.evaluate(() => {
    const tops = {};
    for (const row of document.querySelectorAll('.ladder[data-slot="1"] tbody tr')) {
      if (!row.hidden) tops['ladder ' + row.dataset.price] = Math.round(row.getBoundingClientRect().top);
    }
    for (const cell of document.querySelectorAll('#gridBody td.price')) {
      const key = 'grid ' + cell.parentElement.dataset.runner + ' ' + cell.dataset.side + cell.dataset.level;
      tops[key] = Math.round(cell.getBoundingClientRect().top);
    }
    for (const id of ['header', 'menu', 'stakeBar', 'screenSwitch', 'marketTitle']) {
      const e = document.getElementById(id);
      if (e && !e.hidden) tops[id] = [Math.round(e.getBoundingClientRect().top), Math.round(e.getBoundingClientRect().bottom)];
    }
    return tops;
  });
}

// The layout once it has held still for a second (the screen fills in as its first replies come).
async function settledLayout() {
  let last = await layout();
  for (let tries = 0; tries < 30; ++tries) {
    await h.sleep(1000);
    const now = await layout();
    if (JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
  return last;
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  page.on('pageerror', (error) => console.log('page error:', error.message));
  seen = f.track(page);
  fake = await f.fakeReplies(page);
  page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
  await f.control(server, 'POST', 'options', { drift: false });
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE,
    book: { runners: [{ selectionId: ML, ...f.levelBook(5.5) }] } }] });
});

test('the login form hides the security code until two-step is ticked, with the box beside its label', async () => {
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('#loginScreen:not([hidden])');
  await f.heartbeats(page, 2);   // the stored two-step choice read at the start
  const shown = () => page.$eval('#codeRow', (e) => getComputedStyle(e).display !== 'none' && e.offsetHeight > 0);
  assert.ok(!(await shown()), 'the security code shows without two-step');
  const [box, label] = await page.evaluate(() => [document.getElementById('twoStepSwitch'),
    document.querySelector('#twoStepSwitch + span')].map((e) => e.getBoundingClientRect().toJSON()));
  assert.ok(Math.abs((box.top + box.bottom) / 2 - (label.top + label.bottom) / 2) < 6 && label.left > box.right
    && label.left - box.right < 20, `the box at ${JSON.stringify(box)}, its label at ${JSON.stringify(label)}`);
  await page.click('#twoStepSwitch');
  assert.ok(await shown(), 'the security code with two-step');
  await page.click('#twoStepSwitch');
  assert.ok(!(await shown()));
  await shot('00-login');
  await f.logInTraining(page, server, origin);
});

after(() => h.stopAll(browser, server));

test('a refused one-click and the page notice it raises move no ladder row, grid cell or bar', async () => {
  await openRace();
  await f.showView(page, 'ladder');
  await page.waitForSelector(`#ladderView .ladderRunners tr[data-runner="${ML}-0"] select`);
  await page.select(`#ladderView .ladderRunners tr[data-runner="${ML}-0"] select`, '1');
  await h.waitFor(async () => (await page.$$('.ladder[data-slot="1"] tbody tr[data-price="5.5"]')).length === 1,
    20000, 'ladder 1 with its rows');
  const before = await settledLayout();
  const unfake = fake(/\/betRunner\?/, () => ({ status: 400, body: '' }));
  try {
    await page.click('.ladder[data-slot="1"] tbody tr[data-price="5.5"] td.layMoney');
    await h.waitFor(async () => f.visible(page, '.ladder[data-slot="1"] .ladderMessage'), 10000,
      'the refusal on the ladder');
    await h.waitFor(async () => f.visible(page, '#notice'), 10000, 'the page notice');
  } finally {
    unfake();
  }
  await shot('01-refused-one-click');
  assert.deepStrictEqual(await layout(), before);
  // "Choose a stake first." and a notice of another window's poll keep them too.
  await page.evaluate(() => document.getElementById('windowNotice').hidden = false);
  assert.deepStrictEqual(await layout(), before);
  await page.evaluate(() => document.getElementById('windowNotice').hidden = true);
});

test('the slip opens beside the clicked price and reads a decimal comma as the point', async () => {
  await f.showView(page, 'grid');
  const cell = `#gridBody tr[data-runner="${ML}-0"] td.back.best`;
  await h.waitFor(async () => (await page.$eval(cell, (c) => c.dataset.price)) === '5.5', 20000, 'the best back');
  await page.click(cell);
  await page.waitForSelector('#slip:not([hidden])');
  const [slip, clicked] = await page.evaluate((selector) => [document.getElementById('slip'),
    document.querySelector(selector)].map((e) => e.getBoundingClientRect().toJSON()), cell);
  assert.ok(slip.top >= 0 && slip.bottom <= 800 && slip.left >= 0 && slip.right <= 1280, JSON.stringify(slip));
  assert.ok(Math.abs(slip.top - clicked.bottom) < 40 || Math.abs(slip.bottom - clicked.top) < 40,
    `the slip at ${JSON.stringify(slip)} is not beside the cell at ${JSON.stringify(clicked)}`);
  await shot('02-slip-beside-click');

  await page.$eval('#slipPrice', (e) => { e.value = ''; });
  await page.type('#slipPrice', '5,5');
  await page.$eval('#slipStake', (e) => { e.value = ''; });
  await page.type('#slipStake', '2,5');
  const sent = seen.length;
  await page.click('#slipPlace');
  await h.waitFor(async () => seen.slice(sent).some((r) => r.url.includes('/betRunner?')), 10000, 'the bet');
  const bet = new URL(seen.slice(sent).find((r) => r.url.includes('/betRunner?')).url);
  assert.strictEqual(bet.searchParams.get('Price'), '5.5');
  assert.strictEqual(bet.searchParams.get('Amount'), '2.5');
  assert.strictEqual(bet.searchParams.get('BackOrLayOrHedge'), 'back');
});

test('the slip refuses a price off the ladder or not a number, offers the ladder prices around it, sends nothing', async () => {
  const cell = `#gridBody tr[data-runner="${ML}-0"] td.lay.best`;
  const cases = [
    { typed: '8.15', nearest: ['8.00', '8.20'] },
    { typed: '5.55', nearest: ['5.50', '5.60'] },
    { typed: '5,5,5', nearest: [] },
    { typed: 'abc', nearest: [] },
    { typed: '1e1', nearest: [] },
  ];
  for (const c of cases) {
    await page.click(cell);
    await page.waitForSelector('#slip:not([hidden])');
    await page.$eval('#slipPrice', (e) => { e.value = ''; });
    await page.type('#slipPrice', c.typed);
    const sent = seen.length;
    await page.click('#slipPlace');
    await page.waitForSelector('#slipMessage:not([hidden])');
    const offers = await page.$$eval('#slipMessage .nearestPrice', (all) => all.map((b) => b.textContent));
    assert.deepStrictEqual(offers, c.nearest, c.typed);
    assert.ok(!(await page.$eval('#slip', (e) => e.hidden)), `the slip stays open for ${c.typed}`);
    await f.heartbeats(page, 1);
    assert.ok(!seen.slice(sent).some((r) => r.url.includes('/betRunner?')), `no bet for ${c.typed}`);
    if (c.typed === '8.15') await shot('03-slip-off-ladder');
    await page.click('#slipCancel');
  }
  // An offered price goes into the slip and is sent as it stands.
  await page.click(cell);
  await page.$eval('#slipPrice', (e) => { e.value = '8.15'; });
  await page.click('#slipPlace');
  await page.click('#slipMessage .nearestPrice[data-price="8.2"]');
  assert.strictEqual(await page.$eval('#slipPrice', (e) => e.value), '8.20');
  assert.ok(await page.$eval('#slipMessage', (e) => e.hidden));
  await page.click('#slipCancel');
});

test('the server refuses a bet price with a comma or off the ladder, with its reason', async () => {
  const ask = (price) => page.evaluate(async (market, runner, p) => {
    const reply = await fetch(`/betRunner?Exchange=1&Market=${market}&RunnerId=${runner}&BackOrLayOrHedge=lay`
      + `&Price=${encodeURIComponent(p)}&Amount=2&StakeSetIndex=0&KeepInPlay=false`);
    return { status: reply.status, reason: reply.statusText };
  }, RACE, ML + '-0', price);
  assert.deepStrictEqual(await ask('5,5'), { status: 400,
    reason: 'Price is not a number: write it with digits and a decimal point only.' });
  assert.deepStrictEqual(await ask('8.15'), { status: 400, reason: 'Price is not on the exchange\'s price ladder.' });
});

// ---- the screen's size ------------------------------------------------------

// Where the page and its ladders stand: the page's width, each ladder's box
// and visible rows, and whether the tools drawer is open.
function fit() {
  return page.evaluate(() => ({
    pageWidth: document.documentElement.scrollWidth,
    ladders: Array.from(document.querySelectorAll('#ladderView .ladder')).map((l) => {
      const r = l.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom,
        rows: l.querySelectorAll('tbody tr:not([hidden])').length };
    }),
    drawerOpen: !document.getElementById('toolsBody').hidden,
  }));
}

const inWindow = (box, width, height) => box.left >= 0 && box.right <= width && box.bottom <= height;

test('no sideways scrolling at 1280 px; three ladders fit at 1280x800 and six at 1920x1080, using the height', async () => {
  await f.showView(page, 'grid');
  assert.ok((await fit()).pageWidth <= 1280, `the grid page is ${(await fit()).pageWidth} px wide`);
  assert.ok(!(await fit()).drawerOpen, 'the tools drawer starts closed');
  await f.showView(page, 'ladder');
  const ids = await page.$$eval('#ladderView .ladderRunners tbody tr', (all) => all.map((r) => r.dataset.runner));
  for (let k = 0; k < 6; ++k) {
    await page.select(`#ladderView .ladderRunners tr[data-runner="${ids[k]}"] select`, String(k + 1));
    await h.waitFor(async () => (await fit()).ladders.length > k, 10000, `ladder ${k + 1}`);
  }
  const settled = async (width, height) => {
    await h.waitFor(async () => {
      const now = await fit();
      return now.ladders.length === 6 && now.ladders.every((l) => l.rows > 8 && l.bottom <= height);
    }, 10000, `the ladders to fit ${width}x${height}`);
    // Until the layout holds across a heartbeat of the page.
    let last = JSON.stringify(await fit());
    await h.waitFor(async () => {
      await f.heartbeats(page, 1);
      const now = JSON.stringify(await fit());
      const same = now === last;
      last = now;
      return same;
    }, 10000, `the ladders settled at ${width}x${height}`);
    return JSON.parse(last);
  };
  let now = await settled(1280, 800);
  assert.ok(now.pageWidth <= 1280, `the ladder page is ${now.pageWidth} px wide`);
  assert.ok(now.ladders.filter((l) => inWindow(l, 1280, 800)).length >= 3, JSON.stringify(now.ladders));
  assert.ok(now.ladders[0].bottom >= 800 - 60, `the ladders end at ${now.ladders[0].bottom}: the height is not used`);
  await shot('07-ladders-1280x800');

  // The drawer opened takes rows off, so the ladders still end in the window; closed, they come back.
  const rows = now.ladders[0].rows;
  await page.click('#toolsToggle');
  await h.waitFor(async () => (await fit()).ladders[0].rows < rows, 5000, 'fewer rows with the drawer open');
  now = await fit();
  assert.ok(now.ladders[0].bottom <= 800, `the ladders end at ${now.ladders[0].bottom} with the drawer open`);
  await page.click('#toolsToggle');
  await h.waitFor(async () => (await fit()).ladders[0].rows === rows, 5000, 'the rows back with the drawer closed');

  await page.setViewport({ width: 1920, height: 1080 });
  now = await settled(1920, 1080);
  assert.ok(now.ladders.filter((l) => inWindow(l, 1920, 1080)).length === 6, JSON.stringify(now.ladders));
  assert.ok(now.ladders[0].bottom >= 1080 - 60, `the ladders end at ${now.ladders[0].bottom}`);
  await shot('08-ladders-1920x1080');
  await page.setViewport({ width: 1280, height: 800 });
  await settled(1280, 800);
  await f.showView(page, 'grid');
  await shot('09-grid-1280x800');
});

// ---- smaller display faults --------------------------------------------------

const rect = (selector) => page.$eval(selector, (e) => e.getBoundingClientRect().toJSON());
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the grid: a title without a leading blank, the removed runner marked and refused, set names not keys', async () => {
  await f.showView(page, 'grid');
  const title = await page.$eval('#marketTitle', (e) => e.textContent);
  assert.strictEqual(title, title.trim());
  assert.ok(title.length > 0);
  const removed = await page.$$eval('#gridBody tr.withdrawn .runnerName', (all) => all.map((e) => e.textContent));
  assert.deepStrictEqual(removed, ['Paper Moon']);
  const sent = seen.length;
  await page.click('#gridBody tr.withdrawn td.back.best');
  await page.waitForSelector('#betMessage:not([hidden])');
  assert.match(await page.$eval('#betMessage', (e) => e.textContent), /removed/);
  assert.ok(await page.$eval('#slip', (e) => e.hidden), 'no slip for a removed runner');
  assert.strictEqual(betsSentSince(sent), 0);
  const options = await page.$$eval('#stakeSetChooser select option', (all) => all.map((o) => o.textContent));
  assert.ok(options.length === 5 && options.every((o) => !/STAKESET/.test(o)), JSON.stringify(options));
  await f.showView(page, 'ladder');
  assert.strictEqual(await page.$eval('#ladderView .ladderSetName', (e) => e.textContent), 'Stake');
  await f.showView(page, 'grid');
});

test('the header keeps its labels apart, and a runner card leaves the stake bar and one-click switch free', async () => {
  const gap = await page.evaluate(() => {
    const training = document.querySelector('#trainingSwitch').parentElement.getBoundingClientRect();
    const wallet = document.querySelector('#walletBox > [data-token]').getBoundingClientRect();
    return wallet.left - training.right;
  });
  assert.ok(gap >= 12, `"Training" and "Training wallet" stand ${gap} px apart`);
  await page.click(`#gridBody tr[data-runner="${ML}-0"] .runnerName`);
  await page.waitForSelector('#runnerCard:not([hidden])');
  await f.heartbeats(page, 1);
  const card = await rect('#runnerCard');
  for (const selector of ['#stakeBar', '#oneClick', '#stakeButtons']) {
    assert.ok(!overlap(card, await rect(selector)), `the card covers ${selector}`);
  }
  await shot('11-runner-card');
  await page.click('#runnerCard .closeCard');
});

test('a ladder shows the money offered at the last traded price, not an older traded amount', async () => {
  const cells = await page.evaluate(async () => {
    const { Ladder, ladderIndexOf } = await import('./js/ladder_render.js');
    const at = ladderIndexOf(5.5);
    const box = document.createElement('div');
    document.body.append(box);
    const ladder = new Ladder(box, { rows: 10 });
    const xml = (text) => new DOMParser().parseFromString(text, 'text/xml').documentElement;
    // Traded at 5.5 on the lay side, then money offered there.
    ladder.update(xml('<ladder><runnerId>1-0</runnerId><ltp>5.5</ltp><rows><row><rowIndex>' + at + '</rowIndex>'
      + '<graphLtp/><ltpLayAmount>12</ltpLayAmount></row></rows></ladder>'), { full: true });
    const before = ladder.element.querySelector('tr[data-price="5.5"] td.layMoney').textContent;
    ladder.update(xml('<ladder><rows><row><rowIndex>' + at + '</rowIndex><layMoney>340</layMoney></row></rows>'
      + '</ladder>'));
    const after = ladder.element.querySelector('tr[data-price="5.5"] td.layMoney').textContent;
    ladder.destroy();
    box.remove();
    return [before, after];
  });
  assert.deepStrictEqual(cells, ['12', '340']);
});

test('a green-up whose bet is still waiting a while later says so on the ladder', async () => {
  const messages = await page.evaluate(async () => {
    const { Ladder, GREEN_UP_WAIT_MS } = await import('./js/ladder_render.js');
    const xml = (text) => new DOMParser().parseFromString(text, 'text/xml').documentElement;
    const bet = '<betsUnmatched><bet><betId>7</betId><backOrLay>lay</backOrLay><betText>2.00 @ 5.5</betText>'
      + '<betPlaced>true</betPlaced></bet></betsUnmatched>';
    const run = async (matches) => {
      const box = document.createElement('div');
      document.body.append(box);
      const ladder = new Ladder(box, { rows: 10, actions: { greenUp: async () => {
        // The hedge stands unmatched in the next reply, or is gone (matched).
        ladder.update(xml('<ladder><runnerId>1-0</runnerId>' + (matches ? '<betsUnmatched/>' : bet) + '</ladder>'));
        return true;
      } } });
      ladder.update(xml('<ladder><runnerId>1-0</runnerId><ltp>5.5</ltp></ladder>'), { full: true });
      ladder.greenUp.click();
      await new Promise((resolve) => setTimeout(resolve, GREEN_UP_WAIT_MS + 300));
      const text = ladder.messageEl.hidden ? '' : ladder.messageEl.textContent;
      ladder.destroy();
      box.remove();
      return text;
    };
    return [await run(false), await run(true)];
  });
  assert.match(messages[0], /green-up bet is waiting/);
  assert.strictEqual(messages[1], '');
});

test('Start on a tool panel with no stake is refused in the panel, no question asked', async () => {
  await page.click('#toolsToggle');
  await page.waitForSelector('#toolsBody:not([hidden])');
  await page.click('#toolTabs button[data-tool="backField"]');
  await page.$eval('#tool-backField', (form) => {
    for (const input of form.querySelectorAll('input[name$="Amount"]')) input.value = '0';
  });
  const sent = seen.length;
  await page.click('#tool-backField .toolStart');
  await h.waitFor(async () => /stake above 0/.test(await page.$eval('#tool-backField .toolMessage',
    (e) => e.textContent)), 5000, 'the refusal');
  assert.ok(await page.$eval('#tool-backField .toolConfirm', (e) => e.hidden), 'a question was asked');
  assert.ok(!seen.slice(sent).some((r) => r.url.includes('/setToolBack')));
  await page.click('#toolsToggle');
});

test('the settlement report\'s style sheet and logo are served', async () => {
  for (const [target, type] of [['/assets/layouts/layout/css/custom-cmr.css', /text\/css/],
    ['/assets/layouts/layout/img/logocmr.png', /image\/png/]]) {
    const reply = await h.plainGet(server.main, target);
    assert.strictEqual(reply.status, 200, target);
    assert.match(reply.headers['content-type'], type, target);
  }
});

// ---- stale prices -------------------------------------------------------------

const betsSentSince = (from) => seen.slice(from).filter((r) => r.url.includes('/betRunner?')).length;
const isStale = (selector) => page.$eval(selector, (e) => e.classList.contains('stale'));

test('with every book read failing the grid and ladders grey out with their age, one-click sends nothing, the status line turns red', async () => {
  await f.showView(page, 'grid');
  await h.waitFor(async () => !(await isStale('#gridView')), 10000, 'fresh prices in the grid');
  if (!(await page.$eval('#oneClick', (e) => e.checked))) await page.click('#oneClick');
  await f.control(server, 'POST', 'faults', { op: 'listMarketBook', kind: 'status', status: 503, times: 100000 });
  try {
    await h.waitFor(async () => isStale('#gridView'), 15000, 'the grid to grey out');
    const badge = await page.$eval('#gridView .staleBadge', (e) => e.textContent);
    assert.match(badge, /Prices \d+ s old/);
    await h.waitFor(async () => page.$eval('#statusLine', (e) => e.classList.contains('failing')), 10000,
      'the status line to turn red');
    assert.match(await page.$eval('#statusLine', (e) => e.textContent), /Price reads failing/);
    await shot('04-grid-stale');

    const sent = seen.length;
    await page.click(`#gridBody tr[data-runner="${ML}-0"] td.lay.best`);
    await page.waitForSelector('#betMessage:not([hidden])');
    assert.match(await page.$eval('#betMessage', (e) => e.textContent), /one-click betting is off/);

    await f.showView(page, 'ladder');
    await h.waitFor(async () => isStale('#ladderView .ladderSlots'), 15000, 'the ladders to grey out');
    await page.click('.ladder[data-slot="1"] tbody tr[data-price="5.5"] td.layMoney');
    await h.waitFor(async () => /one-click betting is off/.test(
      await page.$eval('.ladder[data-slot="1"] .ladderMessage', (e) => e.textContent)), 5000, 'the refusal');
    // A stop at a price read off the stale ladder is a one-click bet too.
    await page.evaluate(() => { document.querySelector('.ladder[data-slot="1"] .ladderMessage').textContent = ''; });
    await page.click('.ladder[data-slot="1"] tbody tr[data-price="5.5"] td.backStop');
    await h.waitFor(async () => /one-click betting is off/.test(
      await page.$eval('.ladder[data-slot="1"] .ladderMessage', (e) => e.textContent)), 5000, 'the stop\'s refusal');
    await shot('05-ladder-stale');
    await f.showView(page, 'event');
    await h.waitFor(async () => isStale('#eventView'), 15000, 'the event screen to grey out');
    await f.showView(page, 'grid');
    await f.heartbeats(page, 1);
    assert.strictEqual(betsSentSince(sent), 0, 'a bet went out on stale prices');
    assert.ok(!seen.slice(sent).some((r) => r.url.includes('/placeStopLoss?')), 'a stop went out on stale prices');
  } finally {
    await f.control(server, 'POST', 'faults', { clear: true });
  }
  await h.waitFor(async () => !(await isStale('#ladderView .ladderSlots')), 15000, 'fresh prices on the ladders');
  await h.waitFor(async () => !(await page.$eval('#statusLine', (e) => e.classList.contains('failing'))), 10000,
    'the status line back');
  await page.click('#oneClick');
});

test('a view shown again keeps the age of the prices it still shows: old ones are stale at once', async () => {
  await f.showView(page, 'grid');
  await h.waitFor(async () => !(await isStale('#gridView')), 10000, 'fresh prices in the grid');
  if (!(await page.$eval('#oneClick', (e) => e.checked))) await page.click('#oneClick');
  const cell = `#gridBody tr[data-runner="${ML}-0"] td.lay.best`;
  await h.waitFor(async () => Number(await page.$eval(cell, (c) => c.dataset.price)) > 0, 10000, 'a grid price');
  // The grid gets no more prices while the user looks at the ladders.
  const unfake = fake(/\/getMarketPrices\?/, () => ({ abort: true }));
  try {
    await f.showView(page, 'ladder');
    // Prices go stale by their age on the clock: this wait is that age.
    await h.sleep(4500);
    await f.showView(page, 'grid');
    assert.ok(await isStale('#gridView'), 'prices 4 s old shown as fresh');
    const sent = seen.length;
    await page.click(cell);
    await page.waitForSelector('#betMessage:not([hidden])');
    assert.match(await page.$eval('#betMessage', (e) => e.textContent), /one-click betting is off/);
    await f.heartbeats(page, 1);
    assert.strictEqual(betsSentSince(sent), 0, 'a bet went out on prices 4 s old');
  } finally {
    unfake();
  }
  await h.waitFor(async () => !(await isStale('#gridView')), 10000, 'fresh prices back in the grid');
  await page.click('#oneClick');
});

test('the status line shows the exchange clock when it is more than 5 s off', async () => {
  const cases = [['3600', /Exchange clock \+3600 s/], ['-7', /Exchange clock -7 s/], ['4', null], ['0', null]];
  for (const [offset, shown] of cases) {
    const unfake = fake(/\/getStatus$/, () => ({ type: 'text/plain',
      body: `Version=6.0,RPS=7,LoggedIn=true,APIPaused=false,ClockOffset=${offset},BookReads=ok` }));
    try {
      const want = (text) => (shown ? shown.test(text) : /API running/.test(text) && !/clock/.test(text));
      await h.waitFor(async () => want(await page.$eval('#statusLine', (e) => e.textContent)), 5000,
        `the status line for ClockOffset=${offset}`);
    } finally {
      unfake();
    }
  }
});

test('the ladder says "going in play" for a race that has not started, "yes" once the book is in play', async () => {
  await f.showView(page, 'ladder');
  const inPlay = () => page.$eval('#ladderView .statusItem.inPlay .value', (e) => e.textContent);
  await h.waitFor(async () => (await inPlay()) === 'going in play', 10000, '"going in play"');
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE, book: { inplay: true, betDelay: 1 } }] });
  await h.waitFor(async () => (await inPlay()) === 'yes', 15000, 'in play "yes"');
});

test('the status polls log no error in the console', () => {
  assert.deepStrictEqual(consoleErrors.filter((text) => !/Failed to load resource/.test(text)), []);
});

test('a market "/isClosed" calls closed takes no more grid clicks, though its last prices said open', async () => {
  await f.showView(page, 'grid');
  await h.waitFor(async () => !(await isStale('#gridView')), 10000, 'fresh prices in the grid');
  if (!(await page.$eval('#oneClick', (e) => e.checked))) await page.click('#oneClick');
  const unfake = fake(/\/isClosed\?/, () => ({
    body: '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isClosed>true</isClosed></OVR>' }));
  try {
    await h.waitFor(async () => f.visible(page, '#closedBox'), 15000, 'the market closed');
  } finally {
    unfake();
  }
  const sent = seen.length;
  await page.click(`#gridBody tr[data-runner="${ML}-0"] td.lay.best`);
  await page.waitForSelector('#betMessage:not([hidden])');
  assert.match(await page.$eval('#betMessage', (e) => e.textContent), /closed/);
  await f.heartbeats(page, 1);
  assert.strictEqual(betsSentSince(sent), 0, 'a bet went out on a closed market');
  await page.click('#oneClick');
  // The race again, with its ladder drawn, for the tests that follow.
  await openRace();
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await page.$$('.ladder[data-slot="1"] tbody tr:not([hidden]) td.layMoney')).length > 0,
    20000, 'ladder 1 drawn again');
});

test('a closed market takes no more clicks as soon as its prices say closed', async () => {
  await f.showView(page, 'grid');
  await page.click('#oneClick');
  await f.control(server, 'POST', 'settle', { marketId: '1.' + RACE, winners: [ML] });
  await h.waitFor(async () => /closed/i.test(await page.$eval('#marketState', (e) => e.textContent)), 20000,
    'the grid to say closed');
  const sent = seen.length;
  await page.click(`#gridBody tr[data-runner="${ML}-0"] td.back.best`);
  await page.waitForSelector('#betMessage:not([hidden])');
  assert.match(await page.$eval('#betMessage', (e) => e.textContent), /closed/);
  await f.showView(page, 'ladder');
  await h.waitFor(async () => /closed/i.test(await page.$eval('#ladderView .statusItem.state .value',
    (e) => e.textContent)), 20000, 'the ladders to say closed');
  const cell = await page.$('.ladder[data-slot="1"] tbody tr:not([hidden]) td.layMoney');
  await cell.click();
  await h.waitFor(async () => /closed/.test(await page.$eval('.ladder[data-slot="1"] .ladderMessage',
    (e) => e.textContent)), 5000, 'the ladder refusal');
  await f.heartbeats(page, 1);
  assert.strictEqual(betsSentSince(sent), 0, 'a bet went out on a closed market');
  await shot('10-closed');
  await f.showView(page, 'grid');
});

test('a stopped server shows the banner within 2 s and the prices grey out', async () => {
  await f.showView(page, 'grid');
  await h.waitFor(async () => !(await isStale('#gridView')), 10000, 'fresh prices in the grid');
  assert.ok(!(await f.visible(page, '#serverDown')));
  const stoppedAt = Date.now();
  await server.stop();
  await h.waitFor(async () => f.visible(page, '#serverDown'), 4000, 'the banner');
  const after = Date.now() - stoppedAt;
  assert.ok(after <= 2500, `the banner came after ${after} ms`);
  await h.waitFor(async () => isStale('#gridView'), 6000, 'the grid to grey out');
  await shot('06-server-stopped');
});
