// In-memory state of the node: projects, chats (sessions) with their ordered event
// lists, and the usage records of model calls. Every change of a chat that a client
// shows is pushed: events go to the shared event stream, state changes to the
// notification stream as "session_status" and "session_snapshot". Each such change also
// calls `onChange`, which keeps the chats in the data folder (lib/chat-files.js).

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError, badRequest, notFound } from './http-kit.js';

export const SESSION_STATUSES = [
  'idle', 'running', 'waiting_approval', 'waiting_question', 'completed', 'error', 'interrupted', 'stopped',
];
export const PERMISSION_MODES = ['auto', 'interactive', 'plan', 'discuss'];
export const BUSY_STATUSES = new Set(['running', 'waiting_approval', 'waiting_question']);
export const DEFAULT_MODEL = 'veyra-chat';
const EVENT_TYPE = /^[A-Za-z0-9_.:-]{1,64}$/;

export const newId = (prefix, bytes = 6) => `${prefix}${crypto.randomBytes(bytes).toString('hex')}`;
const nowIso = () => new Date().toISOString();

export class Store {
  constructor({ tenantId, workspace, dataDir, channels }) {
    this.tenantId = tenantId;
    this.workspace = workspace;
    this.dataDir = dataDir;
    this.channels = channels;
    this.onChange = () => {};
    this.clear();
  }

  clear() {
    for (const s of this.sessions?.values() ?? []) s.run?.abort('reset');
    this.projects = new Map();
    this.sessions = new Map();
    this.usage = [];
  }

  // ---- projects ----

  addProject({ id, name, workspaceRoot }) {
    const projectId = id || newId('p_', 4);
    const root = workspaceRoot ? path.resolve(workspaceRoot) : path.join(this.dataDir, 'workspaces', projectId);
    fs.mkdirSync(root, { recursive: true });
    const project = {
      id: projectId,
      name: name || path.basename(root) || projectId,
      workspaceRoot: root,
      createdAt: nowIso(),
      config: { model: DEFAULT_MODEL, activeProviderId: '', mcp: [] },
    };
    this.projects.set(projectId, project);
    return project;
  }

  defaultProject() {
    return this.projects.get(this.tenantId) || this.projects.values().next().value || null;
  }

  // The project of a request: the X-Project-Id header, else the default project.
  projectOf(req) {
    const id = (req.headers['x-project-id'] || '').trim();
    if (!id) {
      const project = this.defaultProject();
      if (!project) throw new HttpError(404, 'project_not_found', 'no project exists on this node');
      return project;
    }
    const project = this.projects.get(id);
    if (!project) throw new HttpError(404, 'project_not_found', `unknown project: ${id}`);
    return project;
  }

  projectSummary(p) {
    const sessionCount = [...this.sessions.values()].filter((s) => s.projectId === p.id).length;
    return { id: p.id, name: p.name, workspaceRoot: p.workspaceRoot, sessionCount };
  }

  // ---- sessions ----

  createSession(projectId, { sessionId, model, lang, mode, name } = {}) {
    if (mode !== undefined && !PERMISSION_MODES.includes(mode)) {
      throw new HttpError(400, 'bad_request', `unknown permission mode: ${mode}`);
    }
    const id = sessionId || newId('s_');
    if (this.sessions.has(id)) throw new HttpError(409, 'exists', `session already exists: ${id}`);
    const now = nowIso();
    const session = {
      id,
      projectId,
      name: name || null,
      nameSource: name ? 'user' : null,
      model: model || this.projects.get(projectId)?.config.model || DEFAULT_MODEL,
      providerId: null,
      permissionMode: mode || 'interactive',
      lang: lang || 'zh',
      draft: '',
      status: 'idle',
      compaction: null,
      seq: 0,
      events: [],
      messages: [],
      approvals: [],
      questions: [],
      pendingSteers: [],
      allowedTools: new Set(),
      attachments: new Map(),
      changes: [],
      createdAt: now,
      savedAt: now,
      lastUserMessage: '',
      lastStartedAt: null,
      lastCompletedAt: null,
      run: null,
    };
    this.sessions.set(id, session);
    this.onChange();
    return session;
  }

  // A chat named in a route. With a project header the chat must belong to it;
  // without one (clients send none, or an empty one) it is looked up node-wide.
  sessionOf(req, sessionId) {
    const session = this.sessions.get(sessionId);
    const header = (req.headers['x-project-id'] || '').trim();
    if (!session || (header && session.projectId !== header)) {
      throw notFound(`unknown session: ${sessionId}`);
    }
    return session;
  }

