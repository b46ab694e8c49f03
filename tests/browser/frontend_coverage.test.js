// Every command path of the server (its command table, the paths its
// dispatch serves itself and the base-thread commands) has its place in the
// front end: each is named in the page's scripts, except the launcher's
// ("/shutdown", "/die"), the control panel's ("/setMaxRate", "/traceon",
// "/traceoff", "/traceAPICalls", "/traceAPICallsOff", which the panel's own
// links send) and "/shutdownIfRequired", which ends the process.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const TABLE = ['/saveHedgeMarketOffset', '/hedgeMarket', '/isClosed', '/getEventMarketInfo', '/getEventMarketData',
  '/getMarketPrices', '/getLadderPrices', '/getGlobalStakes', '/setGlobalStakes', '/getFilters', '/getAccountStatus',
  '/setFilters', '/addFavourite', '/binFavourite', '/getFavourites', '/loadLanguage', '/getTools',
  '/hedgeScrollRunner', '/setToolStopLoss', '/setToolTickOffset', '/setToolBack', '/setToolLay',
  '/setToolFillOrKill', '/setToolDripFeed', '/setToolAutoHedge', '/setToolChaser', '/setToolOCO',
  '/setToolStopEntry', '/dropLadder', '/addLadder', '/setActiveWindow', '/getActiveWindow', '/setInitialMarket',
  '/getInitialMarket', '/placeStopLoss', '/getBets', '/betRunner', '/hedgeBetRunner', '/cancelBet',
  '/cancelAllBets', '/nudgeBackLayBet', '/repriceBet', '/cancelPriceBets', '/movePriceBets', '/lockBet', '/search',
  '/getVersion', '/setMaxRate', '/getStatus', '/appStatus', '/setOperatingMode', '/setTrainingWallet',
  '/isUsingTwoStep', '/setUsingTwoStep', '/pauseAPI', '/resumeAPI', '/traceon', '/traceoff', '/traceAPICalls',
  '/traceAPICallsOff', '/admin', '/shutdown'];
const BASE_THREAD = ['/getClosedMarketStats', '/getActiveBets', '/nextHorseRace', '/getMarketRunners',
  '/getRunnerSilk', '/getMarketInfo', '/getSubMenu', '/getAllSports', '/login', '/logoff'];
const DISPATCH = ['/die', '/shutdownIfRequired'];
const NOT_THE_PAGES = ['/shutdown', '/die', '/setMaxRate', '/traceon', '/traceoff', '/traceAPICalls',
  '/traceAPICallsOff', '/shutdownIfRequired'];

// Code only: a path a comment names has no place in the page. Block
// comments, whole-line comments and comments after " // " go.
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').split('\n')
    .map((line) => (/^\s*\/\//.test(line) ? '' : line.replace(/\s\/\/\s.*$/, ''))).join('\n');
}

// The page's scripts: the modules index.html loads and those they import,
// without their comments. A file nothing loads has no place in the page,
// and request.js names base-thread paths only to read their replies (a
// path named there alone would be sent by nothing).
function scripts() {
  const root = process.env.OV_STAGED_HTDOCS;
  const html = fs.readFileSync(path.join(root, 'index.html'), 'utf8');
  const queue = [...html.matchAll(/<script[^>]*\ssrc="([^"]+)"/g)].map((m) => path.join(root, m[1]));
  const texts = [];
  const done = new Set();
  while (queue.length > 0) {
    const file = queue.shift();
    if (done.has(file)) continue;
    done.add(file);
    const code = withoutComments(fs.readFileSync(file, 'utf8'));
    for (const m of code.matchAll(/(?:^|[\s;])(?:import|export)\b[^'"`;]*?from\s*['"](\.[^'"]+)['"]|import\(\s*['"](\.[^'"]+)['"]/g))
      queue.push(path.join(path.dirname(file), m[1] || m[2]));
    if (path.basename(file) !== 'request.js') texts.push(code);
  }
  assert.ok(done.size > 10, 'modules found: ' + done.size);
  return texts.join('\n');
}

// A path is named as a quoted address, with or without its leading "/"
// (relative links and new tabs), the query possibly following.
function named(code, command) {
  const name = command.slice(1).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp('[\'"`]/?' + name + '[\'"`?]').test(code);
}

test('the list here is the server\'s: every path its command table and dispatch serve', () => {
  assert.strictEqual(TABLE.length, 62);
  assert.strictEqual(BASE_THREAD.length, 10);
  // The tool panels' rows come from their own table.
  const source = ['web/command_table.cpp', 'app/tool_panels.cpp']
    .map((file) => fs.readFileSync(path.join(process.env.OV_SOURCE, file), 'utf8')).join('\n');
  const served = new Set(source.match(/"\/[A-Za-z]+"/g).map((quoted) => quoted.slice(1, -1)));
  assert.deepStrictEqual([...served].sort(), [...TABLE, ...BASE_THREAD, ...DISPATCH]
    .filter((p, i, all) => all.indexOf(p) === i).sort());
});

test('every command path but the eight that are no page\'s is named in the page\'s scripts', () => {
  const code = scripts();
  const wanted = [...TABLE, ...BASE_THREAD].filter((p) => !NOT_THE_PAGES.includes(p));
  assert.strictEqual(wanted.length, 66);
  const missing = wanted.filter((p) => !named(code, p));
  assert.deepStrictEqual(missing, [], 'paths without a place in the page: ' + missing.join(' '));
});

test('a path named only in a comment does not count', () => {
  const code = withoutComments(['// "/getStatus" is polled', '/* "/appStatus" */', 'request("/getVersion"); // "/admin"']
    .join('\n'));
  assert.deepStrictEqual(['/getStatus', '/appStatus', '/getVersion', '/admin'].filter((p) => named(code, p)),
    ['/getVersion']);
});

test('the eight are not sent by the page', () => {
  const code = scripts();
  const sent = NOT_THE_PAGES.filter((p) => named(code, p));
  assert.deepStrictEqual(sent, []);
});
