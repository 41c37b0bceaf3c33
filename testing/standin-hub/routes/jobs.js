import { WebSocket, WebSocketServer } from 'ws';
import * as F from '../frames.js';
import { badRequest, fail, notFound, page } from '../http.js';

// The job queue: one-off shell commands and AI tasks that the user queues for a device (or for any of
// their devices), and that idle devices claim and run.
//
// REST (the user's side): GET /jobs?status&limit&offset, POST /jobs {items}, POST /jobs/{id}/cancel,
// POST /jobs/{id}/retry.
//
// The devices' side is a gateway WebSocket at /gateway/node, in the gateway's frames:
//   AUTH  {nodeId, fleetToken, fleetSecret} as JSON (the group's pairing, GET /fleets/{f}/pairing)
//         → AUTH_OK; the device shows as online from then until its last link closes
//   CMD job_claim {}                         → ACK {job: {id, kind, projectId, command, timeoutSeconds,
//                                                 prompt, mode} | null}; the job is now running on the device
//   CMD job_progress {id, sessionId?}        → ACK {cancelled}; a running job's heartbeat, which also tells
//                                                 the device that the user cancelled it
//   CMD job_report {id, ok, exitCode?, result?, error?, sessionId?}  → ACK {accepted}
//   NOTIFY job_available (Hub → device)      new or retried jobs wait; idle devices claim at once
// The queue hands out the highest priority first, then the oldest. A device whose connection ends
// while it runs a job leaves that job failed, so the user can retry it.

const STATUSES = ['queued', 'running', 'done', 'failed', 'cancelled'];
const FINISHED = new Set(['done', 'failed', 'cancelled']);
const MODES = ['auto', 'interactive', 'plan', 'discuss'];
const MAX_ITEMS = 1000;
const MAX_TEXT = 64 * 1024;
const AUTH_WAIT_MS = 10_000;

const isInt = (v) => Number.isSafeInteger(v);
const titleOf = (text) => {
  const first = String(text).split('\n')[0].trim();
  return first.length > 120 ? first.slice(0, 120) + '…' : first;
};

function validItem(it, ownNodes, index) {
  const where = `第 ${index + 1} 条：`;
  if (!it || typeof it !== 'object') badRequest(where + '格式不正确');
  if (!['script', 'ai'].includes(it.kind)) badRequest(where + '类型不正确');
  if (it.nodeId !== undefined && (typeof it.nodeId !== 'string' || !ownNodes.has(it.nodeId))) {
    fail(400, 'node_not_found', where + '设备不存在: ' + String(it.nodeId));
  }
  if (it.projectId !== undefined && typeof it.projectId !== 'string') badRequest(where + '项目格式不正确');
  if (it.priority !== undefined && !isInt(it.priority)) badRequest(where + '优先级必须是整数');
  const base = { kind: it.kind, projectId: it.projectId ?? '' };
  const text = it.kind === 'script' ? it.command : it.prompt;
  if (typeof text !== 'string' || !text.trim()) badRequest(where + '任务内容为空');
  if (text.length > MAX_TEXT) badRequest(where + '任务内容过长');
  if (it.kind === 'script') {
    if (it.timeoutSeconds !== undefined && !(isInt(it.timeoutSeconds) && it.timeoutSeconds >= 1 && it.timeoutSeconds <= 300)) {
      badRequest(where + '超时必须是 1-300 的整数秒');
    }
    return { spec: { ...base, command: text, ...(it.timeoutSeconds !== undefined ? { timeoutSeconds: it.timeoutSeconds } : {}) }, text };
  }
  if (it.mode !== undefined && !MODES.includes(it.mode)) badRequest(where + '权限模式不正确');
  return { spec: { ...base, prompt: text, mode: it.mode ?? 'auto' }, text };
}

// What the user sees of a job; the owner and the ordering fields stay in the Hub.
const jobView = ({ ownerId: _o, seq: _s, ...rest }) => rest;

