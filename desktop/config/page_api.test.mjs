// Runs the page-side API script in a minimal stand-in page and plays the relay's part of the event
// protocol, so the shape that the native relay and the web app rely on is checked here.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const source = readFileSync(new URL('./page_api.js', import.meta.url), 'utf8');

class CustomEvent {
  constructor(type, init = {}) {
    this.type = type;
    this.detail = init.detail ?? null;
    this.cancelable = init.cancelable === true;
    this.defaultPrevented = false;
  }
  preventDefault() {
    if (this.cancelable) this.defaultPrevented = true;
  }
}

function page({ top = true, relay = true } = {}) {
  const handlers = new Proxy({}, { get: (all, type) => (all[type] ??= []) });
  const taken = [];
  const window = {
    addEventListener: (type, fn) => handlers[type].push(fn),
    removeEventListener: (type, fn) => {
      const list = handlers[type];
      if (list.includes(fn)) list.splice(list.indexOf(fn), 1);
    },
    // As in a browser: every listener at once, and false when one cancelled the event.
    dispatchEvent: (event) => {
      handlers[event.type].slice().forEach((fn) => fn(event));
      return !event.defaultPrevented;
    },
  };
  // The relay's part: in its own world it reads a clone of the detail (none when the detail cannot be
  // cloned, and then it leaves the call), takes the call and cancels the event; answers go by hand below.
  if (relay) handlers.__vyShellCall.push((e) => {
    let detail;
    try {
      detail = structuredClone(e.detail);
    } catch {
      return;
    }
    taken.push(detail);
    e.preventDefault();
  });
  window.top = top ? window : {};
  const document = { addEventListener: (type, fn) => handlers[type].push(fn) };
  const errors = [];
  vm.runInNewContext(source, { window, document, CustomEvent, structuredClone, console: { error: (e) => errors.push(e) } });
  const deliver = (detail) => window.dispatchEvent(new CustomEvent('__vyShellReply', { detail }));
  // What the relay does with a text answer: an event of the window, the text as its detail.
  const deliverText = (id, detail) => window.dispatchEvent(new CustomEvent('__vyShellText:' + id, { detail }));
  const calls = () => taken;
  return { window, handlers, deliver, deliverText, calls, errors };
}

test('a call dispatches the agreed event and resolves with the reply value', async () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  const result = api.invoke('get_keep_awake', { a: 1 });
  assert.deepEqual(p.calls(), [{ id: 1, cmd: 'get_keep_awake', args: { a: 1 } }]);
  p.deliver({ id: 1, ok: true, value: { on: true } });
  assert.deepEqual(await result, { on: true });
});

test('a text answer comes as the event of its call, once, and its listener goes with the call', async () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  const first = api.invoke('read_local_file', { path: '/a' });
  const second = api.invoke('read_local_file', { path: '/b' });
  p.deliverText(2, 'QkJC');
  p.deliverText(1, 'QUFB');
  assert.equal(await first, 'QUFB');
  assert.equal(await second, 'QkJC');
  assert.equal(p.handlers['__vyShellText:1'].length, 0);
  // A call answered by its reply event (an error, or a value of another kind) leaves no text listener behind.
  const failed = api.invoke('read_local_file', { path: '/c' });
  p.deliver({ id: 3, ok: false, error: '不是文件' });
  await assert.rejects(failed, (e) => e === '不是文件');
  assert.equal(p.handlers['__vyShellText:3'].length, 0);
  p.deliverText(3, 'late');  // nothing is waiting: ignored
});

test('a refused call rejects with the bare message text', async () => {
  const p = page();
  const result = p.window.__VY_SHELL__.core.invoke('plugin:window|close');
  const refusal = 'Command plugin:window|close not allowed by ACL';
  p.deliver({ id: 1, ok: false, error: refusal });
  await assert.rejects(result, (e) => e === refusal);
});

