// Runs the browser test files given after the count of files to run at
// once, in their order, with node's test runner; exits with its status.
// OV_BROWSER_ONLY, a regular expression, keeps the files whose name it
// matches (OV_BROWSER_ONLY=frontend_login runs that file alone).
'use strict';

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const [atOnce, ...files] = process.argv.slice(2);
const only = process.env.OV_BROWSER_ONLY ? new RegExp(process.env.OV_BROWSER_ONLY) : null;
const chosen = files.filter((file) => !only || only.test(path.basename(file, '.test.js')));
if (chosen.length === 0) {
  console.error(`no browser test file matches ${process.env.OV_BROWSER_ONLY}`);
  process.exit(1);
}
const run = spawnSync(process.execPath, ['--test', `--test-concurrency=${atOnce}`, ...chosen],
  { stdio: 'inherit' });
process.exit(run.status === null ? 1 : run.status);
