// The browser files' runner (run_files.js) and the harness's port pick, on
// stand-in files that start no browser: the files start in the order given
// (the longest first), a file that hangs is stopped at its own limit and
// fails the run while the others still run, the run ends with the files'
// times, and a port for a server of a test's own lies below the system's
// range for outgoing sockets.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

const RUNNER = path.join(__dirname, 'run_files.js');

// Stand-in files in a fresh folder: name -> body; each logs its start.
function standIns(bodies) {
  const dir = h.tempDir('ovsrv-run-files-');
  const log = path.join(dir, 'log');
  const files = Object.entries(bodies).map(([name, body]) => {
    const file = path.join(dir, `${name}.test.js`);
    fs.writeFileSync(file, `require('fs').appendFileSync(${JSON.stringify(log)}, '${name}\\n');\n`
      + `require('node:test').test('${name}', async () => { ${body} });\n`);
    return file;
  });
  const started = () => fs.readFileSync(log, 'utf8').trim().split('\n');
  return { files, started };
}

function run(atOnce, files, env = {}, timeout = 60000) {
  const base = { ...process.env };
  delete base.OV_BROWSER_ONLY;
  delete base.NODE_TEST_CONTEXT;  // set for this file: the runner's node would run no file
  return spawnSync(process.execPath, [RUNNER, String(atOnce), ...files],
    { env: { ...base, ...env }, timeout, encoding: 'utf8' });
}

test('files start in the order given, not by name', () => {
  const { files, started } = standIns({ z_longest: '', m_middle: '', a_shortest: '' });
  const result = run(1, files);
  assert.strictEqual(result.status, 0, result.stdout + result.stderr);
  assert.deepStrictEqual(started(), ['z_longest', 'm_middle', 'a_shortest']);
});

test('a file that hangs is stopped at its limit and fails the run; one that fails runs once more alone; the others run and pass', () => {
  const { files, started } = standIns({ hangs: 'await new Promise(() => { setInterval(() => {}, 1000); });',
    fails: 'throw new Error("fails on purpose");', passes: '' });
  const begun = Date.now();
  const result = run(1, files, { OV_BROWSER_FILE_TIMEOUT: '3' }, 40000);
  assert.notStrictEqual(result.signal, 'SIGTERM', 'the runner waited for the hanging file');
  assert.strictEqual(result.status, 1, result.stdout + result.stderr);
  assert.ok(Date.now() - begun < 30000);
  assert.deepStrictEqual(started(), ['hangs', 'fails', 'passes', 'fails']);
  assert.match(result.stdout + result.stderr, /hangs.*(timed out|limit)/);
  assert.match(result.stdout, /# failed: hangs fails/);
});

test('a file that fails once and then passes alone is named flaky and the run passes', () => {
  const { files, started } = standIns({
    once: 'const fs = require("node:fs"); const mark = __filename + ".ran";'
      + ' if (!fs.existsSync(mark)) { fs.writeFileSync(mark, ""); throw new Error("first run"); }' });
  const result = run(1, files);
  assert.strictEqual(result.status, 0, result.stdout + result.stderr);
  assert.deepStrictEqual(started(), ['once', 'once']);
  assert.match(result.stdout, /# flaky \(failed, then passed alone\): once/);
});

test('the run ends with the files\' times, slowest first; "auto" picks how many run at once', () => {
  const { files } = standIns({ quick: '', slow: 'await new Promise((r) => { setTimeout(r, 2500); });' });
  const result = run('auto', files);
  assert.strictEqual(result.status, 0, result.stdout + result.stderr);
  const lines = result.stdout.trim().split('\n').slice(-4);
  assert.match(lines[0], /^# 2 of 2 files ended in \d+ s, \d at once; the slowest:$/);
  assert.match(lines[1], /^#\s+\d+ s {2}slow$/);
  assert.match(lines[2], /^#\s+\d+ s {2}quick$/);
  assert.strictEqual(lines[3], '# all 2 files passed');
});

test('a file that mostly waits runs beside the files counted for the cores', () => {
  // One at once: "counted" passes only once "waits", given after it, has begun.
  const { files, started } = standIns({
    counted: 'const fs = require("node:fs"); const log = require("node:path").join(__dirname, "log");'
      + ' for (let i = 0; i < 200 && !fs.readFileSync(log, "utf8").includes("waits"); ++i)'
      + ' await new Promise((r) => { setTimeout(r, 50); });'
      + ' if (!fs.readFileSync(log, "utf8").includes("waits")) throw new Error("ran alone");',
    waits: '' });
  fs.writeFileSync(files[1], '// runner: mostly waits\n' + fs.readFileSync(files[1], 'utf8'));
  const result = run(1, files);
  assert.strictEqual(result.status, 0, result.stdout + result.stderr);
  assert.deepStrictEqual(started().sort(), ['counted', 'waits']);
  assert.match(result.stdout, /# 2 of 2 files ended in \d+ s, 1 at once and 1 beside; the slowest:/);
});

test('no file matching OV_BROWSER_ONLY fails the run', () => {
  const { files } = standIns({ one: '' });
  const result = run(1, files, { OV_BROWSER_ONLY: 'nothing_by_this_name' });
  assert.strictEqual(result.status, 1);
  assert.match(result.stderr, /no browser test file matches/);
});

test('a port picked for a server of the test lies below the range for outgoing sockets', async () => {
  const low = Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
  for (let i = 0; i < 5; ++i) {
    const port = await h.freePort();
    assert.ok(port >= 1024 && port < low, `port ${port} in the range from ${low}`);
  }
});
