import { randomBytes } from 'node:crypto';
import { fail, notFound, page } from '../http.js';
import { activeGrant, addActivity, nodeById, ungroupedFleet, userById } from '../store.js';

// Device enrolment by code, and the device activity log as both the owner and a share recipient read it.
// Registered ahead of the group routes, so these answers take the place of the plainer ones there.

export const ENROLL_CODE_TTL_MS = 15 * 60_000;

function codesOf(s) {
  s.enrollmentCodes ||= [];
  return s.enrollmentCodes;
}

export function registerDeviceRoutes(r, hub) {
  const s = hub.store;

  // A code for one group: letters and digits only, single-use, valid for 15 minutes.
  r.post('/fleets/:f/enrollment', ({ user, params }) => {
    const fleet = s.fleets.find((x) => x.id === params.f && x.ownerId === user.id);
    if (!fleet) notFound('设备分组不存在');
    if (hub.config.enrollmentInsufficient || (user.walletCents ?? 0) < 0) fail(402, 'insufficient', '余额不足');
    const entry = {
      code: 'EN' + randomBytes(4).toString('hex').toUpperCase(),
      fleetId: fleet.id, ownerId: user.id, expiresAt: new Date(Date.now() + ENROLL_CODE_TTL_MS).toISOString(), usedBy: null,
    };
    codesOf(s).push(entry);
    return { code: entry.code, expiresAt: entry.expiresAt };
  });

  // What a device sends when it starts with HUB_ENROLL_CODE: no account token, the code is the proof.
  // The answer carries the group's pairing, with which the device then links at /gateway/node; it shows
  // as online only once that link is up.
  r.post('/enroll', ({ body = {} }) => {
    const code = String(body.code ?? '').trim();
    const entry = codesOf(s).find((c) => c.code === code);
    if (!entry || entry.usedBy || Date.parse(entry.expiresAt) <= Date.now()) fail(400, 'invalid_code', '接入码无效或已过期');
    const owner = userById(s, entry.ownerId);
    const fleet = s.fleets.find((f) => f.id === entry.fleetId && f.ownerId === owner.id) ?? ungroupedFleet(s, owner.id);
    const node = {
      nodeId: s.nextId('n'), fleetId: fleet.id, ownerId: owner.id, label: String(body.label ?? '').trim(), online: false,
      platform: String(body.platform ?? 'linux'), version: String(body.version ?? '0.3.25'), ip: '127.0.0.1', billingStatus: 'active',
      lastSeen: Date.now(), lastStartedAt: null, projects: [], sessions: [],
    };
    s.nodes.push(node);
    entry.usedBy = node.nodeId;
    addActivity(s, node.nodeId, owner, 'owner', 'enroll', 'ok', '接入码接入');
    fleet.pairing ||= { fleetToken: 'ft_' + randomBytes(12).toString('hex'), fleetSecret: 'fs_' + randomBytes(16).toString('hex') };
    return { nodeId: node.nodeId, fleetId: fleet.id, ...fleet.pairing };
  }, { auth: false });

  // What a node sends when a signed-in desktop asks it to join the account: the account's own token is the
  // proof. A node that is already one of the account's devices (it names its `nodeId`) or a machine that
  // joined this account before (the same `machineId`) gets that device back, so signing in again on the same
  // computer adds no second device. A new device lands in the ungrouped group, and the owner's pages hear of
  // it (a "node_enrolled" notification makes them ask for their devices again).
  r.post('/enroll/account', ({ user, body = {} }) => {
    if ((user.walletCents ?? 0) < 0) fail(402, 'insufficient', '接入失败：余额不足');
    const machineId = String(body.machineId ?? '').trim();
    const facts = {
      label: String(body.label ?? '').trim(), platform: String(body.platform ?? 'linux'), version: String(body.version ?? '0.3.25'),
    };
    const own = s.nodes.filter((n) => n.ownerId === user.id);
    let node = (body.nodeId && own.find((n) => n.nodeId === String(body.nodeId))) || (machineId && own.find((n) => n.machineId === machineId)) || undefined;
    const known = Boolean(node);
    if (node) Object.assign(node, { version: facts.version, platform: facts.platform, ...(machineId ? { machineId } : {}) });
    else {
      node = {
        nodeId: s.nextId('n'), fleetId: ungroupedFleet(s, user.id).id, ownerId: user.id, ...facts, machineId, online: false,
        ip: '127.0.0.1', billingStatus: 'active', lastSeen: Date.now(), lastStartedAt: null, projects: [], sessions: [],
      };
      s.nodes.push(node);
    }
    const fleet = s.fleets.find((f) => f.id === node.fleetId);
    fleet.pairing ||= { fleetToken: 'ft_' + randomBytes(12).toString('hex'), fleetSecret: 'fs_' + randomBytes(16).toString('hex') };
    addActivity(s, node.nodeId, user, 'owner', 'enroll_account', 'ok', known ? '账号重新接入' : '账号接入');
    if (!known) hub.pushNotification(user.id, { type: 'node_enrolled', title: '新设备已接入', body: node.label || node.nodeId, link: '/workspace' });
    return { nodeId: node.nodeId, fleetId: fleet.id, ...fleet.pairing };
  });

  // The owner and an account the device is shared with both read the log; anyone else learns nothing.
  r.get('/nodes/:n/activity', ({ user, params, query }) => {
    const n = nodeById(s, params.n);
    if (!n || (n.ownerId !== user.id && !activeGrant(s, n.nodeId, user.id))) notFound('设备不存在');
    return page(s.activity.filter((a) => a.nodeId === n.nodeId), query, 50, 200);
  });

}
