// Scheduled tasks through the schedules tab of /workspace, against a stand-in Hub that serves the app and
// runs schedules on its own clock, with a stand-in node linked to its device gateway as Alice's desk.
// Alice creates a rule that runs every minute on that device; once the Hub's clock is sped past the minute
// the device runs the command for real, and the run history shows the run with its output. Run now
// follows a slower run by polling until it is done; a change sends the whole rule; deleting asks in the
// app's own dialog. Screenshots (light and dark, wide and narrow) go to test-results/schedules/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/schedules');
fs.mkdirSync(shots, { recursive: true });

const screenshots = (page, name, opts) => screenshotThemes(page, shots, name, { height: 900, ...opts });

test('a rule every minute on a linked device runs on the Hub clock and shows its result; run now, edit, disable, delete', async ({ node, browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    // Nothing starts on its own until the test moves the Hub's clock.
    hub.scheduleClock({ speed: 0 });
    const token = hub.tokenFor(SEED_USERS.alice.id);
    const hubGet = async (p) => (await (await fetch(hub.url + '/api/hub' + p, { headers: { Authorization: 'Bearer ' + token } })).json()).data;
    const pairing = await hubGet('/fleets/f_alice/pairing');
    await node.request('POST', '/__standin/jobs/link', {
      body: { gatewayUrl: hub.url.replace('http', 'ws') + '/gateway/node', nodeId: 'n_alice_desk', fleetToken: pairing.fleetToken, fleetSecret: pairing.fleetSecret },
    });
    await until('the desk on the gateway', async () => (await node.request('GET', '/__standin/jobs')).body.data.connected);

    const b = await browser({ viewport: { width: 1280, height: 900 }, timezoneId: 'Asia/Tokyo' });
    const session = JSON.stringify({ baseUrl: hub.url, token, account: SEED_USERS.alice.email });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
    }, session);
    const page = await b.newPage();
    await page.goto(hub.url + '/workspace');
    await page.click('#ws-tab-schedules');
    const panel = '#ws-panel-schedules';
    const seeded = `${panel} .sched-item[data-schedule="sch_daily"]`;
    await page.waitForSelector(seeded);
    assertEqual(
      await page.textContent(`${seeded} [data-fact="trigger"]`),
      'Trigger: Mon, Tue, Wed, Thu, Fri at 09:00 (Asia/Shanghai)',
      'the seeded rule in words',
    );
    await page.waitForSelector(`${seeded} [data-fact="targets"] >> text=1 node`);
    assertEqual(await page.textContent(`${seeded} [data-fact="last"]`), 'Last result: Never run', 'never run yet');
    assertEqual(await page.textContent('#ws-tab-schedules .ws-tab-count'), '1', 'the count on the tab');

    // The new rule: every minute, a shell command on the desk only.
    await page.click(`${panel} .card-extra button >> text=New scheduled task`);
    const dialog = '.cq-modal.sched-editor';
    await page.waitForSelector(dialog);
    const zone = await page.textContent(`${dialog} button[title="Time zone"] .cq-select-value`);
    assertEqual(zone, '(UTC+09:00) Asia/Tokyo', "the browser's own zone");
    const chips = await page.$$eval(`${dialog} [data-chips="weekdays"] button`, (bs) => bs.map((b) => b.textContent + (b.classList.contains('on') ? '+' : '')));
    assertEqual(chips, ['Mon+', 'Tue+', 'Wed+', 'Thu+', 'Fri+', 'Sat', 'Sun'], 'weekly, Monday to Friday');
    assertEqual(await page.textContent(`${dialog} .sched-preview`), 'Runs as: Mon, Tue, Wed, Thu, Fri at 09:00 0 9 * * 1,2,3,4,5', 'the preview');
    await screenshots(page, 'editor-new');
    await page.fill(`${dialog} input[name="name"]`, 'Minute check');
    await page.click(`${dialog} button[title="Frequency"]`);
    await page.click('.cq-select-pop [role="option"] >> text=Every minute');
    assertEqual(await page.textContent(`${dialog} .sched-preview code`), '* * * * *', 'the expression');
    await page.fill(`${dialog} textarea[name="command"]`, 'echo "tick from $(hostname >/dev/null; echo desk)"');
    await page.click(`${dialog} button[title="Targets"]`);
    await page.click('.cq-select-pop [role="option"] >> text=Selected nodes');
    assert(await page.isDisabled(`${dialog} .modal-actions .btn-primary`), 'no device ticked yet');
    await page.check(`${dialog} [data-picker="nodes"] input[value="n_alice_desk"]`);
    await screenshots(page, 'editor');
    await page.click(`${dialog} .modal-actions .btn-primary`);
    await page.waitForSelector(dialog, { state: 'detached' });

    const create = hub.requests.find((r) => r.method === 'POST' && r.path === '/api/hub/schedules');
    assertEqual(
      create.body,
      JSON.stringify({
        name: 'Minute check',
        trigger: { kind: 'cron', expr: '* * * * *', tz: 'Asia/Tokyo' },
        action: { kind: 'script', projectId: '', command: 'echo "tick from $(hostname >/dev/null; echo desk)"' },
        target: { mode: 'nodes', nodeIds: ['n_alice_desk'] },
      }),
      'the rule sent',
    );
    const made = (await hubGet('/schedules')).items.find((s) => s.name === 'Minute check');
    const row = `${panel} .sched-item[data-schedule="${made.id}"]`;
    await page.waitForSelector(`${row} [data-fact="trigger"] >> text=Every minute (Asia/Tokyo)`);
    assertEqual(await page.textContent('#ws-tab-schedules .ws-tab-count'), '2', 'the count follows');

    // The Hub's stopped clock jumps a minute: the rule comes due once. (A clock left running until the test
    // saw the run could start a second one, skipped as the first still ran, on a busy machine.)
    hub.scheduleClock({ advanceMs: 60_000 });
    await until('the first scheduled run', async () => (await hubGet(`/schedules/${made.id}/runs?limit=20`)).items.length > 0);
    await until('the run finished on the desk', async () => (await hubGet(`/schedules/${made.id}/runs?limit=20`)).items.every((r) => r.status !== 'running'));

    await page.click(`${panel} .card-extra button >> text=Refresh`);
    await page.waitForSelector(`${row} .sched-item-head .badge-ok >> text=All succeeded`);
    assert((await page.textContent(`${row} [data-fact="last"]`)).endsWith(' 1/1'), 'the last result counts the device');
    await page.click(`${row} button >> text=Run history`);
    const runs = '.cq-modal.sched-runs-dialog';
    await page.waitForSelector(`${runs} .sched-run[data-status="done"]`);
    assertEqual(await page.textContent(`${runs} .cq-modal-title`), 'Minute check · Run history', 'the history title');
    const first = `${runs} .sched-run:last-child`;
    assert((await page.textContent(`${first} .sched-run-head`)).includes('Scheduled'), 'started by the clock');
    assertEqual(await page.textContent(`${first} .sched-run-count`), '1/1', 'one of one device');
    assertEqual(await page.textContent(`${first} .sched-run-node .sched-mono`), 'n_alice_desk', 'the device');
    assertEqual(await page.textContent(`${first} .sched-run-node pre`), 'tick from desk\n', "the command's real output");
    await screenshots(page, 'history');
    await page.click(`${runs} .modal-actions button >> text=Close`);
    await page.waitForSelector(runs, { state: 'detached' });

    // Run now on a slower command: the notice, the history opened at once, followed until done.
    await page.click(`${row} button >> text=Edit scheduled task`);
    await page.waitForSelector(dialog);
    await page.fill(`${dialog} textarea[name="command"]`, 'sleep 2; echo slow-done');
    await page.click(`${dialog} .modal-actions .btn-primary`);
    await page.waitForSelector(dialog, { state: 'detached' });
    const patch = hub.requests.filter((r) => r.method === 'PATCH' && r.path === `/api/hub/schedules/${made.id}`).at(-1);
    assertEqual(JSON.parse(patch.body).action, { kind: 'script', projectId: '', command: 'sleep 2; echo slow-done' }, 'the whole rule, changed');
    assertEqual(JSON.parse(patch.body).trigger, { kind: 'cron', expr: '* * * * *', tz: 'Asia/Tokyo' }, 'the trigger as stored');

    await page.click(`${row} button >> text=Run now`);
    await page.waitForSelector(`${panel} .msg-ok >> text="Minute check" was submitted; check the run history for progress`);
    await page.waitForSelector(`${runs} .sched-run[data-status="running"] >> text=Manual`);
    const manual = `${runs} .sched-run:first-child`;
    await page.waitForSelector(`${manual}[data-status="done"] >> text=slow-done`);
    const polls = hub.requests.filter((r) => r.path === `/api/hub/schedules/${made.id}/runs`).length;
    assert(polls >= 2, 'the history polled while the run ran: ' + polls);
    await page.click(`${runs} .modal-actions button >> text=Close`);

    // Disable: the badge and the toggle change, the next run shows none.
    await page.click(`${row} button >> text=Disable`);
    await page.waitForSelector(`${row}.sched-off >> text=Enable`);
    assertEqual(await page.textContent(`${row} [data-fact="next"]`), 'Next run: -', 'no next run while off');
    assertEqual((await hubGet('/schedules')).items.find((s) => s.id === made.id).enabled, false, 'off at the Hub');
    await screenshots(page, 'list', { fullPage: true });
    // The main window's narrowest width.
    await page.setViewportSize({ width: 980, height: 900 });
    await page.screenshot({ path: `${shots}/list-980-light.png`, fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });

    // Delete asks in the app's own dialog: cancelling keeps it, confirming removes it with its runs.
    const browserDialogs = [];
    page.on('dialog', (d) => {
      browserDialogs.push(d.message());
      void d.dismiss();
    });
    await page.click(`${row} button >> text=Delete`);
    const confirm = '.cq-modal-confirm';
    await page.waitForSelector(`${confirm} >> text=Delete scheduled task "Minute check"? Its run history will be deleted too.`);
    await page.click(`${confirm} button >> text=Cancel`);
    await page.waitForSelector(confirm, { state: 'detached' });
    assert(!hub.requests.some((r) => r.method === 'DELETE'), 'nothing deleted on cancel');
    await page.click(`${row} button >> text=Delete`);
    await page.click(`${confirm} .cq-danger`);
    await page.waitForSelector(row, { state: 'detached' });
    assertEqual(await page.textContent('#ws-tab-schedules .ws-tab-count'), '1', 'the count after deleting');
    assertEqual((await hubGet('/schedules')).items.map((s) => s.id), ['sch_daily'], 'gone at the Hub');
    assertEqual(browserDialogs, [], "no browser dialog: the desktop's web view may not show one");
  } finally {
    await node.request('POST', '/__standin/jobs/unlink').catch(() => {});
    await hub.stop();
  }
});
