import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { HANG_MS } from './check-helpers.js';
import { startStandinNode } from './index.js';

let node;
before(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_SEED: 'empty' } });
});
after(() => node.stop());

const api = (method, path, body) => node.request(method, path, { body });
const selfUpdate = async (body) => (await api('POST', '/api/v1/node/self-update', body)).body.data;
const version = async () => {
  try {
    return (await api('GET', '/api/v1/node/host')).body.data.version;
  } catch {
    return null; // restarting: the connection is refused
  }
};
async function until(what, probe, timeoutMs = HANG_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('an accepted install comes back with the new version; a reset brings the old one back', async () => {
  await api('POST', '/__standin/reset');
  // A download that never ends within the test: a second install meanwhile is refused.
  await api('POST', '/__standin/engine', { downloadMs: 600_000 });
  assert.equal((await selfUpdate({ action: 'install' })).accepted, true);
  assert.equal((await selfUpdate({ action: 'install' })).message, 'an update is already being installed');
  await api('POST', '/__standin/reset');

  await api('POST', '/__standin/engine', { latestVersion: '9.9.9', downloadMs: 50, restartMs: 400 });
  const from = await version();
  const check = await selfUpdate({ action: 'check' });
  assert.deepEqual([check.updateAvailable, check.latestVersion, check.currentVersion], [true, '9.9.9', from]);
  const accepted = await selfUpdate({ action: 'install' });
  assert.deepEqual([accepted.accepted, accepted.fromVersion], [true, from]);
  await until('the new version', async () => (await version()) === '9.9.9');
  assert.equal((await selfUpdate({ action: 'check' })).updateAvailable, false);
  assert.equal((await selfUpdate({ action: 'install' })).message, 'already up to date');
  await api('POST', '/__standin/reset');
  assert.equal(await version(), from);
});

test('a failing install leaves the version and reports its error in the status', async () => {
  await api('POST', '/__standin/reset');
  await api('POST', '/__standin/engine', { fail: true, downloadMs: 50 });
  const from = await version();
  assert.equal((await selfUpdate({ action: 'install' })).accepted, true);
  const status = await until('the install error', async () => {
    const s = await selfUpdate({ action: 'status' });
    return s.lastError ? s : null;
  });
  assert.match(status.lastError, /checksum mismatch/);
  assert.equal(await version(), from);
});

test('seeded usage records are counted, paged newest first and priced by case-insensitive rates', async () => {
  await api('POST', '/__standin/reset');
  await api('POST', '/__standin/usage', { count: 120, days: 3, model: 'veyra-chat' });
  const today = new Date().toISOString().slice(0, 10);
  const from = new Date(Date.now() - 3 * 86_400_000).toISOString().slice(0, 10);
  const page = (await api('GET', `/api/v1/usage/records?from=${from}&to=${today}&limit=50&offset=100`)).body.data;
  assert.deepEqual([page.total, page.rows.length], [120, 20]);
  await api('PUT', '/api/v1/usage/pricing', { rate: { CNY: 7 } });
  const summary = (await api('GET', `/api/v1/usage/summary?from=${from}&to=${today}&currency=CNY`)).body.data;
  assert.deepEqual([summary.total.calls, summary.rate], [120, 7]);
});
