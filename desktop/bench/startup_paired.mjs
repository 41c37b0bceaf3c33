// Start-up of the whole program against its references, as whole processes in alternating rounds, each
// comparison reported as the paired ratio's min/median/max (a busy machine slows both sides of a round alike).
//
//   program:  the real program, starting the stand-in local node as its child (no node service to adopt), in
//             a private world kept warm across runs; timed from its spawn to the "main page Finished" line it
//             writes when the MAIN window's page has loaded, to the chat composer's first showing in that page
//             (read through the engine's remote inspector, attached once the page has loaded), to "local node ready" (the supervisor saw the
//             node's first healthy answer, whatever the main thread was doing: the node is ready) and to
//             "desktop shell start" (the node has answered and the main thread, its windows built and the
//             engine's web process launched, begins the page's load).
//   bare:     a bare WebKitGTK view (startup_probe) loading the same built files over http from a loopback
//             server, to its load-finished. The page carries the globals the program gives its own (the
//             node's address and keys, the desktop mode) for a stand-in node that keeps running, so it shows
//             the console the program shows, not the Hub's sign-in page (console_page.mjs). The program is
//             timed with its developer tools on and the engine's inspector server running (that is how its
//             composer is read), so the bare view runs with the same: a view that can be inspected does more
//             as it loads (about a tenth more time on a busy machine), which the program alone carried.
//   chromium: Chromium `--app` on the same http address and page (warm profile, as a user's would be), to the
//             page's own load event, read from its navigation timing once it has loaded (nothing attaches
//             while the page loads), and to the composer's first showing (the same watch in every side: an
//             animation-frame poll installed once the page has loaded).
//   node:     the stand-in node started by hand, to its first /healthz answer: the reference of the program's
//             time to the node's answer.
//   old:      with --old, an earlier build of the program, timed as `program` (e.g. the build before a change).
//
// Run under a display (make bench runs it under xvfb-run).
// Usage: node --experimental-websocket startup_paired.mjs --program build/vyagent --probe build/bench/startup_probe
//          --dist portal/dist --standin testing/standin-node/server.js [--chromium /usr/bin/chromium]
//          [--old other/vyagent] [--rounds 7]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, mkdirSync, chmodSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { consoleGlobals, freePort, serveConsole, startStandin } from './console_page.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const need of ['program', 'probe', 'dist', 'standin']) {
  if (!args[need]) {
    console.error(`missing --${need}`);
    process.exit(2);
  }
}
const rounds = Math.max(5, Number(args.rounds ?? 7));
const chromium = args.chromium ?? '/usr/bin/chromium';
const dist = resolve(args.dist);
const work = mkdtempSync(join(tmpdir(), 'vy-startup-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const wallNow = () => performance.timeOrigin + performance.now();

// The console over http with the program's globals, backed by a stand-in node that keeps running: the bare
// view and Chromium show the same console the program shows.
const refNode = await startStandin(args.standin);
const consolePage = await serveConsole(dist, consoleGlobals(refNode.http, refNode.keys));
const pageUrl = consolePage.url;

// The epoch milliseconds at which the page first showed the chat composer (0 while it has not), the same
// watch as startup_probe's; installed on its first evaluation.
const COMPOSER_WATCH = "(() => { if (!window.__vyComposerWatch) { window.__vyComposerWatch = 1; const f = () => {" +
  " if (document.querySelector('.cq-rich-input')) window.__vyComposerAt = performance.timeOrigin + performance.now();" +
  ' else requestAnimationFrame(f); }; f(); } return window.__vyComposerAt || 0; })()';

function ended(child) {
  return child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((r) => child.once('exit', r));
}

// Resolves with the time (ms after `start`) at which `stream` first carries a line containing each of `marks`.
function watchLines(stream, marks, start) {
  const seen = {};
  let text = '';
  return new Promise((resolveAll, reject) => {
    stream.on('data', (chunk) => {
      const at = performance.now() - start;
      text += chunk;
      for (const mark of marks) if (!(mark in seen) && text.includes(mark)) seen[mark] = at;
      if (text.includes('local node service error')) reject(new Error('the node did not start: ' + text.slice(-400)));
      if (marks.every((m) => m in seen)) resolveAll(seen);
    });
    stream.on('end', () => reject(new Error('ended before ' + marks.filter((m) => !(m in seen)).join(', '))));
  });
}

// One start of a build of the program in its world; answers { main, node } in ms.
async function runProgram(bin, world) {
  mkdirSync(join(world, 'run'), { recursive: true });
  chmodSync(join(world, 'run'), 0o700);
  // The composer is read through the engine's remote inspector (a developer setting), attached once the page
  // has loaded, as Chromium's is.
  const inspector = await freePort();
  const env = { ...process.env, HOME: join(world, 'home'), VYAGENT_STATE_DIR: join(world, 'state'),
    XDG_RUNTIME_DIR: join(world, 'run'), XDG_CONFIG_HOME: join(world, 'config'), VYAGENT_NODE_BIN: process.execPath,
    VYAGENT_SERVER_ENTRY: resolve(args.standin), VYAGENT_DEBUG: '1', WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspector}` };
  const startWall = wallNow();
  const start = performance.now();
  const child = spawn(bin, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    const seen = await withDeadline(
      watchLines(child.stderr, ['local node ready', 'desktop shell start', 'main page Finished'], start), bin);
    const composer = (await withDeadline(webkitComposer(inspector), `${bin}: the composer`)) - startWall;
    return { main: seen['main page Finished'], node: seen['desktop shell start'], answered: seen['local node ready'], composer };
  } finally {
    child.kill('SIGTERM');
    await ended(child);
  }
}

// The composer's epoch time in the program's main page, through the engine's remote inspector.
async function webkitComposer(port) {
  let socket;
  for (;;) {
    const list = await (await fetch(`http://127.0.0.1:${port}/`)).text().catch(() => '');
    const row = list.split('<tr>').find((r) => r.includes('/index.html'));
    const m = row && /\/socket\/\d+\/\d+\/WebPage/.exec(row);
    if (m) {
      socket = `ws://127.0.0.1:${port}${m[0]}`;
      break;
    }
    await sleep(20);
  }
  return new Promise((resolveAt, reject) => {
    const ws = new WebSocket(socket);
    let id = 0;
    let target = null;
    const ask = () => {
      const inner = JSON.stringify({ id: ++id, method: 'Runtime.evaluate', params: { expression: COMPOSER_WATCH, returnByValue: true } });
      ws.send(JSON.stringify({ id: ++id, method: 'Target.sendMessageToTarget', params: { targetId: target, message: inner } }));
    };
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.method === 'Target.targetCreated' && !target) {
        target = msg.params.targetInfo.targetId;
        ask();
      }
      if (msg.method !== 'Target.dispatchMessageFromTarget') return;
      const value = JSON.parse(msg.params.message).result?.result?.value;
      if (typeof value !== 'number') return;
      if (value > 0) {
        ws.close();
        resolveAt(value);
      } else setTimeout(ask, 20);
    };
    ws.onerror = () => reject(new Error('the inspector connection failed'));
  });
}

