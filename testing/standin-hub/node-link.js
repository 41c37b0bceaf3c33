import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import { createServer } from 'node:http';
import { WebSocketServer, WebSocket } from 'ws';
import { isLoopbackHost } from '../loopback-host.js';
import { parseSseText } from '../standin-node/lib/sse-parse.js';
import * as F from './frames.js';
import { createP2pPeer, webrtc } from './p2p-peer.js';

// The link between the stand-in Hub's gateway and a stand-in node's HTTP API, so that a gateway client
// can be tested end to end: the Hub connects here (its `nodeLinks` / `nodeUrl` setting) and sends CMD and
// TERMINAL frames; each command becomes the node route it stands for, its answer an ACK. The node's three
// event streams come back as EVENT, NOTIFY and TERMINAL frames.
//
//   const link = await startNodeLink({ nodeId: 'n_alice_desk', nodeUrl: node.url, nodeKey: node.adminKey });
//   hub.configure({ nodeLinks: { n_alice_desk: link.url } });
//
// The link runs the node's commands (a shell among them) for whoever connects, so it admits only the Hub
// that started it: `url` carries a secret made for this link alone (as the user part of the address, which
// the WebSocket client sends as Basic authorization), checked before the handshake completes. A browser
// always names its page's origin on a WebSocket, and a Hub never does, so a request with an Origin is refused
// too: no web page can speak for the Hub.
//
// Options: `publishFile(ticket, {bytes, mime, ttlMs})` makes file_ticket files reachable at the Hub's
// gateway link (pass the Hub's registerFileTicket). Peer-to-peer signalling is answered with p2p_error,
// unless `p2p` is given (true, or a function answering the switches of p2p-peer.js for each offer).

const V1 = '/api/v1';
const seg = (id) => encodeURIComponent(String(id ?? ''));

/** A query from [name, value] pairs: null, undefined and "" are left out, true becomes "1", false is left out. */
function query(pairs) {
  const parts = [];
  for (const [name, value] of pairs) {
    if (value === undefined || value === null || value === '' || value === false) continue;
    parts.push(encodeURIComponent(name) + '=' + encodeURIComponent(value === true ? '1' : String(value)));
  }
  return parts.length ? '?' + parts.join('&') : '';
}

/** Members a query copies as they are (0 included), in the given order. */
const given = (p, names) => names.map((n) => [n, p[n] === undefined || p[n] === null ? undefined : String(p[n])]);
const withRepo = (p, body = {}) => (p.repo ? { ...body, repo: p.repo } : body);

