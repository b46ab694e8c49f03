// Settings the server cannot read (another program holds its database
// locked past the busy wait, shortened here): the page still works on the
// defaults and says why ("Settings could not be read: database is locked;
// nothing was changed"), the filters form shows the defaults but cannot
// store them, and nothing is written over the user's settings; once the lock
// goes, a reload shows the user's own stake sets, the database untouched.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_settings_not_read';
const NOT_READ = 'Settings could not be read: database is locked; nothing was changed';
let server;
let browser;
let origin;
let page;

async function shot(name) { await h.screenshot(page, TEST, name); }

// The user's database as an earlier run left it: version 2, own stakes,
// filters, two-step, wallet and hedge offset (none a reader would store a
// default for once the file can be read).
function writeUserDatabase(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('python3', ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.executescript("""
CREATE TABLE pelkDBVersion (pelkDBVersionKey INTEGER PRIMARY KEY, version INTEGER);
INSERT INTO pelkDBVersion VALUES (0, 2);
CREATE TABLE UserSettings (user_id INTEGER, product_id INTEGER, name VARCHAR(50), value VARCHAR(1000));
INSERT INTO UserSettings VALUES (0, 1, 'stakes', '<globalStakes><stakeSet><name>Mine</name><button>3</button><button>9</button></stakeSet></globalStakes><soundStatus>false</soundStatus>');
INSERT INTO UserSettings VALUES (0, 1, 'filters', '<filters><includeUKExchange>true</includeUKExchange></filters>');
INSERT INTO UserSettings VALUES (0, 1, 'isUsingTwoStep', 'yes');
INSERT INTO UserSettings VALUES (0, 1, 'trainingWallet', '250.500000');
INSERT INTO UserSettings VALUES (0, 1, 'marketHedgeLtpOffset', '4');
""")
c.commit()`, file]);
}

function rows(file) {
  return execFileSync('python3', ['-c', `import sqlite3, sys
for row in sqlite3.connect(sys.argv[1]).execute("SELECT * FROM UserSettings ORDER BY rowid"):
    print(row)`, file], { encoding: 'utf8' });
}

// Another program's exclusive transaction, held until the returned process
// is killed.
function lockDatabase(file) {
  const child = spawn('python3', ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.read()`, file], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.stdout.once('data', () => resolve(child));
    child.once('exit', (code) => reject(new Error('the lock ended: ' + code)));
  });
}

const noticeText = () => page.$eval('#notice', (e) => (e.hidden ? '' : e.textContent));
const setNames = () => page.$$eval('#stakeSetChooser option', (all) => all.map((o) => o.textContent));

before(async () => {
  process.env.OVSRV_DB_BUSY_MS = '300';
  try {
    ({ server, origin, browser, page } = await f.openPage({ width: 1280, height: 900 }));
  } finally {
    delete process.env.OVSRV_DB_BUSY_MS;
  }
  page.on('pageerror', (error) => console.error('page error:', error.message));
});

after(() => h.stopAll(browser, server));

test('a locked database: defaults shown as not read, nothing stored, the user\'s own once free', async () => {
  const file = path.join(server.home, 'Documents', 'Orvello.db');
  writeUserDatabase(file);
  const stored = rows(file);
  const lock = await lockDatabase(file);
  try {
    await page.goto(origin + '/', { waitUntil: 'load' });
    await h.waitFor(async () => (await noticeText()).includes(NOT_READ), 20000, 'the two-step notice');
    await f.logIn(page, server.exchange.user, server.exchange.password);
    assert.ok(await f.visible(page, '#session'), 'logged in while the settings cannot be read');
    // The default sets to bet with, and the reason on the screen.
    await h.waitFor(async () => (await setNames()).length === 5, 20000, 'the default stake sets');
    assert.ok(!(await setNames()).some((name) => name.includes('Mine')));
    await h.waitFor(async () => (await noticeText()).includes(NOT_READ), 20000, 'the stakes notice');
    await shot('01-defaults-not-read');
    // The filters: the defaults shown, marked, and no way to store them.
    await page.click('#filtersButton');
    await page.waitForSelector('#filtersForm:not([hidden]) [data-filter]');
    assert.ok(await page.$eval('#filtersSave', (e) => e.disabled));
    assert.ok((await page.$eval('#filtersMessage', (e) => e.textContent)).includes(NOT_READ));
    assert.strictEqual(await page.$$eval('#filtersForm [data-filter]', (all) => all.filter((b) => b.checked).length),
      17, 'the default filters');
    await shot('02-filters-not-read');
  } finally {
    lock.kill();
  }
  assert.strictEqual(rows(file), stored, 'nothing was stored over the user\'s settings');

  await page.reload({ waitUntil: 'load' });
  await h.waitFor(async () => (await setNames()).some((name) => name.includes('Mine')), 20000,
    'the user\'s own stake set');
  await shot('03-own-settings');
  assert.strictEqual(rows(file), stored);
});
