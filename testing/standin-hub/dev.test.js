import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { installationPasswords, PASSWORDS_FILE } from './dev.js';
import { SEED_USERS, startStandinHub } from './index.js';
import { keepHubStore, STORE_FILE } from './keep-store.js';
import { createStore } from './store.js';

// What the development Hub of `make run` and `make web` lets in: only the developer, who has this
// installation's passwords; nobody else on the machine, with the repository's published ones or a code.

// Each test's folder is removed once the file's tests have run: the machine is shared.
const made = [];
const tmp = () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-dev-hub-'));
  made.push(dir);
  return dir;
};
after(() => {
  for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
});
const modeOf = (file) => fs.statSync(file).mode & 0o777;

async function post(hub, route, body) {
  const res = await fetch(hub.url + '/api/hub' + route, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}

describe('the development Hub', () => {
  test("its accounts' passwords are made once per installation and are the developer's alone", () => {
    const dir = tmp();
    const first = installationPasswords(dir);
    assert.equal(first.file, path.join(dir, PASSWORDS_FILE));
    assert.equal(modeOf(first.file), 0o600);
    for (const { email, password } of Object.values(SEED_USERS)) {
      assert.notEqual(first.passwords[email], password, `${email} has no published password`);
      assert.ok(first.passwords[email].length >= 16);
    }
    // Kept across starts; a copy others could read is made private again.
    fs.chmodSync(first.file, 0o644);
    assert.deepEqual(installationPasswords(dir).passwords, first.passwords);
    assert.equal(modeOf(first.file), 0o600);

    // A damaged file is set aside, not lost, and new passwords are made.
    fs.writeFileSync(first.file, '{"alice@vyagent.test": "tru');
    const again = installationPasswords(dir);
    assert.notDeepEqual(again.passwords, first.passwords);
    const aside = fs.readdirSync(dir).filter((f) => f.startsWith(PASSWORDS_FILE + '.broken-'));
    assert.equal(aside.length, 1);
    assert.equal(fs.readFileSync(path.join(dir, aside[0]), 'utf8'), '{"alice@vyagent.test": "tru');
  });

  test('what stands where the passwords belong is refused, not read or followed', () => {
    const dir = tmp();
    const file = path.join(dir, PASSWORDS_FILE);
    fs.mkdirSync(file);
    assert.throws(() => installationPasswords(dir), /not a regular file/);
    fs.rmdirSync(file);
    execFileSync('mkfifo', [file]);
    assert.throws(() => installationPasswords(dir), /not a regular file/);
    fs.rmSync(file);
    fs.symlinkSync('/dev/zero', file);
    assert.throws(() => installationPasswords(dir), /not a regular file/);
  });

  test('signs in with those passwords only; a code goes to its terminal, not to whoever asks', async () => {
    const { passwords } = installationPasswords(tmp());
    const hub = await startStandinHub({ testControls: false, passwords });
    try {
      const alice = SEED_USERS.alice;
      assert.equal((await post(hub, '/auth/login', { email: alice.email, password: alice.password })).status, 401);
      assert.equal((await post(hub, '/auth/login', { email: alice.email, password: passwords[alice.email] })).status, 200);

      const sent = await post(hub, '/auth/sms/send', { phone: alice.phone, purpose: 'login', clientId: 'other-user' });
      assert.equal(sent.status, 200);
      assert.equal(sent.body.data.debugCode, undefined, 'the code is not handed to the caller');
      assert.equal(hub.config.passwords, undefined, 'the passwords are not kept in the settings');
    } finally {
      await hub.stop();
    }
  });

  test('its data is kept whole across starts; an unusable file is kept aside and the seed used', () => {
    const dir = tmp();
    const first = createStore();
    first.users[0].nickname = 'changed';
    first.pins.set('u_alice', ['n_alice_desk']);
    first.codes.set('13900000001', { code: '123456' });
    keepHubStore(first, dir).stop();

    const second = createStore();
    const kept = keepHubStore(second, dir);
    kept.stop();
    assert.equal(kept.restored, true);
    assert.equal(second.users[0].nickname, 'changed');
    assert.deepEqual(second.pins.get('u_alice'), ['n_alice_desk']);
    assert.equal(second.codes.size, 0, 'codes are not kept');
    assert.equal(second.users[0].createdAt, first.users[0].createdAt, 'the seeded dates stay');
    assert.equal(modeOf(path.join(dir, STORE_FILE)), 0o600);

    fs.writeFileSync(path.join(dir, STORE_FILE), '{"format": 1, "store": {"us');
    const third = createStore();
    const fresh = keepHubStore(third, dir);
    fresh.stop();
    assert.equal(fresh.restored, false);
    assert.equal(third.users[0].nickname, createStore().users[0].nickname);
    assert.equal(fs.readdirSync(dir).filter((f) => f.startsWith(STORE_FILE + '.broken-')).length, 1);
  });
});
