// Runner silks: a silk address is loaded only from https: or the
// server's own graphics. A content-network address set without a host puts
// the exchange's file name under the page itself, where "../../../logoff"
// names a command that an image would send with the session.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_runner_silk_addresses';
let server;
let browser;
let origin;
let page;
let seen;

const ex = (price) => ({ availableToBack: [{ price, size: 10 }], availableToLay: [{ price: price + 0.1, size: 10 }],
  tradedVolume: [] });

before(async () => {
  ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  await f.control(server, 'POST', 'markets', { load: [{
    marketId: '1.300000201', startIn: 3600,
    catalogue: { marketName: '5f Hcap', description: { marketType: 'WIN' },
      eventType: { id: '7', name: 'Horse Racing' },
      event: { id: '29000201', name: 'Lowfield 3rd Jan', countryCode: 'GB', timezone: 'Europe/London', venue: 'Lowfield' },
      runners: [
        { selectionId: 82001, runnerName: 'Quiet One', sortPriority: 1, metadata: { runnerId: '82001',
          CLOTH_NUMBER: '1', COLOURS_FILENAME: '../../../logoff' } },
        { selectionId: 82002, runnerName: 'Still One', sortPriority: 2, metadata: { runnerId: '82002',
          CLOTH_NUMBER: '2', COLOURS_FILENAME: '../../../pauseAPI' } },
      ] },
    book: { runners: [{ selectionId: 82001, ex: ex(2.0) }, { selectionId: 82002, ex: ex(3.0) }] },
  }] });
  seen = f.track(page);
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('#loginScreen:not([hidden])');
  // "/" leaves no host: the server strips the trailing "/".
  f.setContentNetwork(server.home, '/');
  await f.logIn(page, server.exchange.user, server.exchange.password);
});

after(() => h.stopAll(browser, server));

test('an exchange silk that resolves to a server command is not loaded', { timeout: h.limit(60000) }, async () => {
  await page.goto(`${origin}/?Exchange=1&Market=300000201&Event=29000201`, { waitUntil: 'load' });
  await f.gridReady(page);
  const card = page.waitForResponse((r) => r.url().includes('/getRunnerSilk'));
  await page.$$eval('#gridBody .runnerName', (all) => all.find((e) => e.textContent === 'Quiet One').click());
  await card;
  await f.heartbeats(page, 1);
  await h.screenshot(page, TEST, '01-grid');
  const sources = await page.$$eval('img.silk', (all) => all.map((i) => i.getAttribute('src')).filter(Boolean));
  assert.ok(sources.every((s) => !s.includes('..')), 'silk sources: ' + sources.join(' '));
  const commands = seen.filter((r) => /\/(logoff|pauseAPI)(\?|$)/.test(new URL(r.url).pathname));
  assert.deepStrictEqual(commands, []);
  assert.ok(await f.visible(page, '#session'), 'still logged in');
});

test('a ladder never loads a silk that resolves to a server command', { timeout: h.limit(60000) }, async () => {
  await f.showView(page, 'ladder');
  await h.waitFor(async () => (await page.$$('#ladderView .ladderRunners tbody tr')).length >= 2, 20000,
    'the runner list');
  await page.select('#ladderView .ladderRunners tr[data-runner="82001-0"] select', '1');
  await page.select('#ladderView .ladderRunners tr[data-runner="82002-0"] select', '2');
  await h.waitFor(async () => (await page.$$eval('#ladderView .ladderTitle',
    (all) => all.map((e) => e.textContent).join(' '))).includes('Still One'), 20000, 'both ladders');
  await f.heartbeats(page, 2);
  await h.screenshot(page, TEST, '02-ladders');
  const sources = await page.$$eval('#ladderView img.silk',
    (all) => all.map((i) => i.getAttribute('src')).filter(Boolean));
  assert.ok(sources.every((s) => !s.includes('..')), 'silk sources: ' + sources.join(' '));
  const commands = seen.filter((r) => /\/(logoff|pauseAPI)(\?|$)/.test(new URL(r.url).pathname));
  assert.deepStrictEqual(commands, []);
  assert.ok(await f.visible(page, '#session'), 'still logged in');
  await f.showView(page, 'grid');
});

test('which silk addresses load', { timeout: h.limit(20000) }, async () => {
  const cases = [
    ['https://silks.test/feeds_images/Horses/SilkColours/1.png', true],
    ['graphics/blanksilk.png', true],
    ['graphics/sportsicons/7.png', true],
    ['', false],
    ['http://silks.test/1.png', false],
    ['javascript:alert(1)', false],
    ['data:image/png;base64,AAAA', false],
    ['//silks.test/1.png', false],
    ['/logoff', false],
    ['logoff', false],
    ['shutdown?x=1', false],
    ['/feeds_images/Horses/SilkColours/../../../logoff', false],
    ['graphics/../logoff', false],
    ['graphics/%2e%2e/logoff', false],
    ['graphics//logoff.png', false],
  ];
  const got = await page.evaluate(async (list) => {
    const { silkAllowed } = await import('./js/runner_card.js');
    return list.map(([address]) => silkAllowed(address));
  }, cases);
  assert.deepStrictEqual(got.map((g, i) => [cases[i][0], g]), cases);
});
