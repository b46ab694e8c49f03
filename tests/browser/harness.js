// The real-browser harness: ovsrv (and, when asked, the local test
// exchange) in a temporary HOME on free ports, Debian's chromium driven by
// puppeteer-core with a fresh profile, screenshots under
// $OV_SCREENSHOTS/<test>/. Paths come from CTest's environment:
// OVSRV (the built server), OV_STAGED_HTDOCS (the staged front end),
// OV_SOURCE (the source tree), OV_SCREENSHOTS.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// How many times its quiet-machine bound a wait for the page, the server
// or the exchange may take before it fails (OV_BROWSER_PATIENCE, at least
// 1): on a busy or two-core machine all three run several times slower. A
// wait ends as soon as what it waits for holds, so only a failing wait
// takes longer.
const PATIENCE = Math.max(1, Number(process.env.OV_BROWSER_PATIENCE) || 1);
function limit(ms) { return ms * PATIENCE; }

function tempDir(prefix) { return fs.mkdtempSync(path.join(os.tmpdir(), prefix)); }

// Whether something accepts on 127.0.0.1:port.
function accepting(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port }, () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

function bindable(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

// The lowest port the system hands out to sockets bound to no port (the
// browser's own, the test exchange's): a server's ports lie below it.
function ephemeralLow() {
  try {
    return Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  } catch (error) {
    return 32768;
  }
}

// A base port whose six ports were free a moment ago, below the system's
// range for unnamed sockets.
async function freeBasePort() {
  const span = Math.max(1000, ephemeralLow() - 6 - 20000);
  for (let attempt = 0; attempt < 200; ++attempt) {
    const base = 20000 + Math.floor(Math.random() * span);
    let all = true;
    for (let i = 0; i < 6 && all; ++i) all = await bindable(base + i);
    if (all) return base;
  }
  throw new Error('no free ports');
}

// One port free a moment ago for a server a test starts itself, below the
// system's range as well: a port the system picked would be taken by any
// outgoing socket between the pick and that server's bind.
async function freePort() {
  const span = Math.max(1000, ephemeralLow() - 20000);
  for (let attempt = 0; attempt < 200; ++attempt) {
    const port = 20000 + Math.floor(Math.random() * span);
    if (await bindable(port)) return port;
  }
  throw new Error('no free ports');
}

// Until test() holds, at most limit(ms).
async function waitFor(test, ms, what) {
  const deadline = Date.now() + limit(ms);
  while (Date.now() < deadline) {
    if (await test()) return;
    await sleep(50);
  }
  throw new Error('timed out waiting for ' + what);
}

// The test exchange's certificates, made once for the files of a run
// rather than by every exchange at its start (four RSA keys: seconds each
// time). They are made into a folder of their own and renamed into place,
// so files starting together agree on one set; the folder's name changes
// every ten days, well within the certificates' thirty. Without
// OV_TEST_CERTS each exchange makes its own. Resolves to the folder or null.
const CERT_FILES = ['ca', 'localhost', 'wrongname', 'untrusted'].flatMap((n) => [n + '.pem', n + '.key']);

function testCertificates() {
  if (!process.env.OV_TEST_CERTS) return null;
  const folder = path.join(process.env.OV_TEST_CERTS, String(Math.floor(Date.now() / 864e6)));
  if (CERT_FILES.every((name) => fs.existsSync(path.join(folder, name)))) return folder;
  fs.mkdirSync(process.env.OV_TEST_CERTS, { recursive: true });
  const made = fs.mkdtempSync(folder + '.making-');
  const { execFileSync } = require('node:child_process');
  execFileSync('python3', ['-c', 'import sys; sys.path.insert(0, sys.argv[1]); import certs; '
    + 'certs.make_certificates(sys.argv[2])', path.join(process.env.OV_SOURCE, 'tests/test_exchange'), made]);
  try {
    fs.renameSync(made, folder);
  } catch (error) {
    fs.rmSync(made, { recursive: true, force: true });  // another file's set came first
    if (!CERT_FILES.every((name) => fs.existsSync(path.join(folder, name)))) throw error;
  }
  return folder;
}

// The local test exchange in demo mode, its configuration written into
// HOME/.Orvello/exchange.conf; resolves to { process, caFile, user, password,
// control } (control: the port of its control server).
async function startExchange(home) {
  const dir = path.join(home, 'exchange');
  const config = path.join(home, '.Orvello', 'exchange.conf');
  const certificates = testCertificates();
  if (certificates) {
    fs.mkdirSync(dir, { recursive: true });
    for (const name of CERT_FILES) fs.copyFileSync(path.join(certificates, name), path.join(dir, name));
  }
  const child = spawn('python3', [path.join(process.env.OV_SOURCE, 'tests/test_exchange/exchange.py'),
    'demo', '--dir', dir, '--config', config, '--lifetime', '600'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  await waitFor(async () => /SSL_CERT_FILE=(\S+)/.test(out) && fs.existsSync(config), 60000, 'the test exchange');
  const login = out.match(/# login: user=(\S+) password=(\S+)/) || [];
  const control = out.match(/# control port (\d+)/) || [];
  return { process: child, caFile: out.match(/SSL_CERT_FILE=(\S+)/)[1], user: login[1], password: login[2],
    control: Number(control[1]) };
}

// ovsrv in a fresh HOME with the staged front end installed, as `make run`
// does; trace at level 4 in HOME/trace.txt. options.exchange also starts
// the test exchange and trusts its CA.
async function startServer(options = {}) {
  const home = tempDir('ovsrv-browser-');
  const data = path.join(home, '.Orvello');
  fs.mkdirSync(data, { mode: 0o700 });
  fs.cpSync(process.env.OV_STAGED_HTDOCS, path.join(data, 'htdocs'), { recursive: true });
  const env = { ...process.env, HOME: home };
  let exchange = null;
  if (options.exchange) {
    exchange = await startExchange(home);
    env.SSL_CERT_FILE = exchange.caFile;
  }
  const base = await freeBasePort();
  env.OVSRV_BASE_PORT = String(base);
  const trace = path.join(home, 'trace.txt');
  const child = spawn(process.env.OVSRV, ['-t', '4', '-T', trace], {
    cwd: home, env, stdio: ['ignore', 'ignore', 'inherit'],
  });
  let exited = null;
  child.on('exit', (code) => { exited = code; });
  await waitFor(async () => exited === null && (await accepting(base + 5)) && (await accepting(base)),
    60000, 'ovsrv to accept');
  return {
    home, base, main: base + 5, trace, exchange,
    alive: () => exited === null,
    traceText: () => (fs.existsSync(trace) ? fs.readFileSync(trace, 'utf8') : ''),
    async stop() {
      if (exited === null) child.kill('SIGKILL');
      if (exchange) exchange.process.kill('SIGTERM');
      await sleep(100);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// A GET from outside any browser (no Origin, Referer or fetch metadata).
function plainGet(port, target) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port, path: target, agent: false }, (reply) => {
      let body = '';
      reply.on('data', (chunk) => { body += chunk; });
      reply.on('end', () => resolve({ status: reply.statusCode, headers: reply.headers, body }));
    });
    request.on('error', reject);
  });
}

// Chromium, headless, with a fresh profile; `args` are added to the flags.
async function launchBrowser(args = []) {
  const profile = tempDir('ovsrv-chromium-');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile, timeout: limit(30000),
    args: [...CHROMIUM_FLAGS, ...args],
  });
  // Puppeteer's own waits (30 s unless given) get the same patience, on
  // the pages a test opens and on those the page opens itself.
  const openPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => {
    const page = await openPage(...args);
    page.setDefaultTimeout(limit(30000));
    return page;
  };
  browser.on('targetcreated', async (target) => {
    const page = await target.page().catch(() => null);
    if (page) page.setDefaultTimeout(limit(30000));
  });
  // The profile goes once Chromium's process has ended: until then it may
  // still write there, and a removal would fail and wait through its retries
  // (seconds at every close, the event loop blocked).
  browser.process().once('exit', () => {
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 3, retryDelay: 100 });
    } catch (error) {
      // a left-over folder in the temporary directory
    }
  });
  return browser;
}

async function screenshot(page, test, name) {
  const dir = path.join(process.env.OV_SCREENSHOTS, test);
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, name + '.png'), fullPage: true });
}

// A test file's end: its browser closed first (its pages stop polling),
// then its server and test exchange; either may be missing when the
// file's start failed.
async function stopAll(browser, server) {
  if (browser) await browser.close();
  if (server) await server.stop();
}

module.exports = {
  sleep, limit, tempDir, freeBasePort, freePort, waitFor, startServer, plainGet, launchBrowser, screenshot, stopAll,
};
