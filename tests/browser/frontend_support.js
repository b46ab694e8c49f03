// Helpers of the front-end tests: the test exchange's control server, a
// record of every request the page makes, the page's login, and the probe
// that tells whether the server serves the commands a test needs.
'use strict';

const assert = require('node:assert');
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

// One call to the demo instance's (number 0) control server; resolves to its JSON.
function control(server, method, operation, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? '' : JSON.stringify(body);
    const request = http.request({
      host: '127.0.0.1', port: server.exchange.control, method,
      path: `/instances/0/${operation}`, agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) },
    }, (reply) => {
      let text = '';
      reply.on('data', (chunk) => { text += chunk; });
      reply.on('end', () => {
        if (reply.statusCode !== 200) {
          reject(new Error(`control ${operation}: ${reply.statusCode} ${text}`));
          return;
        }
        resolve(JSON.parse(text));
      });
    });
    request.on('error', reject);
    request.end(data);
  });
}

// The exchange's recorded requests whose path names `operation`.
async function exchangeCalls(server, operation) {
  const records = await control(server, 'GET', 'records');
  return records.requests.filter((r) => r.path.includes(operation));
}

// Every request of the page with its outcome: { url, status } (status 0:
// failed without a reply).
function track(page) {
  const seen = [];
  page.on('requestfinished', (request) => {
    const response = request.response();
    seen.push({ url: request.url(), status: response ? response.status() : 0 });
  });
  page.on('requestfailed', (request) => seen.push({ url: request.url(), status: 0,
    failure: request.failure() && request.failure().errorText }));
  return seen;
}

// Every request went to the server's own origin and got an answer other
// than 400 or 404.
function assertCleanRequests(seen, origin, allowClosed = []) {
  assert.ok(seen.length > 0);
  for (const entry of seen) {
    assert.ok(entry.url.startsWith(origin + '/'), `request to another origin: ${entry.url}`);
    const pathName = new URL(entry.url).pathname;
    if (allowClosed.includes(pathName)) continue;
    assert.ok(entry.status !== 400 && entry.status !== 404 && entry.status !== 0,
      `${entry.url} got ${entry.status} ${entry.failure || ''}`);
  }
}

// The paths among `paths` the server does not serve (404) yet.
async function unserved(server, paths) {
  const missing = [];
  for (const target of paths) {
    const reply = await h.plainGet(server.main, target).catch(() => ({ status: 0 }));
    if (reply.status === 404) missing.push(target);
  }
  return missing;
}

async function visible(page, selector) {
  return page.$eval(selector, (e) => !e.hidden && e.offsetParent !== null).catch(() => false);
}

// Fills and sends the login form; waits until the session or a message shows.
async function logIn(page, user, password) {
  await page.waitForSelector('#loginScreen:not([hidden])');
  await page.$eval('#loginUser', (e) => { e.value = ''; });
  await page.type('#loginUser', user);
  await page.type('#loginPassword', password);
  await page.click('#loginButton');
  await h.waitFor(async () => (await visible(page, '#session')) || (await visible(page, '#loginMessage')),
    20000, 'the login to end');
}

// No script of the front end writes markup or runs text as code.
function scanForMarkupWriters(root) {
  const found = [];
  const banned = /\b(innerHTML|outerHTML|insertAdjacentHTML|document\.write|eval\s*\(|new\s+Function)\b/;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(js|html)$/.test(entry.name)) {
        fs.readFileSync(full, 'utf8').split('\n').forEach((line, i) => {
          if (banned.test(line)) found.push(`${full}:${i + 1}: ${line.trim()}`);
        });
      }
    }
  };
  walk(root);
  return found;
}

module.exports = {
  control, exchangeCalls, track, assertCleanRequests, unserved, visible, logIn, scanForMarkupWriters,
};
