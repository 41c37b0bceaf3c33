import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { SEED_USERS, startStandinHub } from './index.js';

let hub;
before(async () => (hub = await startStandinHub()));
after(() => hub.stop());
beforeEach(() => hub.reset());

async function call(method, path, { token, body, headers = {} } = {}) {
  const res = await fetch(hub.url + '/api/hub' + path, {
    method,
    headers: { ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}), ...(token ? { Authorization: 'Bearer ' + token } : {}), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}
const login = async (who) => (await call('POST', '/auth/login', { body: { email: SEED_USERS[who].email, password: SEED_USERS[who].password } })).body.data.token;

describe('sign-in', () => {
  test('password sign-in, and the refusals a sign-in form shows', async () => {
    const token = await login('alice');
    assert.equal((await call('GET', '/me', { token })).body.data.id, 'u_alice');
    const wrong = await call('POST', '/auth/login', { body: { email: SEED_USERS.alice.email, password: 'nope' } });
    assert.deepEqual([wrong.status, wrong.body.error.code], [401, 'invalid_credentials']);
  });

  test('a phone code signs in and registers an unknown number', async () => {
    const phone = '13711112222';
    const sent = await call('POST', '/auth/sms/send', { body: { phone, purpose: 'login', clientId: 'dev1' } });
    const bad = await call('POST', '/auth/login', { body: { phone, code: '000000' } });
    assert.equal(bad.body.error.code, 'sms_code_invalid');
    const ok = await call('POST', '/auth/login', { body: { phone, code: sent.body.data.debugCode } });
    assert.equal(ok.body.data.autoRegistered, true);
    assert.equal((await call('GET', '/me', { token: ok.body.data.token })).body.data.phone, phone);
  });

  test('e-mail registration checks the code and refuses a taken address', async () => {
    const taken = await call('POST', '/auth/email/send', { body: { email: SEED_USERS.bob.email, purpose: 'register' } });
    assert.equal(taken.body.error.code, 'email_exists');
    const email = 'new@vyagent.test';
    const { debugCode } = (await call('POST', '/auth/email/send', { body: { email, purpose: 'register' } })).body.data;
    const reg = await call('POST', '/auth/register', { body: { email, password: 'secret1', emailCode: debugCode } });
    assert.match(reg.body.data.token, /^tok_/);
    const fleets = await call('GET', '/fleets', { token: reg.body.data.token });
    assert.deepEqual(fleets.body.data.map((f) => f.ungrouped), [true]);
  });

  test('a client that sent several codes must solve a captcha', async () => {
    for (let i = 0; i < 3; i++) await call('POST', '/auth/sms/send', { body: { phone: '1370000000' + i, purpose: 'login', clientId: 'busy' } });
    assert.equal((await call('GET', '/auth/code/status?clientId=busy')).body.data.captchaRequired, true);
    const refused = await call('POST', '/auth/sms/send', { body: { phone: '13700000009', purpose: 'login', clientId: 'busy' } });
    assert.equal(refused.body.error.code, 'captcha_required');
    const cap = (await call('GET', '/auth/captcha')).body.data;
    const text = /data-code="(\w+)"/.exec(cap.svg)[1];
    const wrongCap = await call('POST', '/auth/sms/send', { body: { phone: '13700000009', purpose: 'login', clientId: 'busy', captchaId: cap.captchaId, captcha: 'zzzz' } });
    assert.equal(wrongCap.body.error.code, 'captcha_invalid');
    const cap2 = (await call('GET', '/auth/captcha')).body.data;
    const ok = await call('POST', '/auth/sms/send', { body: { phone: '13700000009', purpose: 'login', clientId: 'busy', captchaId: cap2.captchaId, captcha: /data-code="(\w+)"/.exec(cap2.svg)[1] } });
    assert.equal(ok.status, 200, JSON.stringify(ok.body) + text);
  });
});

// A six-digit code within a script's reach: each code takes five wrong guesses at most, and the phone number,
// e-mail and account it went to wait longer after each code that ended so; a client id the caller makes up
// anew buys nothing.
describe('sign-in codes against guessing', () => {
  let ids = 0;
  const newClient = () => 'guesser-' + ++ids;
  const wrongFor = (right, i) => String(100000 + ((Number(right) - 100000 + 1 + i) % 900000));
  const sendSms = (phone) => call('POST', '/auth/sms/send', { body: { phone, purpose: 'login', clientId: newClient() } });
  const guess = (phone, code) => call('POST', '/auth/login', { body: { phone, code } });
  const outcome = (res) => [res.status, res.body.error?.code ?? 'signed-in'];

  test('five wrong guesses end the code; the right one is refused after them; after the wait a new code signs in', async () => {
    const { phone, email } = SEED_USERS.alice;
    const right = (await sendSms(phone)).body.data.debugCode;
    const answers = [];
    for (let i = 0; i < 5; i++) answers.push(outcome(await guess(phone, wrongFor(right, i))));
    assert.deepEqual(answers, [...Array(4).fill([400, 'sms_code_invalid']), [400, 'sms_code_expired']]);
    assert.deepEqual(outcome(await guess(phone, right)), [429, 'too_many_attempts'], 'the ended code, right as it is');
    // The wait holds for the number, for the account's e-mail and whatever the client id.
    assert.deepEqual(outcome(await sendSms(phone)), [429, 'too_many_attempts']);
    const byMail = await call('POST', '/auth/email/send', { body: { email, purpose: 'reset', clientId: newClient() } });
    assert.deepEqual(outcome(byMail), [429, 'too_many_attempts']);

    hub.configure({ clockSkewMs: 61_000 });
    assert.deepEqual(outcome(await guess(phone, right)), [400, 'sms_code_invalid'], 'the ended code stays ended');
    const again = (await sendSms(phone)).body.data.debugCode;
    assert.deepEqual(outcome(await guess(phone, again)), [200, 'signed-in']);
  });

  test("a script guessing a seeded number's code with a new client id each time checks five guesses per code and waits ever longer", async () => {
    const { phone } = SEED_USERS.alice;
    const checked = async () => {
      let count = 0;
      for (let i = 0; i < 40; i++) {
        const sent = await sendSms(phone);
        if (sent.status !== 200) continue;
        for (let j = 0; j < 5; j++) {
          const res = await guess(phone, wrongFor(sent.body.data.debugCode, j));
          assert.notEqual(res.status, 200);
          if (res.status === 400) count += 1;
        }
      }
      return count;
    };
    assert.equal(await checked(), 5);
    hub.configure({ clockSkewMs: 61_000 });
    assert.equal(await checked(), 5, 'a minute later: five more');
    hub.configure({ clockSkewMs: 122_000 });
    assert.equal(await checked(), 0, 'another minute is not enough after the second code');
    hub.configure({ clockSkewMs: 182_000 });
    assert.equal(await checked(), 5, 'two minutes are');
  });

  test('sends to one number need a captcha after three, whatever client id each names', async () => {
    const phone = '13712340000';
    for (let i = 0; i < 3; i++) assert.equal((await sendSms(phone)).status, 200);
    assert.deepEqual(outcome(await sendSms(phone)), [400, 'captcha_required']);
    assert.equal((await sendSms('13712340001')).status, 200, 'another number is not held up');
  });
});

describe('session and roles', () => {
  test('no token, a disabled account, a deleted account, a non-admin on admin routes', async () => {
    assert.deepEqual([(await call('GET', '/me')).status, (await call('GET', '/me')).body.error.code], [401, 'unauthorized']);
    const admin = await login('admin');
    const bob = await login('bob');
    assert.equal((await call('GET', '/admin/overview', { token: bob })).body.error.code, 'forbidden');
    await call('POST', '/admin/users/u_bob/disable', { token: admin });
    assert.equal((await call('GET', '/me', { token: bob })).body.error.code, 'account_disabled');
    await call('DELETE', '/admin/users/u_bob', { token: admin });
    assert.equal((await call('GET', '/me', { token: bob })).body.error.code, 'account_deleted');
    const last = await call('PATCH', '/admin/users/u_admin/role', { token: admin, body: { role: 'user' } });
    assert.deepEqual([last.status, last.body.error.code], [409, 'last_admin']);
  });

  test('path segments are decoded once, so an encoded slash never reaches another route', async () => {
    const token = await login('alice');
    const res = await call('GET', '/fleets/' + encodeURIComponent('f_alice/nodes') + '/nodes', { token });
    assert.deepEqual([res.status, res.body.error.code], [404, 'not_found']);
    assert.equal((await call('GET', '/fleets/f_alice/nodes', { token })).body.data[0].nodeId, 'n_alice_desk');
  });
});

describe('devices and sharing', () => {
  test('a share shows up for the recipient, covers the realtime scope, and can be left', async () => {
    const alice = await login('alice');
    const bob = await login('bob');
    await call('POST', '/fleets/f_alice/nodes/n_alice_desk/grants', { token: alice, body: { account: SEED_USERS.bob.email, expiresAt: null, allowModelSpend: false } });
    const shared = (await call('GET', '/shared/nodes', { token: bob })).body.data.map((n) => n.nodeId).sort();
    assert.deepEqual(shared, ['n_alice_desk', 'n_alice_lab1']);
    const cred = (await call('GET', '/realtime-credential?client=web', { token: bob })).body.data;
    assert.deepEqual([...cred.credential.scope].sort(), ['n_alice_desk', 'n_alice_lab1', 'n_bob_pc']);
    const node = (await call('GET', '/fleets/f_alice/nodes/n_alice_desk', { token: bob })).body.data;
    assert.equal(node.access.role, 'operator');
    await call('POST', '/shared/nodes/n_alice_desk/leave', { token: bob });
    assert.equal((await call('GET', '/fleets/f_alice/nodes/n_alice_desk', { token: bob })).body.data, null);
    const grants = (await call('GET', '/fleets/f_alice/nodes/n_alice_desk/grants', { token: alice })).body.data;
    assert.equal(grants[0].revokedReason, 'self');
  });

  test('tasks filter "waiting" over every waiting status and page past the end to an empty list', async () => {
    const token = await login('alice');
    const waiting = (await call('GET', '/tasks?status=waiting', { token })).body.data;
    assert.deepEqual(waiting.items.map((t) => t.status), ['waiting_approval']);
    const past = (await call('GET', '/tasks?limit=10&offset=50', { token })).body.data;
    assert.deepEqual([past.items.length, past.total > 0], [0, true]);
  });
});

describe('test switches and streams', () => {
  test('injected failures: a status, a body that is not JSON, a cut connection', async () => {
    const token = await login('alice');
    hub.failNext({ method: 'GET', path: '/api/hub/me', status: 503, code: 'busy', count: 1 });
    hub.failNext({ method: 'GET', path: '/api/hub/pins', status: 200, raw: '<html>oops</html>' });
    hub.failNext({ method: 'GET', path: '/api/hub/fleets', network: true });
    assert.equal((await call('GET', '/me', { token })).status, 503);
    assert.equal((await call('GET', '/me', { token })).status, 200);
    const pins = await fetch(hub.url + '/api/hub/pins', { headers: { Authorization: 'Bearer ' + token } });
    assert.equal(await pins.text(), '<html>oops</html>');
    await assert.rejects(fetch(hub.url + '/api/hub/fleets', { headers: { Authorization: 'Bearer ' + token } }));
  });

  test('the notification stream carries pushed notifications as one JSON per data line', async () => {
    const token = await login('alice');
    const res = await fetch(hub.url + '/api/hub/notifications/stream', { headers: { Authorization: 'Bearer ' + token, Accept: 'text/event-stream' } });
    const reader = res.body.getReader();
    await reader.read(); // the opening comment
    hub.pushNotification('u_alice', { title: '新通知', body: 'x' });
    let text = '';
    while (!text.includes('\n\n')) text += new TextDecoder().decode((await reader.read()).value);
    const n = JSON.parse(text.slice(text.indexOf('data:') + 5).trim());
    assert.equal(n.title, '新通知');
    await reader.cancel();
    const list = (await call('GET', '/notifications?limit=1', { token })).body.data;
    assert.equal(list.items[0].id, n.id);
  });

  test('answers CORS preflights for a page served elsewhere', async () => {
    const res = await fetch(hub.url + '/api/hub/me', { method: 'OPTIONS', headers: { Origin: 'http://localhost:5173', 'Access-Control-Request-Method': 'GET' } });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), 'http://localhost:5173');
  });
});

describe('control', () => {
  test('a device added for an account shows in its ungrouped group, and an unknown account is refused', async () => {
    const phone = '13722223333';
    const { debugCode } = (await call('POST', '/auth/sms/send', { body: { phone, purpose: 'login' } })).body.data;
    const token = (await call('POST', '/auth/login', { body: { phone, code: debugCode } })).body.data.token;
    const added = await fetch(hub.url + '/__control/add-node', { method: 'POST', body: JSON.stringify({ account: phone, label: 'Lab PC' }) }).then((r) => r.json());
    const [fleet] = (await call('GET', '/fleets', { token })).body.data;
    assert.equal(added.data.fleetId, fleet.id);
    const nodes = (await call('GET', `/fleets/${fleet.id}/nodes`, { token })).body.data;
    assert.deepEqual(nodes.map((n) => [n.nodeId, n.label, n.online]), [[added.data.nodeId, 'Lab PC', true]]);
    assert.throws(() => hub.addNode({ account: 'nobody@x.test' }), /账号不存在/);
  });
});
