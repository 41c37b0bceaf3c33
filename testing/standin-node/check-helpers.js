// Shared by the stand-in's own tests.

import assert from 'node:assert/strict';
import net from 'node:net';
import { parseSseText } from './lib/sse-parse.js';

// One GET exactly as the desktop supervisor's loopback client sends it
// (HTTP/1.1, Connection: close, optional bearer), answering the raw bytes split up.
export function supervisorGet(port, path, key) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('connect', () => {
      socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n`
        + (key ? `Authorization: Bearer ${key}\r\n` : '') + '\r\n');
    });
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('end', () => {
      const raw = Buffer.concat(chunks).toString('utf8');
      const cut = raw.indexOf('\r\n\r\n');
      const head = raw.slice(0, cut);
      resolve({ raw, head, status: Number(head.split(' ')[1]), body: raw.slice(cut + 4) });
    });
  });
}

export function freePort() {
  return new Promise((resolve) => {
    const srv = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// How long a wait for something that is going to happen may take before the test fails naming it: only a
// hang reaches it, so it is far above what the wait takes even on a machine busy with other work.
export const HANG_MS = 60_000;

export async function waitFor(check, { timeoutMs = HANG_MS, stepMs = 25, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

// Reads a stream as raw text (for framing checks) and as records (for logic).
export function watchStream(node, path) {
  const controller = new AbortController();
  let text = '';
  const done = (async () => {
    const res = await fetch(`${node.url}${path}`, {
      headers: { Authorization: `Bearer ${node.adminKey}`, Accept: 'text/event-stream' },
      signal: controller.signal,
    });
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/event-stream/);
    const decoder = new TextDecoder();
    for await (const chunk of res.body) text += decoder.decode(chunk, { stream: true });
  })().catch((err) => {
    if (err.name !== 'AbortError') throw err;
  });
  const records = () => [...parseSseText(text.slice(0, text.lastIndexOf('\n\n') + 2))];
  return {
    text: () => text,
    records,
    /** Resolves once the server has accepted the connection, so nothing sent after it is missed. */
    opened: () => waitFor(() => text.includes('stream open'), { what: `${path} open` }),
    async until(pred, what = 'record') {
      const deadline = Date.now() + HANG_MS;
      for (;;) {
        const hit = records().find(pred);
        if (hit) return hit;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 10));
      }
    },
    async close() {
      controller.abort();
      await done;
    },
  };
}

