// A remote device through the Hub: a stand-in Hub serves the app and its gateway, linked to a stand-in node
// of this test's own. Alice opens her desktop from the workspace page, chats with the scripted agent over
// the gateway and approves its command; the node is stopped (the console says the device is offline after
// its delay) and started again (the console comes back); a notification opens its chat. Screenshots (light
// and dark, wide and narrow) go to test-results/remote/.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startNodeLink, startStandinHub } from '../../testing/standin-hub/index.js';
import { startStandinNode } from '../../testing/standin-node/index.js';
import { assert, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/remote');
fs.mkdirSync(shots, { recursive: true });

const NODE = 'n_alice_desk';
const P = 'desktop';
const devicePage = `/fleets/f_alice/nodes/${NODE}`;

const screenshots = (page, name) => screenshotThemes(page, shots, name);

test('open a remote device, chat with an approval through the gateway, offline and back, a notification opens its chat', async ({ browser, until }) => {
  // The node keeps its folders and port across the stop, so it comes back as the same device.
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-remote-data-'));
  const workspace = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-remote-ws-'));
  const env = { VYSTANDIN_AGENT_STEP_MS: '15' };
  let node = await startStandinNode({ dataDir, workspace, env });
  const { port, tenantKey } = node;
  const hub = await startStandinHub({ staticDir: dist });
  const link = await startNodeLink({ nodeId: NODE, nodeUrl: node.url, nodeKey: node.adminKey });
  hub.configure({ nodeLinks: { [NODE]: link.url } });
  try {
    const token = hub.tokenFor('u_alice');
    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const session = JSON.stringify({ baseUrl: hub.url, token, account: 'alice@vyagent.test' });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
    }, session);
    const page = await b.newPage();

    // From the workspace page's device card to the device page, whose console reaches the node.
    await page.goto(hub.url + '/workspace');
    await page.click('#ws-tab-nodes');
    await page.click(`#ws-panel-nodes .ws-card:has-text("Alice 的台式机")`);
    await page.waitForFunction((p) => location.pathname === p, devicePage);
    await page.waitForSelector('[data-page="remoteNode"] [data-testid="node-console"]');
    assert(hub.requests.some((r) => r.method === 'POST' && r.path === `/api/hub/fleets/f_alice/nodes/${NODE}/terminal-credential`), 'a terminal credential was asked for');
    // The Hub's own controls beside the console: the owner's activity log and sharing dialogs.
    for (const action of ['activity', 'share']) {
      await page.click(`[data-action="${action}"]`);
      await page.waitForSelector('[role="dialog"]');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
    }

    // A chat of the node, opened by its path: the turn runs on the node, its approval is answered here.
    const created = await node.request('POST', '/api/v1/sessions', { body: {}, headers: { 'X-Project-Id': P } });
    const sessionId = created.body.data.sessionId;
    await page.goto(hub.url + `${devicePage}/sessions/p/${P}/s/${sessionId}`);
    await page.waitForSelector('[data-testid="chat-view"]');
    await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
    await page.fill('.cq-rich-input', '看看工作区 [noask]');
    await page.press('.cq-rich-input', 'Enter');
    await page.waitForSelector('.cq-approval [data-decision="once"]');
    await page.click('.cq-approval [data-decision="once"]');
    await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="completed"]');
    const types = new Set(link.received.filter((f) => f.frame === 'CMD').map((f) => f.type));
    assert(types.size >= 3, `commands went through the gateway to the node: ${[...types]}`);
    const state = (await node.request('GET', `/api/v1/sessions/${sessionId}/state`, { headers: { 'X-Project-Id': P } })).body.data;
    assert(state.status === 'completed' && state.approvals.length === 0, `the node finished the turn: ${state.status}`);
    await screenshots(page, 'chat');

    // The node goes away: after its delay the console says the device is offline.
    await node.stop();
    await page.waitForSelector('text=Device offline');
    await screenshots(page, 'offline');
    // It comes back on the same port with the same keys: the console loads again.
    const before = link.received.length;
    node = await startStandinNode({ dataDir, workspace, port, env: { ...env, TENANT_API_KEY: tenantKey } });
    await page.waitForSelector('text=Device offline', { state: 'detached' });
    await until('the console asked the node for its workspaces again', () =>
      link.received.slice(before).some((f) => f.frame === 'CMD' && f.type === 'list_projects'));
    await page.waitForSelector('[data-page="remoteNode"] [data-testid="node-console"]');

    // A notification with a link into a chat of the node (its chats live in memory: this one is new since
    // the restart): the notifications page opens it.
    const again = await node.request('POST', '/api/v1/sessions', { body: {}, headers: { 'X-Project-Id': P } });
    const chatPath = `${devicePage}/sessions/p/${P}/s/${again.body.data.sessionId}`;
    hub.pushNotification('u_alice', { title: '对话已完成', body: '「看看工作区」已完成', link: `https://hub.example/app#${chatPath}` });
    await page.goto(hub.url + '/notifications');
    await page.waitForSelector('.notif-item >> text=对话已完成');
    await screenshots(page, 'notifications');
    const unreadBefore = await page.textContent('.notif-unread');
    await page.click('.notif-item >> text=对话已完成');
    await page.waitForFunction((p) => location.pathname === p, chatPath);
    await page.waitForSelector('[data-testid="chat-view"]');
    await until('the notification is read', () => hub.store.notifications.some((n) => n.title === '对话已完成' && n.readAt));
    assert(/Unread \d+/.test(unreadBefore ?? ''), `the unread count: ${unreadBefore}`);
    assert(b.errors.length === 0, `page errors: ${b.errors.map(String)}`);
  } finally {
    await link.close();
    await hub.stop();
    await node.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
    fs.rmSync(workspace, { recursive: true, force: true });
  }
});
