import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEED_USERS, startStandinHub, type StandinHub } from '../../../../testing/standin-hub/index.js';
import * as account from './accountApi';
import * as admin from './adminApi';
import * as billing from './billingApi';
import * as fleet from './fleetApi';
import * as notify from './notifyApi';
import { HubError, setAuthFailureHandler } from './request';
import * as work from './workApi';

// Every Hub operation against the stand-in Hub over real HTTP on loopback: the paths and queries the
// client builds, the answers it reads, and the routine's error texts, retries and sign-out hook.

let hub: StandinHub;
let base: string;
beforeAll(async () => {
  hub = await startStandinHub();
  base = hub.url;
});
afterAll(() => hub.stop());
beforeEach(() => {
  hub.reset();
  setAuthFailureHandler(null);
});

const alice = () => hub.tokenFor(SEED_USERS.alice.id);
const adminToken = () => hub.tokenFor(SEED_USERS.admin.id);
const lastRequest = () => hub.requests[hub.requests.length - 1];

describe('every operation reaches its route', () => {
  type Case = [name: string, run: (t: string) => Promise<unknown>, method: string, url: string];
  const userCases: Case[] = [
    ['getMe', (t) => account.getMe(base, t), 'GET', '/api/hub/me'],
    ['updateMe', (t) => account.updateMe(base, t, { nickname: 'A' }), 'PATCH', '/api/hub/me'],
    ['getPins', (t) => account.getPins(base, t), 'GET', '/api/hub/pins'],
    ['savePins', (t) => account.savePins(base, t, { nodes: ['n_alice_desk'], projects: [], tasks: [] }), 'PUT', '/api/hub/pins'],
    ['changePassword', (t) => account.changePassword(base, t, { oldPassword: SEED_USERS.alice.password, newPassword: 'another1' }), 'POST', '/api/hub/auth/password'],
    ['listFleets', (t) => fleet.listFleets(base, t), 'GET', '/api/hub/fleets'],
    ['createFleet', (t) => fleet.createFleet(base, t, '新分组'), 'POST', '/api/hub/fleets'],
    ['renameFleet', (t) => fleet.renameFleet(base, t, 'f_alice_lab', '实验'), 'PATCH', '/api/hub/fleets/f_alice_lab'],
    ['getFleetPairing', (t) => fleet.getFleetPairing(base, t, 'f_alice'), 'GET', '/api/hub/fleets/f_alice/pairing'],
    ['createEnrollmentCode', (t) => fleet.createEnrollmentCode(base, t, 'f_alice'), 'POST', '/api/hub/fleets/f_alice/enrollment'],
    ['listFleetNodes', (t) => fleet.listFleetNodes(base, t, 'f_alice'), 'GET', '/api/hub/fleets/f_alice/nodes'],
    ['getFleetNode', (t) => fleet.getFleetNode(base, t, 'f_alice', 'n_alice_desk'), 'GET', '/api/hub/fleets/f_alice/nodes/n_alice_desk'],
    ['renameFleetNode', (t) => fleet.renameFleetNode(base, t, 'f_alice', 'n_alice_desk', '台式机'), 'PATCH', '/api/hub/fleets/f_alice/nodes/n_alice_desk'],
    ['moveFleetNode', (t) => fleet.moveFleetNode(base, t, 'f_alice', 'n_alice_desk', 'f_alice_lab'), 'PATCH', '/api/hub/fleets/f_alice/nodes/n_alice_desk'],
    ['listNodeGrants', (t) => fleet.listNodeGrants(base, t, 'f_alice_lab', 'n_alice_lab1'), 'GET', '/api/hub/fleets/f_alice_lab/nodes/n_alice_lab1/grants'],
    ['createNodeGrant', (t) => fleet.createNodeGrant(base, t, 'f_alice', 'n_alice_desk', { account: SEED_USERS.bob.email, expiresAt: null, allowModelSpend: false }), 'POST', '/api/hub/fleets/f_alice/nodes/n_alice_desk/grants'],
    ['revokeNodeGrant', (t) => fleet.revokeNodeGrant(base, t, 'f_alice_lab', 'n_alice_lab1', 'g_lab1_bob'), 'DELETE', '/api/hub/fleets/f_alice_lab/nodes/n_alice_lab1/grants/g_lab1_bob'],
    ['issueTerminalCredential', (t) => fleet.issueTerminalCredential(base, t, 'f_alice', 'n_alice_desk'), 'POST', '/api/hub/fleets/f_alice/nodes/n_alice_desk/terminal-credential'],
    ['getRealtimeCredential', (t) => fleet.getRealtimeCredential(base, t), 'GET', '/api/hub/realtime-credential?client=web'],
    ['getHubNode', (t) => fleet.getHubNode(base, t, 'n_alice_desk'), 'GET', '/api/hub/nodes/n_alice_desk'],
    ['listNodeActivity', (t) => fleet.listNodeActivity(base, t, 'n_alice_desk', { limit: 999, offset: -3 }), 'GET', '/api/hub/nodes/n_alice_desk/activity?limit=200&offset=0'],
    ['listSharedNodes', (t) => fleet.listSharedNodes(base, t), 'GET', '/api/hub/shared/nodes'],
    ['listOutgoingShares', (t) => fleet.listOutgoingShares(base, t), 'GET', '/api/hub/shared/outgoing'],
    ['listHubProjects', (t) => work.listHubProjects(base, t, { q: '  官网 ' }), 'GET', '/api/hub/projects?limit=20&offset=0&q=' + encodeURIComponent('官网')],
    ['listHubTasks', (t) => work.listHubTasks(base, t, { limit: 0 }), 'GET', '/api/hub/tasks?limit=1&offset=0&status=all'],
    ['listHubTasks, upper bound', (t) => work.listHubTasks(base, t, { limit: 900, status: 'waiting' }), 'GET', '/api/hub/tasks?limit=500&offset=0&status=waiting'],
    ['getHubUsage', (t) => work.getHubUsage(base, t, { from: '2025-01-01', groupBy: 'day' }), 'GET', '/api/hub/usage?from=2025-01-01&groupBy=day'],
    ['listSchedules', (t) => work.listSchedules(base, t), 'GET', '/api/hub/schedules'],
    ['setScheduleEnabled', (t) => work.setScheduleEnabled(base, t, 'sch_daily', false), 'PATCH', '/api/hub/schedules/sch_daily'],
    ['runScheduleNow', (t) => work.runScheduleNow(base, t, 'sch_daily'), 'POST', '/api/hub/schedules/sch_daily/run'],
    ['listScheduleRuns', (t) => work.listScheduleRuns(base, t, 'sch_daily', 0), 'GET', '/api/hub/schedules/sch_daily/runs?limit=1'],
    ['getScheduleTargets', (t) => work.getScheduleTargets(base, t, 'sch_daily'), 'GET', '/api/hub/schedules/sch_daily/targets'],
    ['deleteSchedule', (t) => work.deleteSchedule(base, t, 'sch_daily'), 'DELETE', '/api/hub/schedules/sch_daily'],
    ['listJobs', (t) => work.listJobs(base, t, { status: 'all' }), 'GET', '/api/hub/jobs?limit=50&offset=0'],
    ['createJobs', (t) => work.createJobs(base, t, [{ kind: 'script', projectId: 'p_web', command: 'ls', nodeId: 'n_alice_desk' }]), 'POST', '/api/hub/jobs'],
    ['listNotifications', (t) => notify.listNotifications(base, t), 'GET', '/api/hub/notifications?limit=50'],
    ['markNotificationsRead', (t) => notify.markNotificationsRead(base, t, { all: true }), 'POST', '/api/hub/notifications/read'],
    ['getNotifySettings', (t) => notify.getNotifySettings(base, t), 'GET', '/api/hub/notify/settings'],
    ['saveNotifySettings', (t) => notify.saveNotifySettings(base, t, { enabled: true, events: {}, channels: [] }), 'PUT', '/api/hub/notify/settings'],
    ['sendTestNotification', (t) => notify.sendTestNotification(base, t), 'POST', '/api/hub/notify/test'],
    ['listNotifyEvents', (t) => notify.listNotifyEvents(base, t, 10), 'GET', '/api/hub/notify/events?limit=10'],
    ['getSmtpSettings', (t) => notify.getSmtpSettings(base, t), 'GET', '/api/hub/notify/smtp'],
    ['saveSmtpSettings', (t) => notify.saveSmtpSettings(base, t, { host: 'smtp.test', port: 465, secure: true }), 'PUT', '/api/hub/notify/smtp'],
    ['deleteSmtpSettings', (t) => notify.deleteSmtpSettings(base, t), 'DELETE', '/api/hub/notify/smtp'],
    ['getNotifyPreview', (t) => notify.getNotifyPreview(base, t), 'GET', '/api/hub/notify/preview'],
    ['getSubscription', (t) => billing.getSubscription(base, t), 'GET', '/api/hub/subscription'],
    ['listBillingChannels', (t) => billing.listBillingChannels(base, t), 'GET', '/api/hub/billing/channels'],
    ['listOrders', (t) => billing.listOrders(base, t), 'GET', '/api/hub/orders'],
    ['syncOrder', (t) => billing.syncOrder(base, t, 'ord_open'), 'GET', '/api/hub/orders/ord_open/sync'],
    ['getWallet', (t) => billing.getWallet(base, t), 'GET', '/api/hub/wallet'],
    ['getStatement', (t) => billing.getStatement(base, t, { to: '2030-01-01' }), 'GET', '/api/hub/statement?to=2030-01-01'],
    ['getApiService', (t) => billing.getApiService(base, t), 'GET', '/api/hub/api-service'],
    ['requestApiAccess', (t) => billing.requestApiAccess(base, t, { purpose: '批量翻译文档' }), 'POST', '/api/hub/api-service/request'],
    ['topupApiService', (t) => billing.topupApiService(base, t, { amountYuan: 30, provider: 'wechat', channel: 'native' }), 'POST', '/api/hub/api-service/topup'],
    ['leaveSharedNode (as bob)', () => fleet.leaveSharedNode(base, hub.tokenFor('u_bob'), 'n_alice_lab1'), 'POST', '/api/hub/shared/nodes/n_alice_lab1/leave'],
    ['removeFleetNode', (t) => fleet.removeFleetNode(base, t, 'f_alice_lab', 'n_alice_lab2'), 'DELETE', '/api/hub/fleets/f_alice_lab/nodes/n_alice_lab2'],
    ['deleteFleet', (t) => fleet.deleteFleet(base, t, 'f_alice_lab'), 'DELETE', '/api/hub/fleets/f_alice_lab'],
  ];

  it.each(userCases)('%s', async (_name, run, method, url) => {
    await run(alice());
    expect([lastRequest().method, lastRequest().url]).toEqual([method, url]);
  });

  const adminCases: Case[] = [
    ['adminGetOverview', (t) => admin.adminGetOverview(base, t), 'GET', '/api/hub/admin/overview'],
    ['adminListUsers', (t) => admin.adminListUsers(base, t, { q: 'ali', withUsage: true, limit: 50, offset: 0 }), 'GET', '/api/hub/admin/users?q=ali&withUsage=1&limit=50&offset=0'],
    ['adminGetUser', (t) => admin.adminGetUser(base, t, 'u_alice'), 'GET', '/api/hub/admin/users/u_alice'],
    ['adminUpdateUser', (t) => admin.adminUpdateUser(base, t, 'u_bob', { plan: 'pro', planExpiresAt: null }), 'PATCH', '/api/hub/admin/users/u_bob'],
    ['adminDisableUser', (t) => admin.adminDisableUser(base, t, 'u_bob'), 'POST', '/api/hub/admin/users/u_bob/disable'],
    ['adminEnableUser', (t) => admin.adminEnableUser(base, t, 'u_bob'), 'POST', '/api/hub/admin/users/u_bob/enable'],
    ['adminSetUserRole', (t) => admin.adminSetUserRole(base, t, 'u_bob', 'admin'), 'PATCH', '/api/hub/admin/users/u_bob/role'],
    ['adminSetUserPassword', (t) => admin.adminSetUserPassword(base, t, 'u_bob', 'secret9'), 'POST', '/api/hub/admin/users/u_bob/password'],
    ['adminNotifyUser', (t) => admin.adminNotifyUser(base, t, 'u_bob', { title: '你好' }), 'POST', '/api/hub/admin/users/u_bob/notify'],
    ['adminAdjustWallet', (t) => admin.adminAdjustWallet(base, t, 'u_bob', { amountYuan: 10 }), 'POST', '/api/hub/admin/users/u_bob/wallet'],
    ['adminRefundUser', (t) => admin.adminRefundUser(base, t, 'u_alice', { amountYuan: 1, reason: '重复扣费' }), 'POST', '/api/hub/admin/users/u_alice/refund'],
    ['adminGetUserWallet', (t) => admin.adminGetUserWallet(base, t, 'u_alice', { groupBy: 'day' }), 'GET', '/api/hub/admin/wallets?userId=u_alice&groupBy=day'],
    ['adminListOrders', (t) => admin.adminListOrders(base, t, { status: 'paid', limit: 50 }), 'GET', '/api/hub/admin/orders?status=paid&limit=50'],
    ['adminMarkOrder', (t) => admin.adminMarkOrder(base, t, 'ord_open', { status: 'paid' }), 'POST', '/api/hub/admin/orders/ord_open/mark'],
    ['adminListAudit', (t) => admin.adminListAudit(base, t, { action: 'admin' }), 'GET', '/api/hub/admin/audit?action=admin'],
    ['adminListRegisterAttempts', (t) => admin.adminListRegisterAttempts(base, t, { success: false }), 'GET', '/api/hub/admin/register-attempts?success=0'],
    ['adminGetNodeBilling', (t) => admin.adminGetNodeBilling(base, t), 'GET', '/api/hub/admin/node-billing'],
    ['adminSaveNodeBilling', (t) => admin.adminSaveNodeBilling(base, t, { dailyPriceCents: 0, freeNodes: 2, warnDays: [3] }), 'PUT', '/api/hub/admin/node-billing'],
    ['adminGetBillingReport', (t) => admin.adminGetBillingReport(base, t, { from: '', to: '2030-01-01' }), 'GET', '/api/hub/admin/reports/billing?to=2030-01-01'],
    ['adminListCommunityQrs', (t) => admin.adminListCommunityQrs(base, t), 'GET', '/api/hub/admin/community/qrs'],
    ['adminCreateCommunityQr', (t) => admin.adminCreateCommunityQr(base, t, { name: '群', dataUrl: 'data:image/png;base64,AA==', online: true }), 'POST', '/api/hub/admin/community/qrs'],
    ['adminUpdateCommunityQr', (t) => admin.adminUpdateCommunityQr(base, t, 'qr_wechat', { online: false }), 'PUT', '/api/hub/admin/community/qrs/qr_wechat'],
    ['adminDeleteCommunityQr', (t) => admin.adminDeleteCommunityQr(base, t, 'qr_wechat'), 'DELETE', '/api/hub/admin/community/qrs/qr_wechat'],
    ['adminDeleteNode', (t) => admin.adminDeleteNode(base, t, 'n_bob_pc'), 'DELETE', '/api/hub/admin/nodes/n_bob_pc'],
    ['adminDeleteFleet', (t) => admin.adminDeleteFleet(base, t, 'f_alice_lab'), 'DELETE', '/api/hub/admin/fleets/f_alice_lab'],
    ['adminDeleteUser', (t) => admin.adminDeleteUser(base, t, 'u_bob'), 'DELETE', '/api/hub/admin/users/u_bob'],
  ];

  it.each(adminCases)('%s', async (_name, run, method, url) => {
    await run(adminToken());
    expect([lastRequest().method, lastRequest().url]).toEqual([method, url]);
  });

  it('the sign-in operations send no token and complete a code sign-in', async () => {
    const status = await account.getCodeStatus(base, 'dev-1');
    expect(status.captchaRequired).toBe(false);
    const { debugCode } = (await account.sendSmsCode(base, { phone: SEED_USERS.alice.phone, purpose: 'login', clientId: 'dev-1' }))!;
    const { token } = await account.authLogin(base, { phone: SEED_USERS.alice.phone, code: debugCode! });
    expect(hub.requests.every((r) => r.authorization === null)).toBe(true);
    expect((await account.getMe(base, token)).id).toBe(SEED_USERS.alice.id);
    expect((await account.getCaptcha(base)).svg).toContain('<svg');
  });

  it('the CSV export address is built, not fetched', () => {
    expect(admin.adminBillingExportUrl(base + '/', { from: '2025-01-01' })).toBe(base + '/api/hub/admin/reports/billing/export?from=2025-01-01');
  });
});