// command → (payload, cmd) => [method, path, body, {project: false} to leave the project header out]
const ROUTES = {
  get_node_info: () => ['GET', '/node/info'],
  get_node_host: () => ['GET', '/node/host'],
  get_node_llm: () => ['GET', '/node/llm'],
  get_llm_balance: () => ['GET', '/node/llm/balance'],
  refresh_builtin_llm: () => ['POST', '/node/llm/builtin-refresh'],
  get_usage_summary: (p) => ['GET', '/usage/summary' + query(Object.entries(p))],
  get_usage_records: (p) => ['GET', '/usage/records' + query(Object.entries(p))],
  get_usage_pricing: () => ['GET', '/usage/pricing'],
  update_usage_pricing: (p) => ['PUT', '/usage/pricing', p],
  update_node_llm: (p) => ['PUT', '/node/llm', p],
  list_node_llm_models: (p) => ['POST', '/node/llm/models', p],
  self_update: (p) => ['POST', '/node/self-update', { action: p.action, ...(p.force === true ? { force: true } : {}) }],
  get_session_states: () => ['GET', '/node/session-states'],
  list_projects: () => ['GET', '/projects'],
  create_project: (p) => ['POST', '/projects', p],
  delete_project: (p, c) => ['DELETE', '/projects/' + seg(c.projectId), undefined, { project: false }],
  update_config: (p) => ['PUT', '/config', p],
  get_config: () => ['GET', '/config'],
  list_models: () => ['GET', '/models'],
  list_tools: () => ['GET', '/tools'],
  list_mcp: () => ['GET', '/mcp'],
  update_mcp: (p) => ['PUT', '/mcp', { servers: p.servers }],
  test_mcp: (p) => ['POST', '/mcp/test', { server: p.server }],
  project_stats: () => ['GET', '/project/stats'],
  list_dirs: (p) => ['GET', '/fs/list' + query([['path', p.path]])],
  search_dirs: (p) => ['GET', '/fs/search' + query([['path', p.path], ['q', p.query], ['limit', p.limit]])],
  make_dir: (p) => ['POST', '/fs/mkdir', { path: p.path, name: p.name }],
  list_files: (p) => ['GET', '/files' + query([['path', p.path]])],
  read_file: (p) => ['GET', '/files/content?path=' + encodeURIComponent(p.path ?? '')],
  download_file: (p) => ['GET', '/files/download?path=' + encodeURIComponent(p.path ?? '')],
  write_file: (p) => ['PUT', '/files/content', { path: p.path, content: p.content, ...('expected' in p ? { expected: p.expected } : {}) }],
  write_file_base64: (p) => ['POST', '/files/binary', { path: p.path, base64: p.base64 }],
  create_dir: (p) => ['POST', '/files/dir', { path: p.path }],
  create_file: (p) => ['POST', '/files/create', { path: p.path, content: p.content ?? '' }],
  delete_files: (p) => ['POST', '/files/delete', { paths: p.paths }],
  search_files: (p) => ['GET', '/files/search?q=' + encodeURIComponent(p.query ?? '')],
  search_content: (p) => [
    'GET',
    '/files/grep?q=' + encodeURIComponent(p.query ?? '') +
      query([['path', p.path], ['regex', p.regex === true], ['case', p.caseSensitive === true], ['ignored', p.includeIgnored === true]]).replace('?', '&'),
  ],
  rename_path: (p) => ['POST', '/files/rename', { path: p.path, name: p.name }],
  move_paths: (p) => ['POST', '/files/move', { paths: p.paths, dest: p.dest }],
  copy_paths: (p) => ['POST', '/files/copy', { paths: p.paths, dest: p.dest }],
  zip_download: (p) => ['POST', '/files/zip', { paths: p.paths }],
  run_command: (p) => ['POST', '/shell', { command: p.command, timeoutSeconds: p.timeoutSeconds }],
  list_shell_tasks: () => ['GET', '/shell/tasks'],
  kill_shell_task: (p) => ['POST', `/shell/tasks/${seg(p.taskId)}/kill`],
  terminal_list: () => ['GET', '/terminals'],
  terminal_create: (p) => ['POST', '/terminals', p.label !== undefined ? { label: p.label } : {}],
  terminal_replay: (p) => ['GET', `/terminals/${seg(p.terminalId)}/replay`],
  terminal_close: (p) => ['POST', `/terminals/${seg(p.terminalId)}/close`],
  terminal_remove: (p) => ['DELETE', `/terminals/${seg(p.terminalId)}`],
  terminal_rename: (p) => ['PATCH', `/terminals/${seg(p.terminalId)}`, { label: p.label }],
  terminal_history: (p) => ['GET', `/terminals/${seg(p.terminalId)}/history` + query([['limit', p.limit]])],
  terminal_settings: () => ['GET', '/terminals/settings'],
  terminal_update_settings: (p) => ['PATCH', '/terminals/settings', p],
  git_repos: () => ['GET', '/git/repos'],
  git_status: (p) => ['GET', '/git/status' + query([['path', p.path], ['repo', p.repo]])],
  git_diff: (p) => ['GET', '/git/diff' + query([['path', p.path], ['staged', p.staged === true], ['repo', p.repo]])],
  git_branches: (p) => ['GET', '/git/branches' + query([['repo', p.repo]])],
  git_refs: (p) => ['GET', '/git/refs' + query([['repo', p.repo]])],
  git_log: (p) => ['GET', '/git/log' + query([['path', p.path], ['max', p.max], ['repo', p.repo]])],
  git_show: (p) => ['GET', '/git/show' + query([['hash', p.hash], ['path', p.path], ['repo', p.repo]])],
  git_fetch: (p) => ['POST', '/git/fetch', withRepo(p)],
  git_stage: (p) => ['POST', '/git/stage', withRepo(p, { paths: p.paths ?? [] })],
  git_unstage: (p) => ['POST', '/git/unstage', withRepo(p, { paths: p.paths ?? [] })],
  git_commit: (p) => ['POST', '/git/commit', withRepo(p, { message: p.message })],
  git_commit_message: (p) => ['POST', '/git/commit-message', withRepo(p, p.lang ? { lang: p.lang } : {})],
  git_checkout: (p) => ['POST', '/git/checkout', withRepo(p, { branch: p.branch, create: p.create === true })],
  git_pull: (p) => ['POST', '/git/pull', withRepo(p)],
  git_push: (p) => ['POST', '/git/push', withRepo(p)],
  list_sessions: () => ['GET', '/sessions'],
  create_session: (p) => ['POST', '/sessions', p],
  set_session_lang: (p, c) => ['PATCH', `${session(c)}/lang`, { lang: p.lang }],
  get_state: (p, c) => ['GET', `${session(c)}/state`],
  delete_session: (p, c) => ['DELETE', session(c)],
  rename_session: (p, c) => ['PATCH', session(c), { name: p.name }],
  set_session_model: (p, c) => ['PATCH', `${session(c)}/model`, { model: p.model }],
  set_session_llm: (p, c) => ['PATCH', `${session(c)}/llm`, p],
  set_session_mode: (p, c) => ['PATCH', `${session(c)}/mode`, { mode: p.mode }],
  set_session_draft: (p, c) => ['PATCH', `${session(c)}/draft`, { draft: p.draft }],
  submit_turn: (p, c) => ['POST', `${session(c)}/turns`, p],
  resume: (p, c) => ['POST', `${session(c)}/resume`],
  steer: (p, c) => ['POST', `${session(c)}/steer`, p],
  unsteer: (p, c) => ['POST', `${session(c)}/steer/remove`, { index: p.index }],
  interrupt: (p, c) => ['POST', `${session(c)}/interrupt`],
  approval_answer: (p, c) => ['POST', `${session(c)}/approvals/${seg(p.approvalId)}`, { decision: p.decision }],
  question_answer: (p, c) => ['POST', `${session(c)}/questions/${seg(p.questionId)}`, { answer: p.answer }],
  get_events: (p, c) => [
    'GET',
    `${session(c)}/events` + query([...given(p, ['since', 'before', 'maxBytes']), ['detail', p.detail === false ? '0' : undefined]]),
  ],
  get_session_turns: (p, c) => ['GET', `${session(c)}/turns` + query(given(p, ['before', 'limit']))],
  get_session_turn_reply: (p, c) => ['GET', `${session(c)}/turns/${seg(p.startSeq)}/reply`],
  read_session_attachment: (p, c) => ['GET', `${session(c)}/attachments?path=` + encodeURIComponent(p.path ?? '')],
  get_session_changes: (p, c) => ['GET', `${session(c)}/changes`],
  get_session_change_diff: (p, c) => ['GET', `${session(c)}/changes/${seg(p.turn)}`],
  restore_session_change: (p, c) => ['POST', `${session(c)}/changes/${seg(p.turn)}/restore`, p.paths ? { paths: p.paths } : {}],
};

