import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startStandinNode } from './index.js';
import { waitFor, watchStream } from './check-helpers.js';

// What an open editor relies on: each file answer names the file's state (size and modification time),
// a write can insist on the state it was edited from, and the notification stream tells every change the
// node makes (its own writes, an agent's, a restore, a pull or checkout) and every change made to the
// workspace from outside the node.

let node;
before(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '2', VYSTANDIN_KEEPALIVE_MS: '100' } });
});
after(() => node.stop());

const api = (method, p, body) => node.request(method, p, { body });
const read = async (p) => (await api('GET', `/api/v1/files/content?path=${encodeURIComponent(p)}`)).body.data;
const changeOf = (p) => (r) => r.data.kind === 'files_changed' && r.data.data.changes.some((c) => c.path === p);

test('a write that names an outdated state is refused, and every write is announced with the new state', async () => {
  const notes = watchStream(node, '/api/v1/notifications/stream');
  await notes.opened();
  try {
    const first = (await api('PUT', '/api/v1/files/content', { path: 'edit/a.txt', content: 'one' })).body.data;
    const seen = await notes.until(changeOf('edit/a.txt'), 'the write announced');
    assert.equal(seen.data.projectId, 'desktop');
    assert.deepEqual(seen.data.data.changes, [{ path: 'edit/a.txt', type: 'file', size: 3, mtime: first.mtime }]);
    const loaded = await read('edit/a.txt');
    assert.deepEqual([loaded.size, loaded.mtime], [3, first.mtime]);

    // Someone else writes; the editor's write from the old state is refused and changes nothing.
    await new Promise((r) => setTimeout(r, 5));
    const theirs = (await api('PUT', '/api/v1/files/content', { path: 'edit/a.txt', content: 'theirs' })).body.data;
    const stale = await api('PUT', '/api/v1/files/content', { path: 'edit/a.txt', content: 'mine', expected: { size: 3, mtime: first.mtime } });
    assert.deepEqual([stale.status, stale.body.error.code], [409, 'file_changed']);
    assert.equal((await read('edit/a.txt')).content, 'theirs');
    const fresh = await api('PUT', '/api/v1/files/content', { path: 'edit/a.txt', content: 'mine', expected: { size: theirs.size, mtime: theirs.mtime } });
    assert.equal(fresh.status, 200);
    assert.equal((await read('edit/a.txt')).content, 'mine');

    // null: the file must not exist; a malformed state is refused as such.
    assert.equal((await api('PUT', '/api/v1/files/content', { path: 'edit/a.txt', content: 'x', expected: null })).status, 409);
    assert.equal((await api('PUT', '/api/v1/files/content', { path: 'edit/new.txt', content: 'x', expected: null })).status, 200);
    assert.equal((await api('PUT', '/api/v1/files/content', { path: 'edit/a.txt', content: 'x', expected: 'v1' })).status, 400);

    await api('POST', '/api/v1/files/delete', { paths: ['edit/new.txt'] });
    const gone = await notes.until((r) => r.data.kind === 'files_changed' && r.data.data.changes.some((c) => c.path === 'edit/new.txt' && c.deleted), 'the delete announced');
    assert.ok(gone);
  } finally {
    await notes.close();
  }
});

test('an agent write, a restore and a git checkout are announced', async () => {
  const notes = watchStream(node, '/api/v1/notifications/stream');
  await notes.opened();
  try {
    const created = (await api('POST', '/api/v1/sessions', {})).body.data;
    const sid = created.sessionId;
    await api('PATCH', `/api/v1/sessions/${sid}/mode`, { mode: 'auto' });
    await api('POST', `/api/v1/sessions/${sid}/turns`, { input: '写个文件 [write] [noask]' });
    const written = await notes.until(changeOf('standin-notes.md'), 'the agent write announced');
    assert.equal(written.data.data.changes[0].size, fs.statSync(path.join(node.workspace, 'standin-notes.md')).size);

    const turns = await waitFor(async () => {
      const listed = (await api('GET', `/api/v1/sessions/${sid}/changes`)).body.data.turns;
      return listed.length > 0 && listed;
    }, { what: 'the turn with its changes' });
    const before = notes.records().length;
    await api('POST', `/api/v1/sessions/${sid}/changes/${turns[0].turn}/restore`, {});
    await notes.until((r, i) => i >= before && changeOf('standin-notes.md')(r), 'the restore announced');

    const repo = path.join(node.workspace, 'repo');
    fs.mkdirSync(repo, { recursive: true });
    const g = (...args) => execFileSync('git', ['-C', repo, '-c', 'user.name=t', '-c', 'user.email=t@x', ...args]);
    g('init', '-q', '-b', 'main');
    fs.writeFileSync(path.join(repo, 'f.txt'), 'main\n');
    g('add', '.');
    g('commit', '-q', '-m', 'one');
    g('checkout', '-q', '-b', 'other');
    fs.writeFileSync(path.join(repo, 'f.txt'), 'other\n');
    g('commit', '-q', '-am', 'two');
    assert.equal((await api('POST', '/api/v1/git/checkout', { repo: 'repo', branch: 'main' })).body.data.ok, true);
    const swept = await notes.until((r) => r.data.kind === 'files_changed' && r.data.data.under === 'repo', 'the checkout announced');
    assert.deepEqual(swept.data.data.changes, []);
  } finally {
    await notes.close();
  }
});

