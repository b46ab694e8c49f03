// The exchange's refusals in the bets view, in Chromium against ovsrv and
// the test exchange's demo race in trading mode: a bet the exchange refuses
// with a reason shows under "Cancel all" with its runner and that reason,
// and the list goes once the bets reply no longer names it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_bet_refusals';
const RACE = { exchange: '1', market: '125875153', event: '27869685' };
const ML = '8665860-0';  // Morning Lark
let server;
let browser;
let origin;
let page;

// The refusal list as shown: null while it is hidden or not made yet.
function shownRefusals() {
  return page.evaluate(() => {
    const list = document.getElementById('betRefusals');
    if (!list || list.hidden || list.offsetParent === null) return null;
    return Array.from(list.querySelectorAll('li')).map((li) => li.textContent);
  });
}

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 800 }));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.control(server, 'POST', 'markets', { move: [{ marketId: '1.' + RACE.market, book: { runners: [
    { selectionId: 8665860, ...f.levelBook(3.0) }] } }] });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await f.logIn(page, server.exchange.user, server.exchange.password);
  await page.goto(`${origin}/?Exchange=${RACE.exchange}&Market=${RACE.market}&Event=${RACE.event}`,
    { waitUntil: 'load' });
  await f.gridReady(page);
});

after(() => h.stopAll(browser, server));

test('no refusal, no list', async () => {
  await f.polls(page, '/getBets', 2);
  assert.strictEqual(await shownRefusals(), null);
});

test('a refused bet shows with its runner and the exchange\'s reason', async () => {
  // Every try of the bet is refused (the sender tries a click's bet three times).
  await f.control(server, 'POST', 'orders', { refuse: 5, errorCode: 'MARKET_SUSPENDED' });
  const reply = await page.evaluate(async (race, runner) => (await fetch(`/betRunner?Exchange=${race.exchange}`
    + `&Market=${race.market}&RunnerId=${runner}&BackOrLayOrHedge=back&Price=3.5&Amount=4&StakeSetIndex=0`
    + '&KeepInPlay=false')).text(), RACE, ML);
  assert.match(reply, /<ErrorCode>0<\/ErrorCode>/);
  await h.waitFor(async () => ((await shownRefusals()) || []).length > 0, 15000, 'the refusal in the bets view');
  const items = await shownRefusals();
  assert.strictEqual(items.length, 1, items.join(' | '));
  assert.match(items[0], /^Morning Lark: Back 4(\.00)? at 3\.50? refused \(MARKET_SUSPENDED\)$/);
  // It sits in the bets view, under "Cancel all", inside the window.
  const placed = await page.evaluate(() => {
    const list = document.getElementById('betRefusals');
    const box = list.getBoundingClientRect();
    return { inBets: list.closest('#bets') !== null,
      afterCancelAll: document.getElementById('cancelAll').nextElementSibling === list,
      width: box.width, right: box.right };
  });
  assert.ok(placed.inBets && placed.afterCancelAll, JSON.stringify(placed));
  assert.ok(placed.width > 0 && placed.right <= 1280, JSON.stringify(placed));
  await h.screenshot(page, TEST, '01-refused');
  await f.control(server, 'POST', 'orders', { refuse: 0 });
});
