// Runs the browser test files given after how many to run at once (a
// number, or "auto": from the cores this process may run on, which
// taskset or a container may make fewer than the machine has), each with
// node's test runner, starting them in the order given (node's runner
// would sort them by name). OV_BROWSER_ONLY, a regular expression, keeps
// the files whose name it matches (OV_BROWSER_ONLY=frontend_login runs
// that file alone). Each file runs in a process group of its own, so that
// its browser, server and exchange end with it: it is killed after
// OV_BROWSER_FILE_TIMEOUT seconds (600), the run's files still running
// after OV_BROWSER_RUN_LIMIT seconds (none), and all of them on SIGTERM or
// SIGINT. A file's output is printed when it ends, and the slowest files
// with their times at the end of the run. Exits 0 when every file passed,
// else 1. A file with the line "// runner: mostly waits" (one that spends
// most of its time waiting on the server, say for its bet-history reader a
// minute after a close) starts first, beside the files counted for the
// cores: its wait then takes no file's turn.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Each file's browser, server and exchange keep about two thirds of a
// core busy, in bursts, and mostly wait on the page's polls: two files
// share two cores well, and more than four at once made files miss their
// waits on eight.
function filesAtOnce(text) {
  if (text !== 'auto') return Math.max(1, Number(text) || 1);
  const cores = os.availableParallelism();
  return Math.max(Math.min(2, cores), Math.min(4, Math.floor(cores / 2)));
}

const [atOnceText, ...files] = process.argv.slice(2);
const atOnce = filesAtOnce(atOnceText);
const only = process.env.OV_BROWSER_ONLY ? new RegExp(process.env.OV_BROWSER_ONLY) : null;
const chosen = files.filter((file) => !only || only.test(path.basename(file, '.test.js')));
if (chosen.length === 0) {
  console.error(`no browser test file matches ${process.env.OV_BROWSER_ONLY}`);
  process.exit(1);
}
const WAITS = /^\/\/ runner: mostly waits$/m;
const beside = chosen.filter((file) => WAITS.test(fs.readFileSync(file, 'utf8')));
const counted = chosen.filter((file) => !beside.includes(file));
const fileLimitMs = 1000 * (Number(process.env.OV_BROWSER_FILE_TIMEOUT) || 600);
const runLimitMs = 1000 * (Number(process.env.OV_BROWSER_RUN_LIMIT) || 0);

const running = new Set();  // child processes, each its group's leader
const times = [];            // [{ name, seconds, how }] of the files ended
const runStarted = Date.now();

// The files' times, slowest first, as the run's last lines (a CI log may
// keep only those): where the run's time goes.
function printTimes() {
  const slowest = [...times].sort((a, b) => b.seconds - a.seconds).slice(0, 10);
  console.log(`# ${times.length} of ${chosen.length} files ended in ${Math.round((Date.now() - runStarted) / 1000)} s,`
    + ` ${atOnce} at once${beside.length ? ` and ${beside.length} beside` : ''}; the slowest:`);
  for (const { name, seconds, how } of slowest) console.log(`#   ${String(seconds).padStart(4)} s  ${name}${how === 'passed' ? '' : ` (${how})`}`);
}

function signalGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch (error) {
    // the group has ended
  }
}

// SIGTERM first: the file's puppeteer then closes its browser, which runs
// in a group of its own.
const GRACE_MS = 5000;
function stopGroup(child) {
  signalGroup(child, 'SIGTERM');
  setTimeout(() => signalGroup(child, 'SIGKILL'), GRACE_MS).unref();
}

function stopAll(why) {
  console.error(why);
  printTimes();
  for (const child of running) signalGroup(child, 'SIGTERM');
  setTimeout(() => {
    for (const child of running) signalGroup(child, 'SIGKILL');
    process.exit(1);
  }, GRACE_MS);
}

// Resolves to whether `file` passed.
function runFile(file) {
  return new Promise((resolve) => {
    const name = path.basename(file, '.test.js');
    const started = Date.now();
    const child = spawn(process.execPath, ['--test', file], { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    running.add(child);
    const output = [];
    child.stdout.on('data', (chunk) => output.push(chunk));
    child.stderr.on('data', (chunk) => output.push(chunk));
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      stopGroup(child);
    }, fileLimitMs);
    child.on('exit', () => {
      clearTimeout(timer);
      signalGroup(child, 'SIGKILL');  // what the file left running ends with it
    });
    child.on('close', (code) => {
      running.delete(child);
      const seconds = Math.round((Date.now() - started) / 1000);
      const passed = code === 0 && !timedOut;
      const how = timedOut ? `timed out after ${fileLimitMs / 1000} s (its limit)` : passed ? 'passed' : 'failed';
      process.stdout.write(Buffer.concat(output));
      console.log(`# ${name}: ${how} in ${seconds} s`);
      times.push({ name, seconds, how });
      resolve(passed);
    });
  });
}

async function main() {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => stopAll(`stopped by ${signal}`));
  if (runLimitMs > 0) setTimeout(() => stopAll(`the run's limit of ${runLimitMs / 1000} s was reached`), runLimitMs).unref();
  const failed = [];
  const runOne = async (file) => {
    if (!(await runFile(file))) failed.push(path.basename(file, '.test.js'));
  };
  let next = 0;
  const worker = async () => {
    while (next < counted.length) await runOne(counted[next++]);
  };
  await Promise.all([...beside.map(runOne),
    ...Array.from({ length: Math.min(atOnce, counted.length) }, worker)]);
  // A file that failed (not one stopped at its limit) runs once more,
  // alone: a pass then is printed as a flaky file (both runs' output stand
  // above), not hidden.
  const flaky = [];
  const stopped = new Set(times.filter((t) => t.how.startsWith('timed out')).map((t) => t.name));
  for (const name of failed.filter((candidate) => !stopped.has(candidate))) {
    const file = chosen.find((candidate) => path.basename(candidate, '.test.js') === name);
    if (await runFile(file)) {
      failed.splice(failed.indexOf(name), 1);
      flaky.push(name);
    }
  }
  printTimes();
  if (flaky.length) console.log(`# flaky (failed, then passed alone): ${flaky.join(' ')}`);
  console.log(failed.length ? `# failed: ${failed.join(' ')}` : `# all ${chosen.length} files passed`);
  process.exit(failed.length ? 1 : 0);
}

main();
