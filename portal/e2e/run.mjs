// Browser tests: serves the built app (portal/dist; build it first with `npm run build`) from a small
// static server, starts the stand-in local node and the stand-in Hub, runs every e2e/*.e2e.mjs test in
// Chromium and ends with the line "N passed, N failed". Exits non-zero when a test failed or nothing could
// run. The files are shared out between a few worker processes (VY_E2E_JOBS, by default half the cores this process may run on, at
// most 4), each with its own browser, static server and stand-ins: most of a browser test's time is spent
// waiting, so they overlap well.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { CHROMIUM, TEST_HANG_MS, launchBrowser, pendingWaits, registered, until } from './harness.mjs';
import { startStandinNode } from '../../testing/standin-node/index.js';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { serveAppFile } from '../../testing/app-files/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
// VY_E2E_DIST serves another build folder; VY_E2E_ONLY runs only the test files whose names contain it.
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');

// As the Hub serves the app: see testing/app-files.
function startStaticServer() {
  const server = http.createServer((req, res) => {
    if (serveAppFile(dist, req, res)) return;
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function withTimeout(promise, ms, name) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => {
        const waiting = [...pendingWaits].map((w) => w.what);
        reject(new Error(`${name}: timed out after ${ms} ms${waiting.length ? `, waiting for ${waiting.join('; ')}` : ''}`));
      }, ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function main() {
  if (!fs.existsSync(path.join(dist, 'index.html'))) {
    console.error(`e2e: ${dist}/index.html is missing; build the app first (npm run build)`);
    return { passed: 0, failed: 1 };
  }
  if (!fs.existsSync(CHROMIUM)) {
    console.error(`e2e: no Chromium at ${CHROMIUM}`);
    return { passed: 0, failed: 1 };
  }
  const only = process.env.VY_E2E_ONLY;
  const given = process.env.VY_E2E_FILES;
  const files = given
    ? given.split(',').filter(Boolean)
    : fs.readdirSync(here).filter((f) => f.endsWith('.e2e.mjs') && (!only || f.includes(only))).sort();
  const jobs = Math.min(files.length, Number(process.env.VY_E2E_JOBS) || Math.max(1, Math.min(4, Math.floor(os.availableParallelism() / 2))));
  if (!given && jobs > 1) return runShards(files, jobs);
  for (const f of files) await import(pathToFileURL(path.join(here, f)).href);

  const server = await startStaticServer();
  const baseUrl = `http://127.0.0.1:${server.address().port}`;
  const hub = await startStandinHub();
  // The node's Hub relay answers the app's pages only, and passes their requests on to this Hub only (a test
  // with a Hub of its own names it to the node; each test starts again from these).
  const node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '15', VYSTANDIN_HUB_URL: hub.url, VYSTANDIN_APP_ORIGIN: baseUrl } });
  let passed = 0;
  let failed = 0;
  try {
    for (const { name, fn } of registered) {
      const browsers = [];
      const t = {
        baseUrl,
        node,
        hub,
        until,
        async browser(options) {
          const b = await launchBrowser(options);
          browsers.push(b);
          return b;
        },
      };
      const started = Date.now();
      try {
        await node.request('POST', '/__standin/reset');
        hub.reset();
        pendingWaits.clear();
        await withTimeout(fn(t), TEST_HANG_MS, name);
        const pageErrors = browsers.flatMap((b) => b.errors);
        if (pageErrors.length) throw new Error(`page error: ${pageErrors.map((e) => e.message).join('; ')}`);
        passed++;
        console.log(`ok   ${name} (${Date.now() - started} ms)`);
      } catch (err) {
        failed++;
        console.log(`FAIL ${name}\n     ${String(err?.stack ?? err).split('\n').join('\n     ')}`);
      } finally {
        for (const b of browsers) await b.close();
      }
    }
  } finally {
    await hub.stop();
    await node.stop();
    await new Promise((resolve) => server.close(resolve));
  }
  return { passed, failed };
}

/** The files shared out by size (a stand-in for their running time) over `jobs` worker processes. */
async function runShards(files, jobs) {
  const shards = Array.from({ length: jobs }, () => ({ files: [], weight: 0 }));
  const bySize = files.map((f) => ({ f, size: fs.statSync(path.join(here, f)).size })).sort((a, b) => b.size - a.size);
  for (const { f, size } of bySize) {
    const lightest = shards.reduce((a, b) => (b.weight < a.weight ? b : a));
    lightest.files.push(f);
    lightest.weight += size;
  }
  // Failures are said again at the end: a log kept only by its tail still names them.
  const failures = [];
  const results = await Promise.all(
    shards.map(
      (shard, i) =>
        new Promise((resolve) => {
          const child = spawn(process.execPath, [fileURLToPath(import.meta.url)], {
            env: { ...process.env, VY_E2E_FILES: shard.files.join(',') },
            stdio: ['ignore', 'pipe', 'pipe'],
          });
          let summary = null;
          let failing = null;
          const relay = (stream, out) => {
            let rest = '';
            stream.on('data', (chunk) => {
              const lines = (rest + chunk).split('\n');
              rest = lines.pop();
              for (const line of lines) {
                const m = /^(\d+) passed, (\d+) failed$/.exec(line);
                if (m) summary = { passed: Number(m[1]), failed: Number(m[2]) };
                else out.write(`[${i + 1}] ${line}\n`);
                if (line.startsWith('FAIL ')) failures.push((failing = [`[${i + 1}] ${line}`]));
                else if (failing && line.startsWith('     ') && failing.length < 6) failing.push(line);
                else failing = null;
              }
            });
          };
          relay(child.stdout, process.stdout);
          relay(child.stderr, process.stderr);
          child.on('close', (code) => {
            // A worker that died before its summary counts as a failure, never as nothing to run.
            if (!summary && code !== 0) failures.push([`[${i + 1}] worker ended with code ${code} before its summary`]);
            resolve(summary ?? { passed: 0, failed: code === 0 ? 0 : 1 });
          });
        }),
    ),
  );
  if (failures.length) console.log(`\nFailed:\n${failures.map((f) => f.join('\n')).join('\n')}`);
  return results.reduce((a, r) => ({ passed: a.passed + r.passed, failed: a.failed + r.failed }), { passed: 0, failed: 0 });
}

let result;
try {
  result = await main();
} catch (err) {
  console.error(err);
  result = { passed: 0, failed: 1 };
}
console.log(`${result.passed} passed, ${result.failed} failed`);
process.exit(result.failed > 0 || result.passed === 0 ? 1 : 0);
