import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startStandinNode, SERVER_ENTRY } from './index.js';
import { freePort, isAlive, waitFor, supervisorGet } from './check-helpers.js';

const tmpDir = (p) => fs.mkdtempSync(path.join(os.tmpdir(), p));
const readJson = (f) => JSON.parse(fs.readFileSync(f, 'utf8'));

test('a child start writes the node files and stop leaves no process', async () => {
  const node = await startStandinNode({ env: { TENANT_API_KEY: 'tenant-key-1' } });
  try {
    const admin = readJson(path.join(node.dataDir, 'admin.json'));
    assert.match(admin.apiKey, /^[0-9a-f]{64}$/);
    assert.deepEqual(readJson(path.join(node.dataDir, 'tenants', 'desktop', 'config.json')), { apiKey: 'tenant-key-1' });
    assert.equal(fs.readFileSync(path.join(node.dataDir, 'server-port'), 'utf8'), `${node.port}\n`);
    for (const f of ['admin.json', path.join('tenants', 'desktop', 'config.json')]) {
      assert.equal(fs.statSync(path.join(node.dataDir, f)).mode & 0o777, 0o600, `${f} is private`);
    }
    const launch = readJson(path.join(node.dataDir, 'standin-launch.json'));
    assert.equal(launch.env.TENANT_API_KEY, '<set, 12 chars>', 'keys are not copied into the launch record');
    assert.equal(launch.env.VYAGENT_EXIT_WITH_PARENT, '1');
    assert.equal(launch.startedAs, 'child');
    const fleet = await supervisorGet(node.port, '/api/v1/fleet/status', admin.apiKey);
    assert.equal(fleet.status, 200);
  } finally {
    await node.stop();
  }
  assert.equal(isAlive(node.pid), false);
  assert.equal(fs.existsSync(node.dataDir), false, 'temporary folders are removed');
});

test('admin key: ADMIN_API_KEY when there is no admin.json, the existing file afterwards', async () => {
  const dataDir = tmpDir('standin-keys-');
  try {
    const first = await startStandinNode({ dataDir, env: { ADMIN_API_KEY: 'from-env-1' } });
    assert.equal(first.adminKey, 'from-env-1');
    await first.stop();
    const second = await startStandinNode({ dataDir, env: { ADMIN_API_KEY: 'from-env-2' } });
    try {
      assert.equal(readJson(path.join(dataDir, 'admin.json')).apiKey, 'from-env-1');
      assert.equal((await second.request('GET', '/api/v1/fleet/status', { key: 'from-env-1' })).status, 200);
      assert.equal((await second.request('GET', '/api/v1/fleet/status', { key: 'from-env-2' })).status, 401);
    } finally {
      await second.stop();
    }
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

test('a task start: serve arguments win over PORT and DATA_DIR', async () => {
  const port = await freePort();
  const dataDir = tmpDir('standin-task-');
  const node = await startStandinNode({
    args: ['serve', '--host', '127.0.0.1', '--port', String(port), '--data-dir', dataDir],
    env: { PORT: '1', DATA_DIR: '/nonexistent/standin', ADMIN_API_KEY: null, VYAGENT_EXIT_WITH_PARENT: null },
  });
  try {
    assert.equal(node.port, port);
    assert.equal(fs.readFileSync(path.join(dataDir, 'server-port'), 'utf8'), `${port}\n`);
    assert.equal(readJson(path.join(dataDir, 'standin-launch.json')).startedAs, 'task');
    assert.ok(fs.existsSync(path.join(dataDir, 'admin.json')));
  } finally {
    await node.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

test('the engine version comes from the sidecar package.json the supervisor reads', async () => {
  const sidecar = tmpDir('standin-sidecar-');
  fs.mkdirSync(path.join(sidecar, 'dist', 'server'), { recursive: true });
  fs.writeFileSync(path.join(sidecar, 'package.json'), '{"version":"0.3.25"}');
  const entry = path.join(sidecar, 'dist', 'server', 'index.js');
  fs.writeFileSync(entry, `import(${JSON.stringify(pathToFileURL(SERVER_ENTRY).href)});\n`);
  const node = await startStandinNode({ entry });
  try {
    assert.equal((await node.request('GET', '/api/v1/node/info')).body.data.version, '0.3.25');
  } finally {
    await node.stop();
    fs.rmSync(sidecar, { recursive: true, force: true });
  }
});

// Each way the starter can disappear ends the node.
test('the node exits when whoever started it is gone', async (t) => {
  await t.test('VYAGENT_PARENT_PID exits', async () => {
    const parent = spawn('sleep', ['30']);
    const node = await startStandinNode({ env: { VYAGENT_PARENT_PID: String(parent.pid) } });
    try {
      parent.kill('SIGKILL');
      await waitFor(() => !isAlive(node.pid), { what: 'node exit' });
    } finally {
      await node.stop();
    }
  });

  await t.test('standard input (a pipe) closes', async () => {
    const node = await startStandinNode();
    try {
      node.child.stdin.end();
      await waitFor(() => !isAlive(node.pid), { what: 'node exit' });
    } finally {
      await node.stop();
    }
  });

  await t.test('the starting process exits (re-parenting)', async () => {
    const dataDir = tmpDir('standin-orphan-');
    const starter = `
      const { spawn } = require('node:child_process');
      const c = spawn(process.execPath, [${JSON.stringify(SERVER_ENTRY)}], {
        stdio: 'ignore', detached: true,
        env: { PATH: process.env.PATH, PORT: '0', DATA_DIR: ${JSON.stringify(dataDir)} },
      });
      console.log(c.pid); c.unref();
      const port = require('node:path').join(${JSON.stringify(dataDir)}, 'server-port');
      const started = Date.now();
      const poll = setInterval(() => {
        if (require('node:fs').existsSync(port) || Date.now() - started > 5000) process.exit(0);
      }, 20);`;
    const proc = spawn(process.execPath, ['-e', starter]);
    let out = '';
    proc.stdout.on('data', (c) => { out += c; });
    await new Promise((r) => proc.on('exit', r));
    const pid = Number(out.trim());
    try {
      assert.ok(fs.existsSync(path.join(dataDir, 'server-port')), 'it was running');
      await waitFor(() => !isAlive(pid), { what: 'orphaned node exit' });
    } finally {
      if (isAlive(pid)) process.kill(pid, 'SIGKILL');
      fs.rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
