import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandinNode } from './index.js';

// Moves, copies and deletes of several paths go as far as they can and list each path that failed.

let node;
before(async () => {
  node = await startStandinNode();
});
after(async () => {
  await node.stop();
});

const api = async (method, p, body) => (await node.request(method, p, { body })).body;
const write = (p) => api('PUT', '/api/v1/files/content', { path: p, content: p });

test('a batch keeps going past the paths that fail, and says which and why', async () => {
  for (const p of ['b/a.txt', 'b/dir/x.txt', 'dest/a.txt', 'c.txt']) await write(p);
  const moved = (await api('POST', '/api/v1/files/move', { paths: ['b/a.txt', 'b/dir', 'gone.txt', 'dest', 'c.txt'], dest: 'dest' })).data;
  assert.deepEqual(moved.moved, [
    { from: 'b/dir', to: 'dest/dir' },
    { from: 'c.txt', to: 'dest/c.txt' },
  ]);
  assert.deepEqual(moved.failed.map((f) => f.path), ['b/a.txt', 'gone.txt', 'dest']);
  assert.match(moved.failed[0].error, /already exists/);
  assert.match(moved.failed[2].error, /into itself/);

  const copied = (await api('POST', '/api/v1/files/copy', { paths: ['dest', 'dest/c.txt'], dest: 'dest/dir' })).data;
  assert.deepEqual([copied.copied, copied.failed.map((f) => f.path)], [[{ from: 'dest/c.txt', to: 'dest/dir/c.txt' }], ['dest']]);

  const deleted = (await api('POST', '/api/v1/files/delete', { paths: ['dest/dir', 'nope'] })).data;
  assert.deepEqual([deleted.deleted, deleted.failed.map((f) => f.path)], [['dest/dir'], ['nope']]);
  // A path outside the workspace still refuses the whole request.
  assert.equal((await node.request('POST', '/api/v1/files/delete', { body: { paths: ['dest/a.txt', '../x'] } })).status, 400);
  assert.equal((await api('GET', '/api/v1/files/content?path=dest%2Fa.txt')).data.content, 'dest/a.txt');

  const renamed = (await api('POST', '/api/v1/files/rename', { path: 'dest/a.txt', name: 'z.txt' })).data;
  assert.deepEqual(renamed, { from: 'dest/a.txt', path: 'dest/z.txt' });
});