export function registerJobRoutes(r, hub) {
  const s = () => hub.store;
  const nodes = createJobNodeGateway(hub);
  hub.jobGateway = nodes;

  // A scheduled run's jobs (marked with its `runId`) are the run's to show, not the queue's.
  const mine = (user) =>
    s().jobs.filter((j) => j.ownerId === user.id && !j.runId).sort((a, b) => b.createdAt.localeCompare(a.createdAt) || (a.seq ?? 0) - (b.seq ?? 0));

  r.get('/jobs', ({ user, query }) => {
    const all = mine(user);
    const status = query.get('status');
    if (status && status !== 'all' && !STATUSES.includes(status)) badRequest('状态不正确');
    const counts = Object.fromEntries(STATUSES.map((k) => [k, all.filter((j) => j.status === k).length]));
    const list = status && status !== 'all' ? all.filter((j) => j.status === status) : all;
    return { items: page(list, query, 50, 200).items.map(jobView), counts };
  });

  r.post('/jobs', ({ user, body }) => {
    const items = body?.items;
    if (!Array.isArray(items) || items.length === 0) badRequest('没有任务');
    if (items.length > MAX_ITEMS) badRequest(`一次最多提交 ${MAX_ITEMS} 条`);
    const ownNodes = new Set(s().nodes.filter((n) => n.ownerId === user.id).map((n) => n.nodeId));
    // Every item is checked before any is queued: a bad item queues nothing.
    const checked = items.map((it, i) => ({ it, ...validItem(it, ownNodes, i) }));
    const now = new Date().toISOString();
    const created = checked.map(({ it, spec, text }) => {
      const job = {
        id: s().nextId('job'), ownerId: user.id, seq: ++nodes.seq, status: 'queued', title: titleOf(text), spec,
        nodeId: it.nodeId ?? null, claimedBy: null, sessionId: null, createdAt: now, startedAt: null, finishedAt: null,
        attempts: 0, priority: it.priority ?? 0,
      };
      s().jobs.push(job);
      return jobView(job);
    });
    nodes.wake(user.id);
    return { items: created };
  });

  const ownJob = (user, id) => s().jobs.find((j) => j.id === id && j.ownerId === user.id) ?? notFound('任务不存在');

  r.post('/jobs/:id/cancel', ({ user, params }) => {
    const job = ownJob(user, params.id);
    if (FINISHED.has(job.status)) fail(409, 'job_finished', '任务已结束');
    // A running job stops on its device at the next heartbeat.
    Object.assign(job, { status: 'cancelled', finishedAt: new Date().toISOString() });
    return jobView(job);
  });

  r.post('/jobs/:id/retry', ({ user, params }) => {
    const job = ownJob(user, params.id);
    if (!['failed', 'cancelled'].includes(job.status)) fail(409, 'job_not_retryable', '只能重试失败或已取消的任务');
    Object.assign(job, {
      status: 'queued', claimedBy: null, sessionId: null, startedAt: null, finishedAt: null, exitCode: undefined, error: undefined, result: undefined,
    });
    nodes.wake(user.id);
    return jobView(job);
  });
}

