// Test helper: start the stand-in node as a child process, the way the real sidecar runs,
// and talk to it.
//
//   const node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '5' } });
//   const info = await node.request('GET', '/api/v1/node/info');   // admin key by default
//   const sse = node.openSse('/api/v1/events/stream');              // async iterator of records
//   await node.stop();
//
// startStandinNode({dataDir, workspace, env, port = 0, args = [], waitHealthy = true,
//                   timeoutMs = 60000, nodeBin = process.execPath, entry = SERVER_ENTRY})
//   → {url, port, adminKey, tenantKey, dataDir, workspace, pid, child, exited, output(),
//      request(), openSse(), stop()}
// Folders not given are made in the temporary folder and removed by stop(). The child's
// standard input is a pipe: if the test process dies, the node exits too.
// env values replace the launch environment; a value of null removes a variable.
// timeoutMs only turns a node that never starts into an error: a busy machine can take many seconds to
// start one, so it is far above what a start takes on an idle one.
// With waitHealthy false it returns as soon as the node printed its port (or, for
// knobs that never listen, once it exited: check `exited`).
// `entry` lets a test start the server through another script, e.g. a sidecar layout
// sidecar/dist/server/index.js containing `import(<file URL of server.js>)` beside a
// sidecar/package.json: the reported engine version is then that package's version.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateNodeKey, readAdminKey, readTenantKey } from './lib/node-files.js';
import { parseSseText } from './lib/sse-parse.js';

export const SERVER_ENTRY = path.join(path.dirname(fileURLToPath(import.meta.url)), 'server.js');
export { parseSseText };

const LAUNCH_VARIABLES = /^(HOST|PORT|TENANT_ID|TENANT_API_KEY|ADMIN_API_KEY|NODE_MODE|DATA_DIR|WORKSPACE|NODE_ENV|VYAGENT_.*|VYSTANDIN_.*)$/;

function launchEnv({ dataDir, workspace, port, tenantKey, env }) {
  const base = Object.fromEntries(Object.entries(process.env).filter(([k]) => !LAUNCH_VARIABLES.test(k)));
  const out = {
    ...base,
    HOST: '127.0.0.1',
    PORT: String(port),
    TENANT_ID: 'desktop',
    TENANT_API_KEY: tenantKey,
    NODE_MODE: 'desktop',
    DATA_DIR: dataDir,
    WORKSPACE: workspace,
    VYAGENT_EXIT_WITH_PARENT: '1',
    VYAGENT_PARENT_PID: String(process.pid),
  };
  for (const [k, v] of Object.entries(env || {})) {
    if (v === null || v === undefined) delete out[k];
    else out[k] = String(v);
  }
  return out;
}

async function healthy(url) {
  try {
    const res = await fetch(`${url}/healthz`);
    return res.status === 200 && (await res.json()).status === 'ok';
  } catch {
    return false;
  }
}

export async function startStandinNode({
  dataDir, workspace, env = {}, port = 0, args = [], waitHealthy = true, timeoutMs = 60_000, nodeBin = process.execPath,
  entry = SERVER_ENTRY,
} = {}) {
  const made = [];
  const tmp = (prefix) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    made.push(dir);
    return dir;
  };
  dataDir = dataDir ? path.resolve(dataDir) : tmp('standin-data-');
  workspace = workspace ? path.resolve(workspace) : tmp('standin-ws-');
  const childEnv = launchEnv({ dataDir, workspace, port, tenantKey: env.TENANT_API_KEY ?? generateNodeKey(), env });

  const child = spawn(nodeBin, [entry, ...args], { env: childEnv, stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  let listenPort = null;
  let onPort;
  const portKnown = new Promise((resolve) => { onPort = resolve; });
  const collect = (chunk) => {
    output += chunk.toString('utf8');
    const m = /standin-node: listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(output);
    if (m && listenPort === null) {
      listenPort = Number(m[1]);
      onPort(listenPort);
    }
  };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let hasExited = false;
  exited.then(() => { hasExited = true; });

  const cleanup = () => {
    for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
  };
  const stop = async () => {
    if (!hasExited) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    }
    cleanup();
  };

  const deadline = Date.now() + timeoutMs;
  let timer;
  const first = await Promise.race([
    portKnown.then(() => 'port'),
    exited.then(() => 'exit'),
    new Promise((resolve) => { timer = setTimeout(() => resolve('timeout'), timeoutMs); }),
  ]);
  clearTimeout(timer);
  if (first === 'timeout' || (first === 'exit' && waitHealthy)) {
    await stop();
    throw new Error(`stand-in node did not start (${first}):\n${output}`);
  }
  const url = listenPort === null ? null : `http://127.0.0.1:${listenPort}`;
  if (waitHealthy) {
    while (!(await healthy(url))) {
      if (hasExited || Date.now() > deadline) {
        await stop();
        throw new Error(`stand-in node did not become healthy:\n${output}`);
      }
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  const tenantId = childEnv.TENANT_ID;
  const node = {
    url,
    port: listenPort,
    dataDir,
    workspace,
    pid: child.pid,
    child,
    exited,
    get adminKey() { return readAdminKey(dataDir) ?? childEnv.ADMIN_API_KEY ?? null; },
    get tenantKey() { return readTenantKey(dataDir, tenantId) ?? childEnv.TENANT_API_KEY ?? null; },
    output: () => output,
    stop,
    // JSON request; answers {status, body} with the parsed body (null when empty).
    async request(method, p, { body, key = node.adminKey, headers = {} } = {}) {
      const h = { ...headers };
      if (key !== null) h.Authorization = `Bearer ${key}`;
      if (body !== undefined) h['Content-Type'] = 'application/json';
      const res = await fetch(`${url}${p}`, { method, headers: h, body: body === undefined ? undefined : JSON.stringify(body) }).catch((e) => {
        // fetch says only "fetch failed": what failed is in its cause.
        throw new Error(`${method} ${p}: ${e.message} (${e.cause?.code ?? e.cause?.message ?? 'no cause given'})`, { cause: e });
      });
      const text = await res.text();
      return { status: res.status, headers: res.headers, body: text ? JSON.parse(text) : null };
    },
    // Opens an SSE stream; `records` yields {event, data (parsed)} as they arrive.
    openSse(p, { key = node.adminKey } = {}) {
      const controller = new AbortController();
      const response = fetch(`${url}${p}`, {
        headers: { Authorization: `Bearer ${key}`, Accept: 'text/event-stream' },
        signal: controller.signal,
      });
      async function* records() {
        const res = await response;
        if (res.status !== 200) throw new Error(`SSE ${p} answered ${res.status}`);
        const decoder = new TextDecoder();
        let buffer = '';
        try {
          for await (const chunk of res.body) {
            buffer += decoder.decode(chunk, { stream: true });
            let cut;
            while ((cut = buffer.indexOf('\n\n')) !== -1) {
              const block = buffer.slice(0, cut + 2);
              buffer = buffer.slice(cut + 2);
              yield* parseSseText(block);
            }
          }
        } catch (err) {
          if (err.name !== 'AbortError') throw err;
        }
      }
      return { response, records: records(), close: () => controller.abort() };
    },
  };
  return node;
}
