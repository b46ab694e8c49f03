// The training wallet in the page's header follows the wallet on the
// server (a market settled, a wallet set elsewhere) through the 10-second
// account poll, with no market open to carry it. The wallet box reads a
// decimal comma only where it cannot be a thousands separator.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_training_wallet';
let server;
let browser;
let origin;
let page;

const money = (text) => Number(String(text).replace(/[^0-9.-]/g, ''));
const wallet = async () => money(await page.$eval('#trainingWallet', (e) => e.textContent.trim()));

before(async () => {
    ({server, origin, browser} = await f.startBoth());
    page = await browser.newPage();
    await page.setViewport({width : 1280, height : 800});
    await f.logInTraining(page, server, origin);
});

after(() => h.stopAll(browser, server));

test('the header shows a wallet changed on the server within one account poll', async () => {
    await h.waitFor(async () => (await wallet()) > 0, 15000, 'the first wallet');
    const shown = await wallet();
    const changed = shown === 55 ? 66 : 55;
    const reply = await h.plainGet(server.main, `/setTrainingWallet?trainingWallet=${changed}`);
    assert.match(reply.body, /<ErrorCode>0<\/ErrorCode>/);
    await h.waitFor(async () => (await wallet()) === changed, 15000, 'the header wallet');
    await h.screenshot(page, TEST, '01-wallet-followed');
});

test('the wallet box reads "5,5" as 5.5 and refuses "1,000" with a message', async () => {
    const rows = [
        {typed : '5,5', wallet : 5.5, notice : false},
        {typed : '1,000', wallet : 5.5, notice : true},
        {typed : ' 12,50 ', wallet : 12.5, notice : false},
        {typed : '2,500,000', wallet : 12.5, notice : true},
    ];
    for (const row of rows) {
        await page.$eval('#notice', (e) => { e.hidden = true; });
        await page.$eval('#walletInput', (e) => { e.value = ''; });
        await page.type('#walletInput', row.typed);
        await page.click('#walletSet');
        if (row.notice) {
            await h.waitFor(async () => page.$eval('#notice', (e) => !e.hidden), 5000, 'the notice');
            assert.match(await page.$eval('#notice', (e) => e.textContent), /decimal point/, row.typed);
        }
        await h.waitFor(async () => (await wallet()) === row.wallet, 5000, `wallet after ${row.typed}`);
        // Written as money, as the account poll writes it.
        assert.match(await page.$eval('#trainingWallet', (e) => e.textContent), /^\d+\.\d\d$/, row.typed);
    }
    await h.screenshot(page, TEST, '02-wallet-comma');
});