async function runBare() {
  const inspector = await freePort();
  const start = performance.now();
  const home = join(work, 'bare');
  const child = spawn(resolve(args.probe), ['composer', pageUrl, 'inspectable'], { stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, HOME: home, XDG_CACHE_HOME: join(home, 'cache'), XDG_DATA_HOME: join(home, 'data'),
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspector}` } });
  let out = '';
  let said = '';
  child.stdout.on('data', (c) => (out += c));
  child.stderr.on('data', (c) => (said = (said + c).slice(-2000)));
  try {
    await withDeadline(watchLines(child.stdout, ['\n'], start), 'the bare view').catch(async (e) => {
      await ended(child);
      throw new Error(`the bare view (exit ${child.exitCode ?? child.signalCode}): ${e.message}\n${said}`);
    });
    const [main, composer] = out.trim().split(/\s+/).map(Number);
    return { main, composer };
  } finally {
    child.kill('SIGTERM');
    await ended(child);
  }
}

async function runChromium(profile) {
  rmSync(join(profile, 'DevToolsActivePort'), { force: true });
  const start = wallNow();
  const child = spawn(chromium, ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--disable-gpu',
    '--remote-debugging-port=0', `--user-data-dir=${profile}`, `--app=${pageUrl}`], { stdio: 'ignore' });
  try {
    return await withDeadline((async () => {
      let port;
      while (!port) {
        try {
          port = readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0];
        } catch {
          await sleep(20);
        }
      }
      for (;;) {
        const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json().catch(() => []);
        const page = targets.find((t) => t.type === 'page' && t.url.startsWith(pageUrl));
        if (page) {
          const loaded = await evaluate(page.webSocketDebuggerUrl,
            "(()=>{const n=performance.getEntriesByType('navigation')[0];return n&&n.loadEventEnd>0?performance.timeOrigin+n.loadEventEnd:0})()");
          if (loaded) {
            for (;;) {
              const composer = await evaluate(page.webSocketDebuggerUrl, COMPOSER_WATCH);
              if (composer > 0) return { main: loaded - start, composer: composer - start };
              await sleep(20);
            }
          }
        }
        await sleep(50);
      }
    })(), 'Chromium');
  } finally {
    child.kill();
    await ended(child);
  }
}

function evaluate(wsUrl, expression) {
  return new Promise((resolveValue, reject) => {
    const ws = new WebSocket(wsUrl);
    ws.onopen = () => ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.id !== 1) return;
      ws.close();
      resolveValue(msg.result?.result?.value);
    };
    ws.onerror = reject;
  });
}

// The stand-in node by hand: spawn to its first /healthz answer.
async function runNode(dataDir) {
  const port = await freePort();
  const start = performance.now();
  const child = spawn(process.execPath, [resolve(args.standin)], { stdio: 'ignore',
    env: { ...process.env, PORT: String(port), DATA_DIR: dataDir, VYAGENT_PARENT_PID: String(process.pid) } });
  try {
    return await withDeadline((async () => {
      for (;;) {
        try {
          const res = await fetch(`http://127.0.0.1:${port}/healthz`);
          if (res.ok) return performance.now() - start;
        } catch {}
        await sleep(1);
      }
    })(), 'the stand-in node');
  } finally {
    child.kill('SIGTERM');
    await ended(child);
  }
}

