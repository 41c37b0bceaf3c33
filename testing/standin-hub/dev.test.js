import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { installationPasswords, PASSWORDS_FILE, SIGN_INS_FILE } from './dev.js';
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
const asideOf = (dir, name) => fs.readdirSync(dir).filter((f) => f.startsWith(name + '.broken-'));
// The temporary name of a save whose process is gone (no process has so high an id).
const tornTemp = (file) => `${file}.999999999.0a1b2c3d.tmp`;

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
    const aside = asideOf(dir, PASSWORDS_FILE);
    assert.equal(aside.length, 1);
    assert.equal(fs.readFileSync(path.join(dir, aside[0]), 'utf8'), '{"alice@vyagent.test": "tru');
    fs.rmSync(path.join(dir, aside[0]));

    // So is one far larger than three passwords, without being read; a killed save's leftover goes.
    fs.writeFileSync(first.file, JSON.stringify(again.passwords) + ' '.repeat(2 * 1024 * 1024));
    fs.writeFileSync(tornTemp(first.file), '{"alice@vyag');
    assert.notDeepEqual(installationPasswords(dir).passwords, again.passwords);
    assert.equal(asideOf(dir, PASSWORDS_FILE).length, 1);
    assert.equal(fs.existsSync(tornTemp(first.file)), false);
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

  test('its sign-ins come back after a restart; a pipe, a link to /dev/zero or a torn file there is set aside and the Hub starts', () => {
    const dev = pathToFileURL(path.join(path.dirname(fileURLToPath(import.meta.url)), 'dev.js')).href;
    const cases = {
      kept: (file) => fs.writeFileSync(file, JSON.stringify({ tok_a: 'u_alice', tok_b: 'u_gone' })),
      pipe: (file) => execFileSync('mkfifo', [file]),
      link: (file) => fs.symlinkSync('/dev/zero', file),
      torn: (file) => fs.writeFileSync(file, '{"tok_a": "u_al'),
    };
    const files = {};
    for (const [name, make] of Object.entries(cases)) {
      files[name] = path.join(tmp(), SIGN_INS_FILE);
      make(files[name]);
      fs.writeFileSync(tornTemp(files[name]), '{"tok_');
    }
    // In a process of its own: a read that waits on the pipe would hold this one for ever.
    const script = `
      import { keepSignIns } from ${JSON.stringify(dev)};
      const tokens = {};
      for (const [name, file] of Object.entries(${JSON.stringify(files)})) {
        const hub = { store: { tokens: new Map(), users: [{ id: 'u_alice' }] } };
        keepSignIns(hub, file)();
        tokens[name] = [...hub.store.tokens.keys()];
      }
      console.log(JSON.stringify(tokens));`;
    const out = execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8', timeout: 60_000, stdio: ['ignore', 'pipe', 'pipe'] });
    assert.deepEqual(JSON.parse(out), { kept: ['tok_a'], pipe: [], link: [], torn: [] });
    for (const [name, file] of Object.entries(files)) {
      const dir = path.dirname(file);
      assert.deepEqual([asideOf(dir, SIGN_INS_FILE).length, fs.existsSync(tornTemp(file))], [name === 'kept' ? 0 : 1, false], name);
    }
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
    assert.equal(asideOf(dir, STORE_FILE).length, 1);
  });

  test("a start removes the temporary files of saves killed before their rename, and nothing else", () => {
    const dir = tmp();
    const file = path.join(dir, STORE_FILE);
    const names = {
      torn: path.basename(tornTemp(file)),
      underWay: `${STORE_FILE}.${process.pid}.0a1b2c3d.tmp`,
      folder: `${STORE_FILE}.999999998.0a1b2c3d.tmp`,
      otherName: `${STORE_FILE}.notes.tmp`,
      otherFile: `chats.json.999999999.0a1b2c3d.tmp`,
    };
    for (const [what, name] of Object.entries(names)) {
      if (what === 'folder') fs.mkdirSync(path.join(dir, name));
      else fs.writeFileSync(path.join(dir, name), '{"format": 1, "sto');
    }
    keepHubStore(createStore(), dir).stop();
    const left = new Set(fs.readdirSync(dir));
    assert.deepEqual(Object.keys(names).filter((what) => left.has(names[what])), ['underWay', 'folder', 'otherName', 'otherFile']);
  });
});