// Chat ids are encoded like every other id, so an id holding "/" or "?" cannot reach another route.
function session(cmd) {
  return '/sessions/' + seg(cmd.sessionId);
}

/** Whether a Basic authorization header carries `secret` as its password, compared in constant time. */
function holdsSecret(header, secret) {
  const m = /^Basic ([A-Za-z0-9+/=]{1,512})$/.exec(header ?? '');
  if (!m) return false;
  const given = Buffer.from(m[1], 'base64').toString('utf8');
  const password = given.slice(given.indexOf(':') + 1);
  // Digests of both have one length, so the comparison's time says nothing of the secret's.
  const digest = (text) => createHash('sha256').update(text).digest();
  return given.includes(':') && timingSafeEqual(digest(password), digest(secret));
}

export async function startNodeLink({ nodeId, nodeUrl, nodeKey, port = 0, host = '127.0.0.1', publishFile, p2p } = {}) {
  const base = nodeUrl.replace(/\/$/, '');
  const server = createServer((req, res) => {
    res.writeHead(404);
    res.end();
  });
  const secret = randomBytes(32).toString('base64url');
  const wss = new WebSocketServer({
    server,
    maxPayload: F.MAX_PAYLOAD + 64,
    verifyClient: ({ req }, done) => {
      if (!isLoopbackHost(req.headers.host)) return done(false, 421, 'Misdirected Request');
      if (req.headers.origin !== undefined || req.headers['sec-websocket-origin'] !== undefined) return done(false, 403, 'Forbidden');
      if (!holdsSecret(req.headers.authorization, secret)) return done(false, 401, 'Unauthorized');
      done(true);
    },
  });
  const hubs = new Set();
  const received = [];
  const terminalProjects = new Map(); // terminal id → project, for input that carries no project
  const streams = [];
  let closed = false;

  async function call(method, path, body, projectId) {
    const headers = { Authorization: 'Bearer ' + nodeKey };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (projectId) headers['X-Project-Id'] = projectId;
    const res = await fetch(base + V1 + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    let envelope = null;
    try {
      envelope = text ? JSON.parse(text) : null;
    } catch {
      throw new Error('节点答复不是 JSON（HTTP ' + res.status + '）');
    }
    if (!res.ok) throw new Error(envelope?.error?.message || 'HTTP ' + res.status);
    return envelope?.data ?? null;
  }

  async function answer(cmd) {
    const p = cmd.payload && typeof cmd.payload === 'object' ? cmd.payload : {};
    if (cmd.type === 'file_ticket') return fileTicket(cmd, p);
    const route = ROUTES[cmd.type];
    if (!route) throw new Error('stand-in 节点不支持指令: ' + cmd.type);
    const [method, path, body, opts = {}] = route(p, cmd);
    const data = await call(method, path, body, opts.project === false ? undefined : cmd.projectId);
    if (p.terminalId && cmd.projectId) terminalProjects.set(p.terminalId, cmd.projectId);
    for (const t of data?.terminals ?? (data?.terminal ? [data.terminal] : [])) if (t?.id) terminalProjects.set(t.id, cmd.projectId);
    // Over the gateway a new chat is acknowledged with its id only.
    if (cmd.type === 'create_session') return { sessionId: data?.sessionId };
    return data;
  }

  async function fileTicket(cmd, p) {
    const issued = await call('POST', '/files/ticket', { path: p.path }, cmd.projectId);
    const ticket = String(issued.url ?? '').split('/').pop();
    if (publishFile && ticket) {
      // Read from the node when the link is first opened, as a gateway would, so the ticket answers at once
      // however large the file.
      const bytes = async () => {
        const res = await fetch(base + issued.url);
        if (!res.ok) throw new Error('HTTP ' + res.status);
        return Buffer.from(await res.arrayBuffer());
      };
      publishFile(ticket, { bytes, mime: issued.mime, ttlMs: Math.max(1000, (issued.expires ?? 0) - Date.now()) });
    }
    return { ticket, mime: issued.mime, size: issued.size, expires: issued.expires, etag: issued.etag };
  }

  async function onCommand(ws, cmd) {
    let ack;
    try {
      const data = await answer(cmd);
      ack = { reqId: cmd.reqId, type: cmd.type, ok: true, data: data ?? undefined };
    } catch (e) {
      ack = { reqId: cmd.reqId, type: cmd.type, ok: false, error: e instanceof Error ? e.message : String(e) };
    }
    if (ws.readyState !== WebSocket.OPEN) return;
    let frame;
    try {
      frame = F.encodeFrame(F.T.ACK, F.encodeAck(ack));
    } catch (e) {
      // An answer too large for one frame (a whole large file read) is refused, never left unanswered.
      const why = e instanceof Error ? e.message : String(e);
      frame = F.encodeFrame(F.T.ACK, F.encodeAck({ reqId: cmd.reqId, type: cmd.type, ok: false, error: '答复无法经网关送出：' + why }));
    }
    ws.send(frame);
  }

  // The peer answers on the link the offer came in on.
  let signalSocket = null;
  const peer = p2p
    ? createP2pPeer({
        options: typeof p2p === 'function' ? p2p : () => ({}),
        fetchTicket: async (ticket) => {
          const res = await fetch(base + '/file-ticket/' + encodeURIComponent(ticket));
          if (!res.ok) throw new Error('票据无效或已过期');
          // Wrapped, so awaiting the check does not also wait for the body.
          return { bytes: res.arrayBuffer().then((b) => Buffer.from(b)) };
        },
        send: (session, kind, data) => {
          if (signalSocket?.readyState !== WebSocket.OPEN) return;
          signalSocket.send(F.encodeFrame(F.T.TERMINAL, F.encodeTerminal({ nodeId, terminalId: '', kind, data: Buffer.from(JSON.stringify(data)), channel: 2, session })));
        },
      })
    : null;

  async function onTerminal(ws, t) {
    if (t.channel === 2) signalSocket = ws;
    if (t.channel === 2 && peer) {
      let msg = null;
      try {
        msg = JSON.parse(t.data.toString('utf8'));
      } catch {
        /* not JSON: nothing to answer */
      }
      peer.onSignal(t.session, t.kind, msg);
      return;
    }
    if (t.channel === 2) {
      const data = Buffer.from(JSON.stringify({ message: 'stand-in 节点不支持 P2P' }));
      ws.send(F.encodeFrame(F.T.TERMINAL, F.encodeTerminal({ nodeId, terminalId: '', kind: 'p2p_error', data, channel: 2, session: t.session })));
      return;
    }
    const project = terminalProjects.get(t.terminalId);
    const path = `/terminals/${seg(t.terminalId)}/`;
    try {
      if (t.kind === 'input') await call('POST', path + 'input', { data: t.data.toString('utf8') }, project);
      else if (t.kind === 'resize') await call('POST', path + 'resize', JSON.parse(t.data.toString('utf8')), project);
    } catch {
      /* terminal input has no answer to carry a failure */
    }
  }

  wss.on('connection', (ws) => {
    hubs.add(ws);
    ws.on('message', (data) => {
      let frame;
      try {
        frame = F.decodeFrame(Buffer.from(data));
      } catch {
        return;
      }
      if (frame.type === F.T.CMD) {
        const cmd = F.decodeCmd(frame.payload);
        received.push({ frame: 'CMD', ...cmd });
        void onCommand(ws, cmd);
      } else if (frame.type === F.T.TERMINAL) {
        const t = F.decodeTerminal(frame.payload);
        received.push({ frame: 'TERMINAL', ...t, data: t.data.toString('utf8') });
        void onTerminal(ws, t);
      }
    });
    ws.on('close', () => hubs.delete(ws));
    ws.on('error', () => {});
  });

  function broadcast(bytes) {
    for (const ws of hubs) if (ws.readyState === WebSocket.OPEN) ws.send(bytes);
  }

  // Events that arrive together travel together, as one batch frame.
  let batch = [];
  function queueEvent(record) {
    batch.push(record);
    if (batch.length === 1) setImmediate(flushEvents);
  }
  function flushEvents() {
    const records = batch;
    batch = [];
    if (!records.length) return;
    const last = records[records.length - 1];
    const single = records.length === 1;
    const sessions = new Set(records.map((r) => r.sessionId));
    broadcast(
      F.encodeFrame(
        F.T.EVENT,
        F.encodeEvent({
          seq: last.seq,
          ts: Date.parse(last.ts) || Date.now(),
          type: single ? last.type : 'batch',
          sessionId: sessions.size === 1 ? last.sessionId : '',
          data: single ? last : { vyBatch: records },
          nodeId,
        }),
      ),
    );
  }

  const onRecord = {
    events: ({ event, data }) => {
      if (!data || typeof data.sessionId !== 'string') return;
      queueEvent({ type: event, seq: data.seq, ts: data.ts, sessionId: data.sessionId, data: data.data ?? {} });
    },
    notifications: ({ data }) => {
      if (!data || typeof data.kind !== 'string') return;
      broadcast(
        F.encodeFrame(
          F.T.NOTIFY,
          F.encodeNotify({
            ts: Date.parse(data.ts) || Date.now(),
            kind: data.kind,
            projectId: data.projectId ?? '',
            sessionId: data.sessionId ?? '',
            data: { data: data.data ?? {} },
            nodeId,
          }),
        ),
      );
    },
    terminals: ({ data }) => {
      if (!data || typeof data.terminalId !== 'string') return;
      if (data.projectId) terminalProjects.set(data.terminalId, data.projectId);
      broadcast(
        F.encodeFrame(
          F.T.TERMINAL,
          F.encodeTerminal({ nodeId, terminalId: data.terminalId, kind: data.kind, data: Buffer.from(String(data.data ?? ''), 'base64'), seq: data.seq }),
        ),
      );
    },
  };

  // Whether the node answers, as its event stream shows it: the Hub hears when the node goes away and when
  // it is back (a STATUS frame), as it would from a real device's connection. The first answer sets the
  // state without a report, so a link to a node that never drops sends nothing.
  let reachable = null;
  function nodeReachable(up) {
    if (reachable === up || closed) return;
    const known = reachable !== null;
    reachable = up;
    if (known) broadcast(F.encodeFrame(F.T.STATUS, F.encodeNodeState({ nodeId, online: up, lastSeen: Date.now(), platform: '', version: '', ip: '', detail: null })));
  }

  /** Follows one of the node's event streams for the link's life, reopening it when it ends. */
  function follow(name) {
    const stream = { controller: null };
    streams.push(stream);
    const run = async () => {
      while (!closed) {
        stream.controller = new AbortController();
        try {
          const res = await fetch(`${base}${V1}/${name}/stream`, {
            headers: { Authorization: 'Bearer ' + nodeKey, Accept: 'text/event-stream' },
            signal: stream.controller.signal,
          });
          if (res.ok && res.body) {
            if (name === 'events') nodeReachable(true);
            const decoder = new TextDecoder();
            let buffer = '';
            for await (const chunk of res.body) {
              buffer += decoder.decode(chunk, { stream: true });
              let cut;
              while ((cut = buffer.indexOf('\n\n')) !== -1) {
                const block = buffer.slice(0, cut + 2);
                buffer = buffer.slice(cut + 2);
                for (const record of parseSseText(block)) onRecord[name](record);
              }
            }
          }
        } catch {
          /* reopened below unless the link is closing */
        }
        if (name === 'events') nodeReachable(false);
        if (!closed) await new Promise((r) => setTimeout(r, 200));
      }
    };
    stream.done = run();
  }

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  // Loading the WebRTC stack takes a while on a busy machine; a page's offer must not wait for it.
  if (peer) await webrtc();
  for (const name of ['events', 'notifications', 'terminals']) follow(name);

  return {
    url: `ws://hub:${secret}@${host}:${server.address().port}`,
    received,
    /** What the peer-to-peer side did (offers, sessions, bytes served, byes); null without it. */
    p2pStats: peer ? peer.stats : null,
    get connections() {
      return hubs.size;
    },
    async close() {
      closed = true;
      peer?.close();
      for (const s of streams) s.controller?.abort();
      for (const ws of hubs) ws.terminate();
      wss.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
      await Promise.all(streams.map((s) => s.done));
    },
  };
}