describe('ids are always percent-encoded in paths', () => {
  it('an id with a slash stays one segment, and reaches no other route', async () => {
    const token = alice();
    const error = await fleet.removeFleetNode(base, token, 'f_alice_lab', 'n_alice_lab2/grants').catch((e: HubError) => e);
    expect(lastRequest().url).toBe('/api/hub/fleets/f_alice_lab/nodes/n_alice_lab2%2Fgrants');
    expect((error as HubError).code).toBe('not_found');
    await admin.adminAdjustWallet(base, adminToken(), 'u_bob?x=1', { amountYuan: 1 }).catch(() => {});
    expect(lastRequest().url).toBe('/api/hub/admin/users/u_bob%3Fx%3D1/wallet');
    expect(hub.store.nodes.some((n: { nodeId: string }) => n.nodeId === 'n_alice_lab2')).toBe(true);
  });
});

describe('errors, retries and sign-out over real HTTP', () => {
  it("the Hub's own message and code reach the caller", async () => {
    const err = (await admin.adminGetOverview(base, alice()).catch((e) => e)) as HubError;
    expect([err.message, err.code, err.status]).toEqual(['需要系统管理员权限', 'forbidden', 403]);
    const last = (await admin.adminSetUserRole(base, adminToken(), 'u_admin', 'user').catch((e) => e)) as HubError;
    expect([last.code, last.status]).toEqual(['last_admin', 409]);
  });

  it('a GET survives two 503 answers and a cut connection is retried; a POST is sent once', async () => {
    hub.failNext({ method: 'GET', path: '/api/hub/fleets', status: 503, count: 2 });
    expect((await fleet.listFleets(base, alice())).length).toBeGreaterThan(0);
    expect(hub.requests.filter((r) => r.path === '/api/hub/fleets')).toHaveLength(3);

    hub.failNext({ method: 'GET', path: '/api/hub/me', network: true });
    expect((await account.getMe(base, alice())).id).toBe(SEED_USERS.alice.id);

    hub.failNext({ method: 'POST', path: '/api/hub/fleets', status: 503 });
    await expect(fleet.createFleet(base, alice(), 'x')).rejects.toMatchObject({ status: 503 });
    expect(hub.requests.filter((r) => r.method === 'POST' && r.path === '/api/hub/fleets')).toHaveLength(1);
  });

  it('an answer that is not JSON is retried and then reported as invalid', async () => {
    hub.failNext({ method: 'GET', path: '/api/hub/pins', raw: '<html>proxy</html>', status: 200, count: 3 });
    await expect(account.getPins(base, alice())).rejects.toMatchObject({ message: 'Hub 响应非法（HTTP 200）', status: undefined });
  });

  it('a refused session calls the sign-out handler; a refused sign-in does not', async () => {
    const handler = vi.fn();
    setAuthFailureHandler(handler);
    await expect(account.getMe(base, 'tok_forged')).rejects.toMatchObject({ status: 401, code: 'unauthorized' });
    await expect(account.authLogin(base, { email: SEED_USERS.alice.email, password: 'wrong' })).rejects.toMatchObject({ status: 401, message: '账号或密码错误' });
    const bob = hub.tokenFor('u_bob');
    await admin.adminDisableUser(base, adminToken(), 'u_bob');
    await expect(fleet.listFleets(base, bob)).rejects.toMatchObject({ code: 'account_disabled' });
    expect(handler.mock.calls).toEqual([[{ status: 401, code: 'unauthorized' }], [{ status: 403, code: 'account_disabled' }]]);
  });
});
