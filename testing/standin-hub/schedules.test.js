import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandinNode } from '../standin-node/index.js';
import { nextCronTime, parseCron } from './cron.js';
import { startStandinHub } from './index.js';
import { createStore } from './store.js';

// Scheduled tasks: the cron reader in a zone, the rule checks, and schedules that really run on the
// Hub's clock through a linked stand-in node.

describe('cron times', () => {
  const at = (text) => Date.parse(text);
  const cases = [
    ['weekdays 9:00 in Shanghai, from a Friday afternoon', '0 9 * * 1-5', 'Asia/Shanghai', '2026-03-06T07:00:00Z', '2026-03-09T01:00:00Z'],
    ['every minute, from the middle of one', '* * * * *', 'UTC', '2026-03-06T07:00:30Z', '2026-03-06T07:01:00Z'],
    ['a step on a single number', '5/15 * * * *', 'UTC', '2026-03-06T07:06:00Z', '2026-03-06T07:20:00Z'],
    ['Sunday written as 7', '30 8 * * 7', 'UTC', '2026-03-06T00:00:00Z', '2026-03-08T08:30:00Z'],
    ['day of month or weekday, whichever comes first', '0 9 1 * 1', 'UTC', '2026-03-03T00:00:00Z', '2026-03-09T09:00:00Z'],
    ['a daily time across the spring change in New York', '30 2 * * *', 'America/New_York', '2026-03-07T08:00:00Z', '2026-03-09T06:30:00Z'],
    ['yearly in Kolkata', '0 0 25 12 *', 'Asia/Kolkata', '2026-03-06T00:00:00Z', '2026-12-24T18:30:00Z'],
  ];
  for (const [name, expr, tz, from, next] of cases) {
    test(name, () => assert.equal(nextCronTime(expr, tz, at(from)), at(next)));
  }

  // Seeded on a Friday afternoon in Shanghai: the seeded weekday rule next runs on Monday at 09:00 there.
  test('the seeded schedule is planned by its rule', () => {
    const [seeded] = createStore(at('2026-03-06T07:00:00Z')).schedules;
    assert.equal(seeded.nextRunAt, '2026-03-09T01:00:00.000Z');
  });

  test('no time to come, and refusals', () => {
    assert.equal(nextCronTime('0 0 31 2 *', 'UTC', at('2026-01-01T00:00:00Z')), null);
    assert.equal(nextCronTime('0 9 * * *', 'No/Where', 0), null);
    for (const bad of ['60 * * * *', '0 24 * * *', '0 0 0 * *', '0 0 * 13 *', '0 0 * * 8', '5-3 * * * *', '*/0 * * * *', '1/2/3 * * * *', '1-2-3 * * * *', '0 9 * * MON', '0 0 1,,15 * *', '* * * *', '0 9 L * *']) {
      assert.equal(parseCron(bad), null, bad);
    }
    for (const good of ['*/15 * * * *', '0 9 * * 1-5', '0 0 1,15 * *', '5/15 * * * *', '0 9 * * 7']) assert.ok(parseCron(good), good);
  });
});

