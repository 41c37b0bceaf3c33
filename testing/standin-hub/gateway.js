import { WebSocket, WebSocketServer } from 'ws';
import * as F from './frames.js';
import { addActivity, nodeById, nodeInfo, userById } from './store.js';

// The Hub's gateway on one WebSocket per client: AUTH with a Hub-issued credential, SNAPSHOT and STATUS
// of subscribed nodes, NOTIFY with a rising cursor (replayed after RESUME), CMD → ACK, EVENT and
// TERMINAL. Commands go to a node link (a WebSocket speaking the same frames) when one is configured,
// else to a test hook, else to a few built-in answers from the store.

const AUTH_WAIT_MS = 10_000;
const NOTIFY_LOG = 1000;

function builtinCommand(hub, cmd) {
  const node = nodeById(hub.store, cmd.nodeId);
  if (!node) return { ok: false, error: '节点不存在' };
  const info = nodeInfo(node);
  switch (cmd.type) {
    case 'get_node_info':
      return { ok: true, data: info };
    case 'list_projects':
      return { ok: true, data: info.projects };
    case 'list_sessions':
      return { ok: true, data: node.sessions.filter((x) => !cmd.projectId || x.projectId === cmd.projectId) };
    case 'get_session_states':
      return {
        ok: true,
        data: {
          sessions: node.sessions.map((x) => ({
            projectId: x.projectId, projectName: node.projects.find((p) => p.id === x.projectId)?.name ?? x.projectId,
            sessionId: x.sessionId, name: x.name, status: x.status, lastUserMessage: x.lastUserMessage ?? null, lastCompletedAt: x.lastCompletedAt,
          })),
        },
      };
    default:
      return undefined;
  }
}