test('replies to unknown ids and details that are no reply are ignored; a call is answered once', async () => {
  const p = page();
  const result = p.window.__VY_SHELL__.invoke('x');
  p.deliver({ id: 99, ok: true, value: 'stray' });
  p.deliver('plain text');
  p.deliver(null);
  p.deliver({ id: 1, ok: true, value: 'real' });
  p.deliver({ id: 1, ok: true, value: 'again' });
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

test('a call the relay cannot take rejects at once, saying why, and leaves nothing waiting', async () => {
  const p = page();
  let cloneError;
  try {
    structuredClone({ f() {} });
  } catch (e) {
    cloneError = e.message;
  }
  await assert.rejects(p.window.__VY_SHELL__.invoke('x', { f() {} }), (e) => e === cloneError);
  assert.deepEqual(p.calls(), []);
  assert.equal(p.handlers['__vyShellText:1'].length, 0);
  // With no relay in the page, a call that could be sent fails rather than waiting for ever.
  const alone = page({ relay: false });
  await assert.rejects(alone.window.__VY_SHELL__.invoke('get_keep_awake'), (e) => e === 'the desktop shell did not take the call get_keep_awake');
  p.deliver({ id: 1, ok: true, value: 'late' }); // the failed call is gone: ignored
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

test('a drag on a drag-marked element moves the window once past a few pixels; a click never does', async () => {
  const marked = { hasAttribute: (n) => n === 'data-vy-drag-region' };
  const plain = { hasAttribute: () => false };
  const down = (target, extra = {}) => ({ type: 'mousedown', target, button: 0, detail: 1, screenX: 100, screenY: 50, ...extra });
  const move = (dx, dy, buttons = 1) => ({ type: 'mousemove', screenX: 100 + dx, screenY: 50 + dy, buttons });
  const up = { type: 'mouseup' };
  const cases = [
    ['a click', [down(marked), move(1, 1), up], []],
    ['a drag past the threshold', [down(marked), move(2, 1), move(4, 1), move(20, 5), up], ['start_dragging']],
    ['the button came up before the pointer moved on', [down(marked), move(2, 0), up, move(30, 0, 0)], []],
    ['a move reported without the button', [down(marked), move(30, 0, 0), move(40, 0)], []],
    ['a drag on a plain element', [down(plain), move(30, 0)], []],
    ['a right-button drag', [down(marked, { button: 2 }), move(30, 0, 2)], []],
    ['a double click', [down(marked), up, down(marked, { detail: 2 }), up], ['internal_toggle_maximize']],
    ['two drags', [down(marked), move(9, 0), up, down(marked), move(0, 9), up], ['start_dragging', 'start_dragging']],
  ];
  for (const [name, events, expected] of cases) {
    const p = page();
    for (const e of events) p.handlers[e.type].forEach((fn) => fn({ preventDefault() {}, ...e }));
    assert.deepEqual(p.calls().map((m) => m.cmd), expected.map((c) => 'plugin:window|' + c), name);
  }
  // The shell refusing a move because the button is already up is no error; any other refusal is one.
  const p = page();
  for (const text of ['no mouse button is held', 'window not realized']) {
    p.handlers.mousedown.forEach((fn) => fn({ preventDefault() {}, ...down(marked) }));
    p.handlers.mousemove.forEach((fn) => fn(move(10, 0)));
    p.deliver({ __vyShell: 'reply', id: p.calls().at(-1).id, ok: false, error: text });
  }
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(p.errors, ['window not realized']);
});

test('the object is defined once and only in the top frame', () => {
  assert.equal(page({ top: false }).window.__VY_SHELL__, undefined);
  const p = page();
  const first = p.window.__VY_SHELL__;
  vm.runInNewContext(source, { window: p.window, document: { addEventListener() {} }, console });
  assert.equal(p.window.__VY_SHELL__, first);
  assert.equal(typeof first.core.invoke, 'function');
});

test('every member of the page API exists and each of its functions is one call through the bridge', () => {
  const members = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview',
    'webviewWindow', 'window', 'autostart', 'dialog', 'notification', 'updater'];
  const p = page();
  const api = p.window.__VY_SHELL__;
  for (const m of members) assert.equal(typeof api[m], 'object', m);
  // Commands whose names the shell's permission set knows, reached under their camel-case names.
  const table = [
    [api.window.internalToggleMaximize, 'plugin:window|internal_toggle_maximize'],
    [api.window.isMaximized, 'plugin:window|is_maximized'],
    [api.window.availableMonitors, 'plugin:window|available_monitors'],
    [api.webview.internalToggleDevtools, 'plugin:webview|internal_toggle_devtools'],
    [api.webviewWindow.startDragging, 'plugin:window|start_dragging'],
    [api.webviewWindow.webviewSize, 'plugin:webview|webview_size'],
    [api.autostart.isEnabled, 'plugin:autostart|is_enabled'],
    [api.path.resolveDirectory, 'plugin:path|resolve_directory'],
    [api.menu.setAsHelpMenuForNsapp, 'plugin:menu|set_as_help_menu_for_nsapp'],
    [api.tray.setShowMenuOnLeftClick, 'plugin:tray|set_show_menu_on_left_click'],
    [api.image.fromBytes, 'plugin:image|from_bytes'],
    [api.app.supportsMultipleWindows, 'plugin:app|supports_multiple_windows'],
    [api.dialog.open, 'plugin:dialog|open'],
    [api.dialog.confirm, 'plugin:dialog|message'],
    [api.notification.sendNotification, 'plugin:notification|notify'],
    [api.updater.check, 'plugin:updater|check'],
  ];
  table.forEach(([fn, key], i) => {
    assert.equal(typeof fn, 'function', key);
    fn();
    assert.equal(p.calls()[i].cmd, key);
  });
  assert.equal(p.calls().length, table.length);
  // Pure values, no call; and the mocks have no place in the program.
  assert.deepEqual({ ...api.dpi.LogicalSize(3, 4) }, { type: 'Logical', width: 3, height: 4 });
  assert.equal(p.calls().length, table.length);
});

test('message boxes name their buttons; the test doubles reject', async () => {
  const p = page();
  const api = p.window.__VY_SHELL__;
  api.dialog.ask('Sure?', 'Title');
  api.dialog.message('Done', { kind: 'info' });
  assert.deepEqual(p.calls().map((m) => m.args), [
    { message: 'Sure?', title: 'Title', buttons: 'YesNo' },
    { message: 'Done', kind: 'info', buttons: 'Ok' },
  ]);
  await assert.rejects(api.mocks.mockIPC(), (e) => e === 'mocks is not available in this shell');
});
