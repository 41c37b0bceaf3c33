// Runs the page-side API script in a minimal stand-in page and plays the relay's part of the message
// protocol, so the shape that the native relay and the web app rely on is checked here.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const source = readFileSync(new URL('./page_api.js', import.meta.url), 'utf8');

function page({ top = true } = {}) {
  const handlers = { message: [], mousedown: [] };
  const posted = [];
  const window = {
    addEventListener: (type, fn) => handlers[type].push(fn),
    // Delivery is asynchronous in a browser; the tests deliver by hand with `deliver`.
    postMessage: (data) => posted.push(structuredClone(data)),
  };
  window.top = top ? window : {};
  const document = { addEventListener: (type, fn) => handlers[type].push(fn) };
  const errors = [];
  vm.runInNewContext(source, { window, document, console: { error: (e) => errors.push(e) } });
  const deliver = (data, source = window) => handlers.message.forEach((fn) => fn({ data, source }));
  const calls = () => posted.filter((m) => m.__vyShell === 'call');
  return { window, handlers, deliver, calls, errors };
}

test('a call posts the agreed message and resolves with the reply value', async () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  const result = api.invoke('get_keep_awake', { a: 1 });
  assert.deepEqual(p.calls(), [{ __vyShell: 'call', id: 1, cmd: 'get_keep_awake', args: { a: 1 } }]);
  p.deliver({ __vyShell: 'reply', id: 1, ok: true, value: { on: true } });
  assert.deepEqual(await result, { on: true });
});

test('a refused call rejects with the bare message text', async () => {
  const p = page();
  const result = p.window.__VY_SHELL__.core.invoke('plugin:window|close');
  const refusal = 'Command plugin:window|close not allowed by ACL';
  p.deliver({ __vyShell: 'reply', id: 1, ok: false, error: refusal });
  await assert.rejects(result, (e) => e === refusal);
});

test('replies from other windows, unknown ids and foreign messages are ignored', async () => {
  const p = page();
  const result = p.window.__VY_SHELL__.invoke('x');
  p.deliver({ __vyShell: 'reply', id: 1, ok: true, value: 'forged' }, {});
  p.deliver({ __vyShell: 'reply', id: 99, ok: true, value: 'stray' });
  p.deliver('plain text');
  p.deliver(null);
  p.deliver({ __vyShell: 'reply', id: 1, ok: true, value: 'real' });
  assert.equal(await result, 'real');
});

test('calls without arguments send an empty object; the version and the name go to the app commands', () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  api.appVersion();
  api.app.getVersion();
  api.app.getName();
  api.app.getIdentifier();
  api.event.emit('vy://x', { n: 1 });
  assert.deepEqual(
    p.calls().map((m) => [m.id, m.cmd, m.args]),
    [
      [1, 'plugin:app|version', {}],
      [2, 'plugin:app|version', {}],
      [3, 'plugin:app|name', {}],
      [4, 'plugin:app|identifier', {}],
      [5, 'plugin:event|emit', { event: 'vy://x', payload: { n: 1 } }],
    ],
  );
});

test('arguments that cannot be sent reject at once', async () => {
  const p = page();
  await assert.rejects(p.window.__VY_SHELL__.invoke('x', { f() {} }), (e) => typeof e === 'string');
});

test('events reach the listeners of their name with the payload, until unlistened', () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  const seen = [];
  const off = api.listen('vy://a', (payload) => seen.push(['first', payload]));
  const second = (payload) => seen.push(['second', payload]);
  api.event.listen('vy://a', second);
  api.listen('vy://b', () => seen.push(['other']));
  api.__dispatch('vy://a', { n: 1 });
  off();
  api.__dispatch('vy://a', 2);
  api.event.unlisten('vy://a', second);
  api.__dispatch('vy://a', 3);
  assert.deepEqual(seen, [
    ['first', { n: 1 }],
    ['second', { n: 1 }],
    ['second', 2],
  ]);
});

test('a failing listener does not stop the others', () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  let reached = false;
  api.listen('e', () => {
    throw new Error('boom');
  });
  api.listen('e', () => (reached = true));
  api.__dispatch('e', null);
  assert.equal(reached, true);
  assert.equal(p.errors.length, 1);
});

test('a left press on a drag-marked element starts the window drag; a double click toggles maximise', () => {
  const p = page();
  const marked = { hasAttribute: (n) => n === 'data-vy-drag-region' };
  const plain = { hasAttribute: () => false };
  const press = (target, extra = {}) =>
    p.handlers.mousedown.forEach((fn) => fn({ target, button: 0, detail: 1, preventDefault() {}, ...extra }));
  press(marked);
  press(plain);
  press(marked, { button: 2 });
  press(marked, { detail: 2 });
  assert.deepEqual(
    p.calls().map((m) => m.cmd),
    ['plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize'],
  );
});

test('the object is defined once and only in the top frame', () => {
  assert.equal(page({ top: false }).window.__VY_SHELL__, undefined);
  const p = page();
  const first = p.window.__VY_SHELL__;
  vm.runInNewContext(source, { window: p.window, document: { addEventListener() {} }, console });
  assert.equal(p.window.__VY_SHELL__, first);
  assert.equal(typeof first.core.invoke, 'function');
});