function withDeadline(promise, what, ms = 60000) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const sides = {
  program: () => runProgram(resolve(args.program), join(work, 'program')),
  bare: () => runBare(),
  chromium: () => runChromium(join(work, 'chromium')),
  node: () => runNode(join(work, 'node-data')),
};
if (args.old) sides.old = () => runProgram(resolve(args.old), join(work, 'old'));

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
function summary(title, a, b, as, bs, goal) {
  const ratios = sorted(as.map((x, i) => x / bs[i]));
  const med = median(ratios);
  const verdict = goal === undefined ? '' : `  (goal ≤ ${goal}×: ${med <= goal ? 'met' : 'NOT met'})`;
  return `[paired] ${title}: ${a} / ${b} = min ${ratios[0].toFixed(2)}× median ${med.toFixed(2)}× ` +
    `max ${ratios[ratios.length - 1].toFixed(2)}× over ${ratios.length} alternations ` +
    `(${median(as).toFixed(0)} ms vs ${median(bs).toFixed(0)} ms)${verdict}`;
}

try {
  const names = Object.keys(sides);
  for (const name of names) await sides[name]();  // warm-up: profiles, worlds, the page cache
  const results = Object.fromEntries(names.map((n) => [n, []]));
  for (let round = 0; round < rounds; round++) {
    // Alternate the order, so that no side always runs first on a calmer or busier machine.
    const order = round % 2 ? [...names].reverse() : names;
    for (const name of order) {
      results[name].push(await sides[name]());
      if (process.env.VY_BENCH_VERBOSE) console.error(round, name, JSON.stringify(results[name].at(-1)));
    }
  }
  const main = results.program.map((r) => r.main);
  const node = results.program.map((r) => r.node);
  const composer = results.program.map((r) => r.composer);
  const of = (side, key) => results[side].map((r) => r[key]);
  // Chromium spreads a page's work over threads (even without a GPU), the web engine here does most of it on
  // its one main thread: the rows against Chromium move with the cores, so the report names them.
  console.log(`start-up, paired, on ${availableParallelism()} cores:`);
  console.log(summary('start to the main page loaded, vs a bare WebKitGTK view on the same page', 'program', 'bare view',
    main, of('bare', 'main'), 1.1));
  console.log(summary('start to the main page loaded, vs Chromium --app on the same page over http', 'program', 'Chromium',
    main, of('chromium', 'main'), 1.1));
  console.log(summary('start to the composer in the page, vs a bare WebKitGTK view on the same page', 'program', 'bare view',
    composer, of('bare', 'composer')));
  console.log(summary('start to the composer in the page, vs Chromium --app on the same page over http', 'program', 'Chromium',
    composer, of('chromium', 'composer'), 1.25));
  console.log(summary("node ready: program start to the supervisor's first healthy answer, vs the stand-in's own spawn to /healthz",
    'program', 'stand-in', results.program.map((r) => r.answered), results.node, 1.15));
  console.log(summary('desktop shell start (the node has answered and the windows are built): program start to it, vs the ' +
    "stand-in's own spawn to /healthz", 'program', 'stand-in', node, results.node));
  if (args.old) {
    console.log(summary('start to the main page loaded, this build vs the given one', 'this build', 'given build', main,
      results.old.map((r) => r.main)));
    console.log(summary('start to the composer in the page, this build vs the given one', 'this build', 'given build', composer,
      results.old.map((r) => r.composer)));
    console.log(summary('node ready, this build vs the given one', 'this build', 'given build',
      results.program.map((r) => r.answered), results.old.map((r) => r.answered)));
    console.log(summary('desktop shell start, this build vs the given one', 'this build', 'given build', node,
      results.old.map((r) => r.node)));
  }
} finally {
  consolePage.close();
  refNode.stop();
  rmSync(work, { recursive: true, force: true });
}