/** The devices' end of the queue (see the top of this file). */
export function createJobNodeGateway(hub) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: F.MAX_PAYLOAD + 64 });
  const workers = new Set();
  const s = () => hub.store;

  function claim(worker) {
    const node = s().nodes.find((n) => n.nodeId === worker.nodeId);
    if (!node) return null;
    const candidates = s().jobs.filter(
      (j) => j.status === 'queued' && j.ownerId === node.ownerId && (j.nodeId === null || j.nodeId === node.nodeId),
    );
    candidates.sort((a, b) => b.priority - a.priority || a.createdAt.localeCompare(b.createdAt) || (a.seq ?? 0) - (b.seq ?? 0));
    const job = candidates[0];
    if (!job) return null;
    Object.assign(job, { status: 'running', claimedBy: node.nodeId, startedAt: new Date().toISOString(), attempts: job.attempts + 1 });
    worker.running.add(job.id);
    return { id: job.id, ...job.spec };
  }

  const runningJob = (worker, id) => {
    const job = s().jobs.find((j) => j.id === id);
    return job && job.claimedBy === worker.nodeId && worker.running.has(id) ? job : null;
  };

  function progress(worker, p) {
    const job = runningJob(worker, p.id);
    if (!job) return { cancelled: true };
    if (typeof p.sessionId === 'string' && p.sessionId) job.sessionId = p.sessionId;
    return { cancelled: job.status !== 'running' };
  }

  function report(worker, p) {
    const job = runningJob(worker, p.id);
    worker.running.delete(p.id);
    // A job the user cancelled (or retried) meanwhile keeps what the user made of it.
    if (!job || job.status !== 'running') return { accepted: false };
    const text = (v) => (typeof v === 'string' && v !== '' ? v.slice(0, MAX_TEXT) : undefined);
    Object.assign(job, {
      status: p.ok === true ? 'done' : 'failed',
      finishedAt: new Date().toISOString(),
      exitCode: isInt(p.exitCode) ? p.exitCode : undefined,
      result: text(p.result),
      error: p.ok === true ? undefined : text(p.error) ?? '执行失败',
      sessionId: text(p.sessionId) ?? job.sessionId,
    });
    return { accepted: true };
  }

  function answer(worker, cmd) {
    const p = cmd.payload && typeof cmd.payload === 'object' ? cmd.payload : {};
    switch (cmd.type) {
      case 'job_claim':
        return { ok: true, data: { job: claim(worker) } };
      case 'job_progress':
        return { ok: true, data: progress(worker, p) };
      case 'job_report':
        return { ok: true, data: report(worker, p) };
      default:
        return { ok: false, error: '不支持的指令: ' + cmd.type };
    }
  }

  function authenticate(bytes) {
    let creds;
    try {
      creds = JSON.parse(Buffer.from(bytes).toString('utf8'));
    } catch {
      return null;
    }
    const node = s().nodes.find((n) => n.nodeId === creds?.nodeId);
    const fleet = node && s().fleets.find((f) => f.id === node.fleetId);
    const pairing = fleet?.pairing;
    if (!pairing || pairing.fleetToken !== creds.fleetToken || pairing.fleetSecret !== creds.fleetSecret) return null;
    return node;
  }

  const send = (worker, type, payload) => {
    if (worker.ws.readyState === WebSocket.OPEN) worker.ws.send(F.encodeFrame(type, payload));
  };

  wss.on('connection', (ws) => {
    const worker = { ws, nodeId: null, ownerId: null, running: new Set() };
    const authTimer = setTimeout(() => worker.nodeId === null && ws.close(4001, 'auth timeout'), AUTH_WAIT_MS);
    authTimer.unref?.();
    ws.on('message', (data) => {
      let frame;
      try {
        frame = F.decodeFrame(Buffer.from(data));
      } catch {
        return;
      }
      if (worker.nodeId === null) {
        if (frame.type !== F.T.AUTH) return ws.close(4001, 'auth first');
        const node = authenticate(frame.payload);
        send(worker, F.T.AUTH_OK, F.encodeAuthOk(node ? { ok: true, serverTs: Date.now() } : { ok: false, error: '设备凭据无效' }));
        if (!node) return void hub.later(50, () => ws.close(4001, 'auth'));
        worker.nodeId = node.nodeId;
        worker.ownerId = node.ownerId;
        worker.node = node;
        workers.add(worker);
        hub.setNodeOnline?.(node.nodeId, true);
        return;
      }
      if (frame.type !== F.T.CMD) return;
      const cmd = F.decodeCmd(frame.payload);
      const result = answer(worker, cmd);
      send(worker, F.T.ACK, F.encodeAck({ reqId: cmd.reqId, type: cmd.type, ...result }));
    });
    ws.on('close', () => {
      clearTimeout(authTimer);
      workers.delete(worker);
      // Only while the store still holds that device: a reset in between leaves the fresh one as seeded.
      const stillLinked = [...workers].some((w) => w.nodeId === worker.nodeId);
      if (worker.node && !stillLinked && s().nodes.includes(worker.node)) hub.setNodeOnline?.(worker.nodeId, false);
      for (const id of worker.running) {
        const job = s().jobs.find((j) => j.id === id);
        if (job?.status === 'running') Object.assign(job, { status: 'failed', finishedAt: new Date().toISOString(), error: '设备连接已断开' });
      }
    });
    ws.on('error', () => {});
  });

  return {
    seq: 0,
    handleUpgrade(req, socket, head) {
      wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req));
    },
    /** Tells the owner's connected devices that jobs wait. */
    wake(ownerId) {
      const bytes = F.encodeNotify({ ts: Date.now(), kind: 'job_available' });
      for (const w of workers) if (w.ownerId === ownerId) send(w, F.T.NOTIFY, bytes);
    },
    get connections() {
      return workers.size;
    },
    /** Whether the device holds a link now, so that work handed to it can be claimed. */
    isLinked(nodeId) {
      return [...workers].some((w) => w.nodeId === nodeId);
    },
    close() {
      for (const w of workers) w.ws.terminate();
      for (const ws of wss.clients) ws.terminate();
      wss.close();
    },
  };
}
