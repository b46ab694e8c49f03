// A market the market screen learns is closed ("/isClosed") while the
// ladder poll waits on a reply that has not come: the ladders must show it
// closed and take no more bets, as they do after a closed poll reply.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_ladders_closed';
let server;
let browser;
let page;
let origin;
const asked = [];       // paths of every request the page sent
const errors = [];      // uncaught page errors

const count = (path) => asked.filter((p) => p === path).length;
const text = (selector) => page.$eval(selector, (e) => e.textContent);

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1600, height: 1000 }));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => asked.push(new URL(request.url()).pathname));
  await f.control(server, 'POST', 'options', { drift: false });
  await f.logInTraining(page, server, origin);
  await page.goto(`${origin}/?Exchange=1&Market=125875153&Event=27869685`, { waitUntil: 'load' });
  await f.showView(page, 'ladder');
  await page.waitForSelector('#ladderView .ladderRunners .runnerName');
  await page.$eval('#ladderView .ladderRunners .runnerName', (name) => name.click());
  await h.waitFor(async () => (await page.$$('.ladder[data-slot="1"] tbody tr:not([hidden]) td.layMoney')).length > 5,
    15000, 'ladder 1 drawn');
});

after(() => h.stopAll(browser, server));

test('closed by "/isClosed" while a ladder poll is held: state "closed", the notice, no more polls or bets',
  async () => {
    assert.notStrictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
    const held = [];
    const answer = (request) => {
      const path = new URL(request.url()).pathname;
      if (path === '/getLadderPrices') held.push(request);
      else if (path === '/isClosed') {
        request.respond({ status: 200, contentType: 'text/xml',
          body: '<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isClosed>true</isClosed></OVR>' });
      } else request.continue();
    };
    page.on('request', answer);
    await page.setRequestInterception(true);
    try {
      await h.waitFor(async () => held.length > 0, 10000, 'a held ladder poll');
      await h.waitFor(async () => f.visible(page, '#closedBox'), 10000, 'the closed box');
      assert.strictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
      assert.ok(await f.visible(page, '#ladderView .ladderNotice'));
      assert.strictEqual(await text('#ladderView .ladderNotice'), 'This market has closed.');

      // The lowest price shown: a lay there would wait, were it sent.
      const price = await page.$$eval('.ladder[data-slot="1"] tbody tr:not([hidden])',
        (rows) => Math.min(...rows.map((r) => Number(r.dataset.price))));
      const polls = count('/getLadderPrices');
      const bets = count('/betRunner');
      await page.click(`.ladder[data-slot="1"] tbody tr[data-price="${price}"] td.layMoney`);
      await h.sleep(1500);
      assert.strictEqual(count('/betRunner'), bets, 'a bet sent on a closed market');
      assert.strictEqual(await text('.ladder[data-slot="1"] .ladderMessage'), 'This market has closed.');
      assert.strictEqual(count('/getLadderPrices'), polls, 'the ladder poll goes on');
      await h.screenshot(page, TEST, '01-closed');
    } finally {
      // The handler goes first: a request it saw after the interception
      // ended could not be continued.
      page.off('request', answer);
      // The held poll answered at last, as if the market were still open.
      for (const request of held) {
        await request.respond({ status: 200, contentType: 'text/xml', body: '<OVR><ErrorCode>0</ErrorCode>'
          + '<ErrorText></ErrorText><marketState>open</marketState></OVR>' }).catch(() => {});
      }
      await page.setRequestInterception(false);
    }
    // That late reply is left unread.
    await h.sleep(500);
    assert.strictEqual(await text('#ladderView .ladderStatus .state .value'), 'closed');
    assert.deepStrictEqual(errors, []);
  });
