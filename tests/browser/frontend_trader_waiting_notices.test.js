// More of the market screen as a one-click trader uses it, in Chromium at
// 1280x800 against ovsrv and the test exchange's demo race in training mode:
// a green-up from the grid whose bet still waits says so, and the event
// screen's prices grey out with their age when no fresh book comes.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_trader_waiting_notices';
const RACE = '125875153';
const ML = 8665860;   // Morning Lark
const CK = 8665861;
let server;
let browser;
let origin;
let page;
let seen;

async function shot(name) { await h.screenshot(page, TEST, name); }

// fake(pattern, reply): replies the page gets instead of the server's (f.fakeReplies).
let fake;

const ok = (inner = '') => ({ body: `<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>${inner}</OVR>` });

// A bets reply whose unmatched list holds a lay of each runner key of `keys`.
function betsWaiting(keys) {
  return ok('<unmatched>' + keys.map((key, i) => `<bet><betId>${900 + i}</betId><backOrLay>lay</backOrLay>`
    + `<runnerId>${key}</runnerId><runnerName><![CDATA[R${i}]]></runnerName><price>5.6</price>`
    + '<stake>2.00</stake></bet>').join('') + '</unmatched><matched></matched>');
}

const betMessage = () => page.$eval('#betMessage', (e) => (e.hidden ? '' : e.textContent));
const isStale = (selector) => page.$eval(selector, (e) => e.classList.contains('stale'));

async function openRace() {
  await page.goto(`${origin}/?Exchange=1&Market=${RACE}&Event=27869685`, { waitUntil: 'load' });
  await f.gridReady(page);
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  page.on('pageerror', (error) => console.log('page error:', error.message));
  seen = f.track(page);
  fake = await f.fakeReplies(page);
  await f.control(server, 'POST', 'options', { drift: false });
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE,
    book: { runners: [{ selectionId: ML, ...f.levelBook(5.5) }] } }] });
  await f.logInTraining(page, server, origin);
  await openRace();
});

after(() => h.stopAll(browser, server));

test('a runner green-up from the grid whose bet still waits 3 s later says so; one that matched says nothing', async () => {
  await f.showView(page, 'grid');
  const button = `#gridBody tr[data-runner="${ML}-0"] button.greenUp`;
  const cases = [
    { bets: [`${ML}-0`], said: /green-up bet is waiting to be matched/ },
    { bets: [], said: null },
    { bets: [`${CK}-0`], said: null },   // another runner's bet is not the hedge
  ];
  for (const c of cases) {
    const unfake = [fake(/\/hedgeBetRunner\?/, () => ok()), fake(/\/getBets\?/, () => betsWaiting(c.bets))];
    try {
      await page.$eval(button, (b) => b.click());
      // The page looks again 3 s by the clock after the green-up: these
      // waits are that time, before and after.
      await h.sleep(1000);
      assert.strictEqual(await betMessage(), '', 'said at once');
      await h.sleep(3000);
      const said = await betMessage();
      if (c.said) assert.match(said, c.said);
      else assert.strictEqual(said, '', JSON.stringify(c.bets));
      if (c.said) await shot('01-grid-green-up-waiting');
    } finally {
      unfake.forEach((u) => u());
    }
  }
});

test('a refusal shown while the green-up waits is not covered by the waiting notice', async () => {
  const button = `#gridBody tr[data-runner="${ML}-0"] button.greenUp`;
  const unfake = [fake(/\/hedgeBetRunner\?/, () => ok()), fake(/\/getBets\?/, () => betsWaiting([`${ML}-0`]))];
  try {
    await page.$eval(button, (b) => b.click());
    // The green-up's look 3 s by the clock after the click comes within
    // these waits.
    await h.sleep(500);
    // A removed runner's price clicked meanwhile is refused in the same line.
    await page.click('#gridBody tr.withdrawn td.back.best');
    await page.waitForSelector('#betMessage:not([hidden])');
    const refusal = await betMessage();
    await h.sleep(3500);
    assert.strictEqual(await betMessage(), refusal);
  } finally {
    unfake.forEach((u) => u());
  }
});

test('a market green-up from the grid whose bet still waits says so', async () => {
  // A matched back of Morning Lark gives the market a position to green up.
  if (!(await page.$eval('#oneClick', (e) => e.checked))) await page.click('#oneClick');
  await page.click(`#gridBody tr[data-runner="${ML}-0"] td.back.best`);
  await h.waitFor(async () => (await page.$$('#matchedBody tr')).length > 0, 20000, 'the matched training bet');
  await page.click('#oneClick');
  await h.waitFor(async () => page.$eval('#greenUpMarket', (b) => !b.disabled), 20000, 'the market green-up');
  const unfake = [fake(/\/hedgeMarket\?/, () => ok()), fake(/\/getBets\?/, () => betsWaiting([`${ML}-0`, `${CK}-0`]))];
  try {
    await page.$eval('#betMessage', (e) => { e.hidden = true; });
    // The button is off while the grid's last reply saw a bet on its way.
    const from = seen.length;
    await h.waitFor(async () => {
      await page.$eval('#greenUpMarket', (b) => b.click());
      return seen.slice(from).some((r) => r.url.includes('/hedgeMarket?'));
    }, 20000, 'the market green-up sent');
    assert.strictEqual(await betMessage(), '', 'said at once');
    // Only Morning Lark has a position: Copper Kettle's waiting bet is no hedge.
    await h.waitFor(async () => /green-up bet is waiting to be matched/.test(await betMessage()), 6000,
      'the waiting notice');
    await shot('02-market-green-up-waiting');
  } finally {
    unfake.forEach((u) => u());
  }
});

test('the event screen\'s market prices grey out with their age when no fresh book comes, and take no bet', async () => {
  await f.showView(page, 'event');
  const cell = '#eventView .eventMarket tbody tr:first-child td.price.back.best';
  await h.waitFor(async () => !(await isStale('#eventView'))
    && Number(await page.$eval(cell, (c) => c.dataset.price).catch(() => 0)) > 0, 20000, 'fresh event prices');
  const unfake = fake(/\/getEventMarketData\?/, () => ({ abort: true }));
  try {
    await h.waitFor(async () => isStale('#eventView'), 8000, 'the event screen to grey out');
    const look = await page.$eval(cell, (c) => ({ opacity: Number(getComputedStyle(c.closest('table')).opacity),
      badge: c.closest('#eventView').querySelector('.staleBadge').textContent }));
    assert.ok(look.opacity < 1, 'the market prices are not greyed');
    assert.match(look.badge, /Prices \d+ s old/);
    await shot('03-event-stale');
    const sent = seen.length;
    await page.click(cell);
    await f.heartbeats(page, 1);
    assert.ok(!seen.slice(sent).some((r) => /\/betRunner\?|\/placeStopLoss\?/.test(r.url)), 'a bet went out');
  } finally {
    unfake();
  }
  await h.waitFor(async () => !(await isStale('#eventView')), 10000, 'fresh event prices again');
});
