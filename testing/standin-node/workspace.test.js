import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startStandinNode } from './index.js';

let node;
let outside;
before(async () => {
  node = await startStandinNode();
  outside = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-outside-'));
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret');
  fs.symlinkSync(outside, path.join(node.workspace, 'link-out'));
});
after(async () => {
  await node.stop();
  fs.rmSync(outside, { recursive: true, force: true });
});

const api = (method, p, body, headers) => node.request(method, p, { body, headers });

test('workspace files stay inside the workspace', async () => {
  assert.equal((await api('PUT', '/api/v1/files/content', { path: 'docs/a.txt', content: 'hello 世界' })).status, 200);
  const read = (await api('GET', '/api/v1/files/content?path=docs%2Fa.txt')).body.data;
  assert.deepEqual([read.content, read.binary, read.truncated], ['hello 世界', false, false]);
  const root = (await api('GET', '/api/v1/files')).body.data.entries;
  const docs = root.find((e) => e.name === 'docs');
  assert.deepEqual([docs.path, docs.type], ['docs', 'dir']);

  const refused = [
    ['GET', '/api/v1/files/content?path=..%2F..%2Fetc%2Fpasswd'],
    ['GET', '/api/v1/files/content?path=link-out%2Fsecret.txt'],
    ['PUT', '/api/v1/files/content', { path: 'link-out/new.txt', content: 'x' }],
    ['POST', '/api/v1/files/delete', { paths: ['docs/../../x'] }],
    ['POST', '/api/v1/files/rename', { path: 'docs/a.txt', name: '../b.txt' }],
  ];
  for (const [method, p, body] of refused) {
    const res = await api(method, p, body);
    assert.equal(res.status, 400, `${method} ${p} ${JSON.stringify(body)}`);
  }
  assert.equal(fs.existsSync(path.join(outside, 'new.txt')), false);
  assert.equal((await api('GET', '/api/v1/files', undefined, { 'X-Project-Id': 'nope' })).body.error.code, 'project_not_found');

  const ticket = (await api('POST', '/api/v1/files/ticket', { path: 'docs/a.txt' })).body.data;
  const part = await fetch(`${node.url}${ticket.url}`, { headers: { Range: 'bytes=0-4' } });
  assert.equal(part.status, 206);
  assert.equal(await part.text(), 'hello');

  const zip = Buffer.from((await api('POST', '/api/v1/files/zip', { paths: ['docs'] })).body.data.base64, 'base64');
  const list = execFileSync('python3', ['-c', 'import sys,zipfile,io; z=zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())); z.testzip(); print(sorted(z.namelist()))'], { input: zip }).toString();
  assert.equal(list.trim(), "['docs/', 'docs/a.txt']");
});

test('shell commands, terminals and git run for real in the workspace', async () => {
  const run = (await api('POST', '/api/v1/shell', { command: 'echo hi; exit 3', timeoutSeconds: 10 })).body.data;
  assert.deepEqual([run.stdout, run.exit_code, run.running], ['hi\n', 3, false]);

  const stream = node.openSse('/api/v1/terminals/stream');
  const term = (await api('POST', '/api/v1/terminals', { label: 'main' })).body.data.terminal;
  await api('POST', `/api/v1/terminals/${term.id}/input`, { data: 'echo from-terminal\n' });
  let seen = '';
  for await (const r of stream.records) {
    if (r.data.terminalId === term.id && r.data.kind === 'data') seen += Buffer.from(r.data.data, 'base64').toString();
    if (seen.includes('from-terminal')) break;
  }
  stream.close();
  assert.equal((await api('GET', `/api/v1/terminals/${term.id}/replay`)).body.data.meta.pty, true);
  assert.equal((await api('DELETE', `/api/v1/terminals/${term.id}`)).status, 200);

  execFileSync('git', ['init', '-q', node.workspace]);
  const status = (await api('GET', '/api/v1/git/status')).body.data;
  assert.ok(status.entries.some((e) => e.file === 'docs/a.txt' && e.status === '??'));
  assert.equal((await api('POST', '/api/v1/git/stage', { paths: ['docs/a.txt'] })).body.data.ok, true);
  assert.equal((await api('POST', '/api/v1/git/commit', { message: 'first' })).body.data.ok, true);
  assert.deepEqual((await api('GET', '/api/v1/git/log')).body.data.commits.map((c) => c.subject), ['first']);
  const bad = await api('POST', '/api/v1/git/checkout', { branch: '--orphan', create: false });
  assert.equal(bad.status, 400, 'a branch name cannot smuggle an option');
});