export function createGateway(hub) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: F.MAX_PAYLOAD + 64 });
  const clients = new Set();
  const upstreams = new Map(); // node link URL → {ws, queue}
  const pendingAcks = new Map(); // reqId → client, for commands sent to a node link
  const received = []; // decoded client frames, for tests
  let notifySeq = 0;
  let notifyLog = [];

  const cfg = () => hub.config;

  function sendTo(client, bytes) {
    if (client.ws.readyState !== WebSocket.OPEN) return;
    const mode = cfg().framing;
    if (mode === 'split' && bytes.length > 1) {
      const cut = Math.max(1, bytes.length >> 1);
      client.ws.send(bytes.subarray(0, cut));
      client.ws.send(bytes.subarray(cut));
    } else if (mode === 'coalesce') {
      client.outbox.push(bytes);
      if (client.outbox.length === 1) {
        setImmediate(() => {
          const all = Buffer.concat(client.outbox);
          client.outbox = [];
          if (client.ws.readyState === WebSocket.OPEN) client.ws.send(all);
        });
      }
    } else {
      client.ws.send(bytes);
    }
  }

  const subscribersOf = (nodeId) => [...clients].filter((c) => c.authed && c.subs.has(nodeId));

  function nodeState(node, withDetail) {
    return { nodeId: node.nodeId, online: node.online, lastSeen: node.lastSeen, platform: node.platform, version: node.version, ip: node.ip, detail: withDetail ? nodeInfo(node) : null };
  }

  function ack(client, cmd, result) {
    const frame = F.encodeFrame(F.T.ACK, F.encodeAck({ reqId: cmd.reqId, type: cmd.type, ok: result.ok, error: result.error ?? '', data: result.data }));
    const delay = cfg().ackDelayMs ?? 0;
    if (delay > 0) hub.later(delay, () => sendTo(client, frame));
    else sendTo(client, frame);
  }

  function upstreamFor(nodeId) {
    const url = cfg().nodeLinks?.[nodeId] ?? cfg().nodeUrl;
    if (!url) return null;
    let up = upstreams.get(url);
    if (!up || up.ws.readyState === WebSocket.CLOSED || up.ws.readyState === WebSocket.CLOSING) {
      const ws = new WebSocket(url);
      up = { ws, queue: [] };
      upstreams.set(url, up);
      ws.on('open', () => {
        for (const b of up.queue) ws.send(b);
        up.queue = [];
      });
      ws.on('message', (data) => fromNode(Buffer.from(data)));
      ws.on('close', () => {
        for (const [reqId, entry] of pendingAcks) {
          if (entry.url !== url) continue;
          pendingAcks.delete(reqId);
          ack(entry.client, entry.cmd, { ok: false, error: '节点连接已断开' });
        }
      });
      ws.on('error', () => {});
    }
    return { url, send: (bytes) => (up.ws.readyState === WebSocket.OPEN ? up.ws.send(bytes) : up.queue.push(bytes)) };
  }

  function fromNode(bytes) {
    let frame;
    try {
      frame = F.decodeFrame(bytes);
    } catch {
      return;
    }
    if (frame.type === F.T.ACK) {
      const a = F.decodeAck(frame.payload);
      const entry = pendingAcks.get(a.reqId);
      if (entry) {
        pendingAcks.delete(a.reqId);
        sendTo(entry.client, bytes);
      }
    } else if (frame.type === F.T.NOTIFY) {
      const n = F.decodeNotify(frame.payload);
      api.pushNodeNotify(n.nodeId, n);
    } else if (frame.type === F.T.STATUS) {
      const st = F.decodeNodeState(frame.payload);
      api.setNodeOnline(st.nodeId, st.online);
    } else if (frame.type === F.T.EVENT || frame.type === F.T.TERMINAL) {
      const nodeId = frame.type === F.T.EVENT ? F.decodeEvent(frame.payload).nodeId : F.decodeTerminal(frame.payload).nodeId;
      for (const c of subscribersOf(nodeId)) sendTo(c, bytes);
    }
  }

  async function onCmd(client, cmd) {
    if (!client.scope.has(cmd.nodeId)) return ack(client, cmd, { ok: false, error: '无权访问该节点' });
    const serverNow = Date.now() + (cfg().clockSkewMs ?? 0);
    // The node refuses commands whose time stamp is too far from its clock (replay protection).
    if (Math.abs(cmd.t - serverNow) > cfg().clockToleranceMs) return ack(client, cmd, { ok: false, error: '时间戳越界' });
    const user = userById(hub.store, client.claims.sub);
    const node = nodeById(hub.store, cmd.nodeId);
    if (node) addActivity(hub.store, node.nodeId, user, node.ownerId === user?.id ? 'owner' : 'operator', 'command', 'ok', cmd.type, { commandType: cmd.type, projectId: cmd.projectId || undefined, sessionId: cmd.sessionId || undefined, client: client.claims.kind });
    if (cfg().dropAcks) return;
    const up = upstreamFor(cmd.nodeId);
    if (up) {
      pendingAcks.set(cmd.reqId, { client, cmd, url: up.url });
      up.send(F.encodeFrame(F.T.CMD, F.encodeCmd(cmd)));
      return;
    }
    let result;
    try {
      result = (await cfg().onCommand?.(cmd, { userId: client.claims.sub })) ?? builtinCommand(hub, cmd);
    } catch (e) {
      result = { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
    ack(client, cmd, result ?? { ok: false, error: 'stand-in 节点不支持指令: ' + cmd.type });
  }

  function onAuth(client, payload) {
    const refusal = cfg().refuseAuth;
    const check = refusal ? { ok: false, error: typeof refusal === 'string' ? refusal : '网关拒绝' } : hub.credentials.verify(payload);
    if (!check.ok) {
      sendTo(client, F.encodeFrame(F.T.AUTH_OK, F.encodeAuthOk({ ok: false, error: check.error })));
      hub.later(50, () => client.ws.close(4001, 'auth'));
      return;
    }
    client.authed = true;
    client.claims = check.claims;
    client.scope = new Set(check.claims.scope);
    sendTo(client, F.encodeFrame(F.T.AUTH_OK, F.encodeAuthOk({ ok: true, serverTs: Date.now() + (cfg().clockSkewMs ?? 0), caps: 1 })));
  }

  function onFrame(client, frame) {
    if (!client.authed) {
      if (frame.type === F.T.AUTH) return onAuth(client, frame.payload);
      return client.ws.close(4001, 'auth first');
    }
    switch (frame.type) {
      case F.T.SUBSCRIBE: {
        const sub = F.decodeSubscribe(frame.payload);
        received.push({ type: 'SUBSCRIBE', ...sub });
        const ids = sub.nodeIds.filter((id) => client.scope.has(id));
        ids.forEach((id) => client.subs.add(id));
        // A linked node is connected from the first subscription on, so its events flow before any command.
        ids.forEach((id) => upstreamFor(id));
        client.noDetail = sub.noDetail;
        const nodes = ids.map((id) => nodeById(hub.store, id)).filter(Boolean).map((n) => nodeState(n, !sub.noDetail));
        return sendTo(client, F.encodeFrame(F.T.SNAPSHOT, F.encodeSnapshot(nodes, notifySeq)));
      }
      case F.T.RESUME: {
        const r = F.decodeResume(frame.payload);
        received.push({ type: 'RESUME', ...r });
        const ids = new Set(r.nodeIds.filter((id) => client.scope.has(id)));
        for (const e of notifyLog) if (e.seq >= r.since && ids.has(e.nodeId)) sendTo(client, e.bytes);
        return;
      }
      case F.T.PING:
        received.push({ type: 'PING' });
        return sendTo(client, F.encodeFrame(F.T.PONG));
      case F.T.CMD: {
        const cmd = F.decodeCmd(frame.payload);
        received.push({ type: 'CMD', ...cmd });
        return void onCmd(client, cmd);
      }
      case F.T.TERMINAL: {
        const t = F.decodeTerminal(frame.payload);
        received.push({ type: 'TERMINAL', ...t });
        if (!client.scope.has(t.nodeId)) return;
        const up = upstreamFor(t.nodeId);
        if (up) up.send(F.encodeFrame(F.T.TERMINAL, frame.payload));
        else cfg().onTerminal?.(t, { userId: client.claims.sub, reply: (msg) => sendTo(client, F.encodeFrame(F.T.TERMINAL, F.encodeTerminal({ nodeId: t.nodeId, ...msg }))) });
        return;
      }
      default:
        return;
    }
  }

  wss.on('connection', (ws) => {
    const client = { ws, authed: false, claims: null, scope: new Set(), subs: new Set(), noDetail: false, outbox: [] };
    clients.add(client);
    const authTimer = setTimeout(() => !client.authed && ws.close(4001, 'auth timeout'), AUTH_WAIT_MS);
    authTimer.unref?.();
    ws.on('message', (data, isBinary) => {
      if (!isBinary) return ws.close(1003, 'binary frames only');
      let frame;
      try {
        frame = F.decodeFrame(Buffer.from(data));
      } catch (e) {
        received.push({ type: 'BAD', error: e.message });
        return;
      }
      if (frame.type === F.T.AUTH) received.push({ type: 'AUTH' });
      onFrame(client, frame);
    });
    ws.on('close', () => {
      clearTimeout(authTimer);
      clients.delete(client);
    });
    ws.on('error', () => {});
  });

  const api = {
    received,
    get connections() {
      return [...clients].filter((c) => c.authed).length;
    },
    get notifySeq() {
      return notifySeq;
    },

    handleUpgrade(req, socket, head) {
      wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req));
    },

    /** Records a node notification under the next cursor value and sends it to the node's subscribers. */
    pushNodeNotify(nodeId, { kind, projectId = '', sessionId = '', data = {}, ts = Date.now() }) {
      const seq = ++notifySeq;
      const bytes = F.encodeFrame(F.T.NOTIFY, F.encodeNotify({ seq, ts, kind, projectId, sessionId, data, nodeId }));
      notifyLog.push({ seq, nodeId, bytes });
      if (notifyLog.length > NOTIFY_LOG) notifyLog = notifyLog.slice(-NOTIFY_LOG);
      const node = nodeById(hub.store, nodeId);
      const d = data && typeof data === 'object' ? (data.data && typeof data.data === 'object' ? data.data : data) : {};
      if (node && kind === 'session_status' && typeof d.status === 'string' && sessionId) {
        const i = node.sessions.findIndex((x) => x.sessionId === sessionId && x.projectId === projectId);
        if (d.status === 'deleted') {
          if (i >= 0) node.sessions.splice(i, 1);
        } else if (i >= 0) node.sessions[i].status = d.status;
        else node.sessions.push({ sessionId, projectId, name: null, status: d.status, lastStartedAt: d.lastStartedAt ?? null, lastCompletedAt: null, lastUserMessage: d.lastUserMessage ?? null });
      }
      for (const c of subscribersOf(nodeId)) sendTo(c, bytes);
      return seq;
    },

    setNodeOnline(nodeId, online) {
      const node = nodeById(hub.store, nodeId);
      if (!node) return;
      node.online = online;
      node.lastSeen = Date.now();
      const bytes = F.encodeFrame(F.T.STATUS, F.encodeNodeState(nodeState(node, false)));
      for (const c of subscribersOf(nodeId)) sendTo(c, bytes);
    },

    emitEvent(nodeId, e) {
      const bytes = F.encodeFrame(F.T.EVENT, F.encodeEvent({ ts: Date.now(), ...e, nodeId }));
      for (const c of subscribersOf(nodeId)) sendTo(c, bytes);
    },

    emitTerminal(nodeId, t) {
      const bytes = F.encodeFrame(F.T.TERMINAL, F.encodeTerminal({ ...t, nodeId }));
      for (const c of subscribersOf(nodeId)) sendTo(c, bytes);
    },

    /** Cuts every client connection without a closing handshake, as a network drop would. */
    dropConnections() {
      for (const c of clients) c.ws.terminate();
    },

    /** The gateway forgets its notification cursor, as after a restart. */
    resetNotifyCursor() {
      notifySeq = 0;
      notifyLog = [];
    },

    close() {
      for (const c of clients) c.ws.terminate();
      for (const up of upstreams.values()) up.ws.terminate();
      wss.close();
    },
  };
  return api;
}