  deleteSession(session) {
    session.run?.abort('deleted');
    this.sessions.delete(session.id);
    this.notify('session_status', session, { status: 'deleted', sessionName: session.name });
  }

  appendEvent(session, type, data = {}, ts = nowIso()) {
    // The type becomes an SSE "event:" line: a line break would split the record.
    if (typeof type !== 'string' || !EVENT_TYPE.test(type)) throw badRequest(`not a valid event type: ${JSON.stringify(type)}`);
    const event = { sessionId: session.id, seq: ++session.seq, ts, type, data };
    session.events.push(event);
    session.savedAt = ts;
    this.trackMessages(session, event);
    this.onChange();
    this.channels.events.send(
      { sessionId: session.id, seq: event.seq, ts: event.ts, data: event.data },
      type,
    );
    return event;
  }

  trackMessages(session, { type, data, ts, seq }) {
    if (type === 'turn_start' || type === 'queue_steering') {
      const text = String((type === 'turn_start' ? data.input : data.text) ?? '');
      session.messages.push({ role: 'user', content: text, ts, seq });
      session.lastUserMessage = text;
    } else if (type === 'assistant_message' && data.text) {
      session.messages.push({ role: 'assistant', content: String(data.text), ts, seq });
    } else if (type === 'session_named' && data.name) {
      session.name = String(data.name);
      session.nameSource = 'auto';
    }
    if (type === 'assistant_message' && data.usage) this.recordUsage(session, data.usage, ts);
  }

  recordUsage(session, usage, ts) {
    this.usage.push({
      id: newId('u_'),
      ts,
      projectId: session.projectId,
      sessionId: session.id,
      vendor: 'builtin',
      model: usage.model || session.model,
      input: usage.input || 0,
      output: usage.output || 0,
      cacheRead: usage.cacheRead || 0,
      cacheWrite: usage.cacheWrite || 0,
    });
  }

  notify(kind, session, data = {}, projectId = session?.projectId) {
    this.onChange();
    this.channels.notifications.send({
      kind,
      projectId: projectId ?? null,
      sessionId: session?.id ?? null,
      data,
      ts: nowIso(),
    });
  }

  setStatus(session, status) {
    session.status = status;
    if (status === 'running') session.lastStartedAt = nowIso();
    if (status === 'completed') session.lastCompletedAt = nowIso();
    this.notify('session_status', session, {
      status,
      lastUserMessage: session.lastUserMessage,
      lastStartedAt: session.lastStartedAt,
      sessionName: session.name,
    });
    this.snapshot(session);
  }

  snapshot(session) {
    this.notify('session_snapshot', session, { state: this.stateOf(session) });
  }

  stateOf(s) {
    return {
      sessionId: s.id,
      projectId: s.projectId,
      tenantId: s.projectId,
      status: s.status,
      name: s.name,
      nameSource: s.nameSource,
      model: s.model,
      providerId: s.providerId,
      permissionMode: s.permissionMode,
      lang: s.lang,
      draft: s.draft,
      messageCount: s.messages.length,
      compaction: s.compaction,
      seq: s.seq,
      approvals: s.approvals.map((a) => ({ ...a })),
      questions: s.questions.map((q) => ({ ...q })),
      pendingSteers: [...s.pendingSteers],
      sessionAllowTools: [...s.allowedTools],
      savedAt: s.savedAt,
    };
  }

  listEntry(s) {
    return {
      sessionId: s.id,
      name: s.name,
      status: s.status,
      savedAt: s.savedAt,
      model: s.model,
      permissionMode: s.permissionMode,
      messageCount: s.messages.length,
      messages: s.messages.map(({ role, content, ts }) => ({ role, content, ts })),
    };
  }

  sessionsOf(projectId) {
    return [...this.sessions.values()]
      .filter((s) => s.projectId === projectId)
      .sort((a, b) => (a.savedAt < b.savedAt ? 1 : a.savedAt > b.savedAt ? -1 : 0));
  }

  sessionStates() {
    return [...this.sessions.values()].map((s) => ({
      projectId: s.projectId,
      projectName: this.projects.get(s.projectId)?.name ?? '',
      sessionId: s.id,
      name: s.name,
      status: s.status,
      lastUserMessage: s.lastUserMessage,
      lastCompletedAt: s.lastCompletedAt,
    }));
  }
}
