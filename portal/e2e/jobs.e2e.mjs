// The job queue page against a stand-in Hub that serves the app and keeps a real queue, with two stand-in
// nodes linked to it as Alice's desk and lab machine: they claim the jobs over the Hub's device gateway and
// run them for real. Three lines go to two devices (one by the form's choice, two by an "@label:workspace"
// prefix); the page follows them by polling to done and failed, retries the failed one, refuses a line
// naming an unknown device without sending anything, and cancels a job left queued for a device that never
// claims; an AI task runs as a chat that its row opens. Screenshots (light and dark, wide and narrow) go to test-results/jobs/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { startStandinNode } from '../../testing/standin-node/index.js';
import { assert, assertEqual, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/jobs');
fs.mkdirSync(shots, { recursive: true });

const screenshots = (page, name) => screenshotThemes(page, shots, name, { height: 900, fullPage: true });

test('queue three lines on two devices, follow them to done and failed, retry, refuse a bad line, cancel a queued job', async ({ node, browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  const lab = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '5' } });
  try {
    const token = hub.tokenFor('u_alice');
    const hubGet = async (p) => (await (await fetch(hub.url + '/api/hub' + p, { headers: { Authorization: 'Bearer ' + token } })).json()).data;
    const link = async (standin, nodeId, fleetId) => {
      const pairing = await hubGet(`/fleets/${fleetId}/pairing`);
      const gatewayUrl = hub.url.replace('http', 'ws') + '/gateway/node';
      await standin.request('POST', '/__standin/jobs/link', { body: { gatewayUrl, nodeId, fleetToken: pairing.fleetToken, fleetSecret: pairing.fleetSecret } });
    };
    await link(node, 'n_alice_desk', 'f_alice');
    await link(lab, 'n_alice_lab1', 'f_alice_lab');
    const connected = async (standin) => (await standin.request('GET', '/__standin/jobs')).body.data.connected;
    await until('both devices on the queue', async () => (await connected(node)) && (await connected(lab)));

    const b = await browser({ viewport: { width: 1280, height: 900 } });
    const session = JSON.stringify({ baseUrl: hub.url, token, account: 'alice@vyagent.test' });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
    }, session);
    const page = await b.newPage();
    await page.goto(hub.url + '/jobs');
    await page.waitForSelector('[data-page="jobs"] .sched-item[data-job="job_seed"]');

    // The form: the device list offers Alice's own devices (an offline one marked), the project field
    // suggests the chosen device's projects, and submit stays off until the form is complete.
    const options = await page.$$eval('select[name="nodeId"] option', (os) => os.map((o) => o.textContent));
    assertEqual(options, ['Select a node', 'Alice 的台式机', '实验室一号', '实验室二号 (Offline)'], 'the device choices');
    await page.selectOption('select[name="nodeId"]', 'n_alice_desk');
    const suggested = await page.$$eval('datalist option', (os) => os.map((o) => o.getAttribute('value')));
    assertEqual(suggested, ['p_api', 'p_web'], 'project suggestions, sorted');
    await page.fill('textarea[name="lines"]', 'echo hello-from-desk\n\n@实验室一号:p_ml echo broken >&2; exit 3\n@实验室一号 pwd');
    assert(await page.isDisabled('.job-submit button'), 'no submit without a project for the plain lines');
    await page.fill('input[name="projectId"]', 'p_web');
    await page.fill('input[name="timeoutSeconds"]', '30');
    await page.fill('input[name="priority"]', '2');
    assertEqual(await page.textContent('.job-submit button'), 'Submit 3', 'the submit label counts the lines');

    await page.click('.job-submit button');
    await page.waitForSelector('.msg-ok >> text=Submitted 3 jobs');
    assertEqual(await page.inputValue('textarea[name="lines"]'), '', 'the lines are cleared, the rest stays');
    assertEqual(await page.inputValue('input[name="projectId"]'), 'p_web', 'the project stays');
    const create = hub.requests.find((r) => r.method === 'POST' && r.path === '/api/hub/jobs');
    assertEqual(
      JSON.parse(create.body),
      {
        items: [
          { nodeId: 'n_alice_desk', kind: 'script', projectId: 'p_web', command: 'echo hello-from-desk', timeoutSeconds: 30, priority: 2 },
          { nodeId: 'n_alice_lab1', kind: 'script', projectId: 'p_ml', command: 'echo broken >&2; exit 3', timeoutSeconds: 30, priority: 2 },
          { nodeId: 'n_alice_lab1', kind: 'script', projectId: 'p_web', command: 'pwd', timeoutSeconds: 30, priority: 2 },
        ],
      },
      'the create request',
    );

    // Polling follows the jobs until the devices have run them.
    const row = (title) => `.sched-item:has(.sched-name[title="${title}"])`;
    await page.waitForSelector(`${row('echo hello-from-desk')}[data-status="done"] >> text=hello-from-desk`);
    const failed = `${row('echo broken >&2; exit 3')}[data-status="failed"]`;
    await page.waitForSelector(failed);
    await page.waitForSelector(`${row('pwd')}[data-status="done"] >> text=/vy-job-/`);
    const failedText = await page.textContent(failed);
    assert(failedText.includes('Exit code: 3') && failedText.includes('broken') && failedText.includes('n_alice_lab1'), 'the failed row: ' + failedText);
    assertEqual(await page.textContent('.job-filters [data-filter="failed"]'), 'Failed 1', 'the failed count');
    await screenshots(page, 'list');

    // Retry: the job is queued again, claimed and run again, and shows its second attempt.
    await page.click(`${failed} button >> text=Retry`);
    await page.waitForSelector(`${row('echo broken >&2; exit 3')}[data-status="failed"] >> text=Attempts: 2`);
    assert(hub.requests.some((r) => r.method === 'POST' && /^\/api\/hub\/jobs\/job_[^/]+\/retry$/.test(r.path)), 'the retry request');

    // A line naming an unknown device stops the batch before anything is sent.
    const creates = () => hub.requests.filter((r) => r.method === 'POST' && r.path === '/api/hub/jobs').length;
    await page.fill('textarea[name="lines"]', 'ls\n@nosuch echo x');
    await page.click('.job-submit button');
    await page.waitForSelector('.msg-err >> text=Line 2: no node named "nosuch"');
    assertEqual(creates(), 1, 'nothing was sent');
    assertEqual(await page.inputValue('textarea[name="lines"]'), 'ls\n@nosuch echo x', 'the lines stay to be fixed');

    // A job for a device that never claims waits in the queue until it is cancelled.
    await page.fill('textarea[name="lines"]', '@实验室二号 echo waits');
    await page.click('.job-submit button');
    const waiting = `${row('echo waits')}[data-status="queued"]`;
    await page.waitForSelector(`${waiting} >> text=Waiting for a node`);
    await page.click(`${waiting} button >> text=Cancel`);
    await page.waitForSelector(`${row('echo waits')}[data-status="cancelled"] >> text=Retry`);
    assertEqual(await page.textContent('.job-filters [data-filter="cancelled"]'), 'Cancelled 1', 'the cancelled count');

    // An AI task becomes a chat of the scripted agent on the device; its row opens that chat.
    await page.selectOption('select[name="kind"]', 'ai');
    assert(!(await page.$('input[name="timeoutSeconds"]')), 'no time limit for AI tasks');
    await page.fill('textarea[name="lines"]', '@n_alice_desk:desktop [plain] summarize the project');
    await page.click('.job-submit button');
    const aiRow = `${row('[plain] summarize the project')}[data-status="done"]`;
    await page.waitForSelector(`${aiRow} >> text=AI task`);
    const aiBody = JSON.parse(hub.requests.filter((r) => r.method === 'POST' && r.path === '/api/hub/jobs').at(-1).body);
    assertEqual(aiBody.items, [{ nodeId: 'n_alice_desk', kind: 'ai', projectId: 'desktop', prompt: '[plain] summarize the project', mode: 'auto', priority: 2 }], 'the AI item');
    const sessionId = (await hubGet('/jobs?status=done')).items.find((j) => j.spec.kind === 'ai').sessionId;
    await page.click(`${aiRow} button >> text=Open chat`);
    await page.waitForFunction((p) => location.pathname === p, `/fleets/f_alice/nodes/n_alice_desk/sessions/p/desktop/s/${sessionId}`);
    await page.goBack();
    await page.waitForSelector('[data-page="jobs"] .sched-item');

    // The filter asks the Hub for one status and shows only those jobs.
    await page.click('.job-filters [data-filter="failed"]');
    await page.waitForFunction(() => [...document.querySelectorAll('.sched-item')].every((e) => e.getAttribute('data-status') === 'failed'));
    assert(hub.requests.some((r) => r.path === '/api/hub/jobs' && r.query === '?status=failed&limit=200&offset=0'), 'the filtered list request');
    await screenshots(page, 'filtered');
  } finally {
    await lab.stop();
    await hub.stop();
  }
});

