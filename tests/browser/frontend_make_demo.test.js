// The demo scenario through `make demo`'s own script (tools/demo.sh) on test
// ports: the built server and the staged front end, the login the script
// prints, a training bet placed from the slip and cancelled.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const path = require('node:path');
const h = require('./harness.js');
const f = require('./frontend_support.js');

const TEST = 'frontend_make_demo';
let demo;
let output = '';
let browser;
let port;

before(async () => {
  port = await h.freeBasePort();
  demo = spawn('bash', [path.join(process.env.OV_SOURCE, 'tools/demo.sh')], {
    env: { ...process.env, DEMO_PORT: String(port), DEMO_OVSRV: process.env.OVSRV,
      DEMO_HTDOCS: process.env.OV_STAGED_HTDOCS },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  demo.stdout.on('data', (chunk) => { output += chunk; });
  await h.waitFor(async () => output.includes('Ctrl-C ends the demo'), 90000, 'make demo to start');
  browser = await h.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (demo) {
    demo.kill('SIGTERM');
    await new Promise((resolve) => demo.once('exit', resolve));
  }
});

test('make demo: its printed login places and cancels a training bet', async () => {
  assert.match(output, new RegExp(`open http://127\\.0\\.0\\.1:${port}/`));
  assert.match(output, /Training/);
  const [, user, password] = output.match(/log in with user (\S+) and password (\S+)/);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await f.trainingBetScenario(page, `http://127.0.0.1:${port}`, { user, password },
    (name) => h.screenshot(page, TEST, name));
  await page.close();
});