test('changes made outside the node are told as its own writes are, and its own writes are told once', async () => {
  const notes = watchStream(node, '/api/v1/notifications/stream');
  await notes.opened();
  const ws = (rel) => path.join(node.workspace, rel);
  const told = (rel) => notes.records().filter(changeOf(rel)).map((r) => r.data.data.changes.find((c) => c.path === rel));
  try {
    // A file of the node's, appended to by a shell.
    await api('PUT', '/api/v1/files/content', { path: 'outside/a.txt', content: 'one\n' });
    await notes.until(changeOf('outside/a.txt'), 'the node\'s own write');
    fs.appendFileSync(ws('outside/a.txt'), 'x\n');
    const st = fs.statSync(ws('outside/a.txt'));
    await waitFor(() => told('outside/a.txt').some((c) => c.size === st.size), { what: 'the outside append told' });
    assert.deepEqual(told('outside/a.txt').at(-1), { path: 'outside/a.txt', type: 'file', size: st.size, mtime: st.mtime.toISOString() });

    // A folder made outside, with a file written into it at once: the watch follows it from its first file.
    fs.mkdirSync(ws('outside/new/deeper'), { recursive: true });
    fs.writeFileSync(ws('outside/new/deeper/b.txt'), 'b');
    await waitFor(() => told('outside/new/deeper/b.txt').some((c) => c.size === 1), { what: 'a file in a new folder told' });
    fs.appendFileSync(ws('outside/new/deeper/b.txt'), 'b');
    await waitFor(() => told('outside/new/deeper/b.txt').some((c) => c.size === 2), { what: 'a later change there told' });

    // Removed outside, the folder with what it held: told as gone, and the node carries on.
    fs.rmSync(ws('outside/new'), { recursive: true });
    await waitFor(() => told('outside/new').some((c) => c.deleted), { what: 'the removed folder told' });
    // A removed folder's own watch names the folder itself, never a path inside it that never was.
    assert.deepEqual([...told('outside/new/new'), ...told('outside/new/deeper/deeper')], []);

    // The node's own write: once, not again when the watch sees it. A later outside write is told after
    // anything the watch saw of the node's write, so once it is there, no echo can follow.
    const before = told('outside/c.txt').length;
    await api('PUT', '/api/v1/files/content', { path: 'outside/c.txt', content: 'node' });
    fs.writeFileSync(ws('outside/marker.txt'), 'later');
    await waitFor(() => told('outside/marker.txt').length > 0, { what: 'the marker told' });
    assert.equal(told('outside/c.txt').length - before, 1, 'the node\'s own write told once');
  } finally {
    await notes.close();
  }
});

test('a project folder removed from outside stops nothing, and a project made later is watched', async () => {
  const notes = watchStream(node, '/api/v1/notifications/stream');
  await notes.opened();
  const root = fs.mkdtempSync(path.join(node.dataDir, 'proj-'));
  try {
    const project = (await api('POST', '/api/v1/projects', { name: 'Later', workspaceRoot: root })).body.data;
    fs.mkdirSync(path.join(root, 'sub'));
    fs.writeFileSync(path.join(root, 'sub/x.txt'), 'x');
    const inProject = (r) => r.data.kind === 'files_changed' && r.data.projectId === project.id;
    await notes.until((r) => inProject(r) && r.data.data.changes.some((c) => c.path === 'sub/x.txt'), 'a change in the new project told');
    fs.rmSync(root, { recursive: true });
    await notes.until((r) => inProject(r) && r.data.data.changes.some((c) => c.path === 'sub' && c.deleted), 'its folder removed');
    // Still serving and still watching the other projects.
    fs.writeFileSync(path.join(node.workspace, 'after-removal.txt'), 'y');
    await notes.until(changeOf('after-removal.txt'), 'a change told after the removal');
    await api('DELETE', `/api/v1/projects/${project.id}`);
  } finally {
    await notes.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