describe('schedules on the Hub', () => {
  let hub;
  let node;
  let token;

  before(async () => {
    hub = await startStandinHub();
    node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '2' } });
  });
  after(async () => {
    await node?.stop();
    await hub?.stop();
  });
  beforeEach(async () => {
    await node.request('POST', '/__standin/jobs/unlink');
    hub.reset();
    // The clock stands still unless a test moves it, so no rule starts on its own between two steps.
    hub.scheduleClock({ speed: 0 });
    token = hub.tokenFor('u_alice');
  });

  async function call(method, path, body) {
    const res = await fetch(hub.url + '/api/hub' + path, {
      method,
      headers: { Authorization: 'Bearer ' + token, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    return { status: res.status, data: json.data, error: json.error };
  }

  async function link(nodeId, fleetId) {
    const pairing = (await call('GET', `/fleets/${fleetId}/pairing`)).data;
    await node.request('POST', '/__standin/jobs/link', {
      body: { gatewayUrl: hub.url.replace('http', 'ws') + '/gateway/node', nodeId, fleetToken: pairing.fleetToken, fleetSecret: pairing.fleetSecret },
    });
    await until(async () => (await node.request('GET', '/__standin/jobs')).body.data.connected);
  }

  /** Waits for a state; the deadline only turns a hang into a failure with a name. */
  async function until(check, what = 'the expected state') {
    const deadline = Date.now() + 60_000;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > deadline) throw new Error('never reached: ' + what);
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  const rule = (over = {}) => ({
    name: 'Every minute',
    trigger: { kind: 'cron', expr: '* * * * *', tz: 'UTC' },
    action: { kind: 'script', projectId: '', command: 'echo hello-$((6*7))' },
    target: { mode: 'nodes', nodeIds: ['n_alice_desk'] },
    ...over,
  });
  const runs = async (id) => (await call('GET', `/schedules/${id}/runs?limit=20`)).data.items;
  const settledRuns = (id, count) =>
    until(async () => {
      const items = await runs(id);
      return items.length >= count && items.every((r) => r.status !== 'running') ? items : null;
    }, `${count} finished runs`);

  test('checks the rule: a shell command may go without a project, an AI task may not', async () => {
    const refused = [
      rule({ name: ' ' }),
      rule({ trigger: { kind: 'cron', expr: '0 9 * * MON', tz: 'UTC' } }),
      rule({ trigger: { kind: 'cron', expr: '0 9 * * *', tz: 'Mars/Olympus' } }),
      rule({ trigger: { kind: 'every', everyMs: 59_999 } }),
      rule({ action: { kind: 'script', projectId: '', command: '  ' } }),
      rule({ action: { kind: 'ai', projectId: '', prompt: 'x', mode: 'auto', sessionMode: 'new' } }),
      rule({ action: { kind: 'ai', projectId: 'p', prompt: 'x', mode: 'yolo', sessionMode: 'new' } }),
      rule({ target: { mode: 'nodes', nodeIds: [] } }),
      rule({ target: { mode: 'fleets' } }),
    ];
    for (const body of refused) assert.equal((await call('POST', '/schedules', body)).status, 400, JSON.stringify(body));
    const made = await call('POST', '/schedules', rule({ trigger: { kind: 'cron', expr: ' 0 9 * * 1-5 ', tz: 'Asia/Shanghai' } }));
    assert.equal(made.status, 200);
    assert.deepEqual(made.data.trigger, { kind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai' });
    assert.equal(new Date(made.data.nextRunAt).getUTCHours(), 1, '09:00 in Shanghai');
    assert.equal((await call('GET', '/schedules')).data.items.length, 2);
    const patched = await call('PATCH', `/schedules/${made.data.id}`, { enabled: false });
    assert.equal(patched.data.enabled, false);
    assert.equal((await call('PATCH', `/schedules/${made.data.id}`, { enabled: 'no' })).status, 400);
  });

  test('a due rule runs on the linked device on the Hub clock; an unlinked device fails at once', async () => {
    await link('n_alice_desk', 'f_alice');
    const made = (await call('POST', '/schedules', rule({ target: { mode: 'nodes', nodeIds: ['n_alice_lab1', 'n_alice_desk'] } }))).data;
    assert.deepEqual((await call('GET', `/schedules/${made.id}/targets`)).data.nodeIds, ['n_alice_lab1', 'n_alice_desk']);
    assert.deepEqual(await runs(made.id), []);

    const due = made.nextRunAt;
    hub.scheduleClock({ advanceMs: 60_000 });
    const [run] = await settledRuns(made.id, 1);
    assert.equal(run.status, 'partial');
    assert.equal(run.trigger, 'schedule');
    assert.equal(run.plannedAt, due);
    assert.equal(run.targets, 2);
    const byNode = Object.fromEntries(run.nodes.map((n) => [n.nodeId, n]));
    assert.equal(byNode.n_alice_lab1.ok, false);
    assert.equal(byNode.n_alice_lab1.error, '设备未连接');
    assert.equal(byNode.n_alice_desk.ok, true);
    assert.equal(byNode.n_alice_desk.result, 'hello-42\n');
    assert.ok(byNode.n_alice_desk.ms >= 0);

    const listed = (await call('GET', '/schedules')).data.items.find((x) => x.id === made.id);
    assert.deepEqual(listed.lastRun, { status: 'partial', plannedAt: due, okCount: 1, targets: 2 });
    assert.ok(Date.parse(listed.nextRunAt) > Date.parse(due), 'the next run is planned after this one');
    const queue = (await call('GET', '/jobs?limit=200')).data.items;
    assert.deepEqual(queue.map((j) => j.id), ['job_seed'], "a run's jobs stay out of the user's queue");
  });

  test('run now with an AI task records the chat and its answer, in one chat or a new one each time; an overlapping start is skipped', async () => {
    await link('n_alice_desk', 'f_alice');
    const chatsOf = async (sessionMode) => {
      const ai = (await call('POST', '/schedules', rule({ action: { kind: 'ai', projectId: 'desktop', prompt: '[plain] 总结一下', mode: 'auto', sessionMode } }))).data;
      await call('POST', `/schedules/${ai.id}/run`);
      await settledRuns(ai.id, 1);
      await call('POST', `/schedules/${ai.id}/run`);
      const items = await settledRuns(ai.id, 2);
      for (const run of items) {
        assert.equal(run.trigger, 'manual');
        assert.equal(run.status, 'done');
        assert.equal(run.nodes[0].status, 'completed');
        assert.ok(run.nodes[0].result.length > 0);
      }
      await call('PATCH', `/schedules/${ai.id}`, { enabled: false });
      return items.map((r) => r.nodes[0].sessionId);
    };
    const [again, reused] = await chatsOf('reuse');
    assert.ok(reused);
    assert.equal(again, reused, 'the same chat continued');
    const [other, one] = await chatsOf('new');
    assert.ok(one && other && one !== other && one !== reused, 'a chat of its own each time');
    const chat = await node.request('GET', `/api/v1/sessions/${reused}/state`);
    assert.equal(chat.status, 200);

    const slow = (await call('POST', '/schedules', rule({ name: 'slow', action: { kind: 'script', projectId: '', command: 'sleep 1; echo late' } }))).data;
    await call('POST', `/schedules/${slow.id}/run`);
    await call('POST', `/schedules/${slow.id}/run`);
    const [second, first] = await settledRuns(slow.id, 2);
    assert.deepEqual([second.status, second.error], ['skipped', '上一次执行尚未结束']);
    assert.equal(first.status, 'done');
    assert.equal(first.nodes[0].result, 'late\n');
  });

  test('a target that reaches no device is skipped; a failing command fails; deleting takes the runs along', async () => {
    await link('n_alice_desk', 'f_alice');
    const none = (await call('POST', '/schedules', rule({ target: { mode: 'fleets', fleetIds: ['f_nobody'] } }))).data;
    await call('POST', `/schedules/${none.id}/run`);
    const [skipped] = await runs(none.id);
    assert.deepEqual([skipped.status, skipped.targets, skipped.error], ['skipped', 0, '没有可执行的节点']);

    const broken = (await call('POST', '/schedules', rule({ trigger: { kind: 'every', everyMs: 120_000 }, action: { kind: 'script', projectId: '', command: 'echo nope >&2; exit 2' } }))).data;
    await call('PATCH', `/schedules/${none.id}`, { enabled: false });
    // Two minutes a second: the interval comes round within a second of real time.
    hub.scheduleClock({ speed: 120 });
    await until(async () => (await runs(broken.id)).length > 0, 'a run on the sped-up clock');
    hub.scheduleClock({ speed: 0 });
    const failed = (await settledRuns(broken.id, 1)).at(-1);
    assert.deepEqual([failed.status, failed.nodes[0].ok, failed.nodes[0].error], ['failed', false, 'nope']);

    assert.equal((await call('DELETE', `/schedules/${broken.id}`)).status, 200);
    assert.equal((await call('GET', `/schedules/${broken.id}/runs`)).status, 404);
    assert.equal(hub.store.runs.filter((r) => r.scheduleId === broken.id).length, 0);
  });
});
