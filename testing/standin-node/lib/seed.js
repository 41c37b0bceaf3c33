// Start state and test seeding.
//
// Default start: one project (id = the tenant id, "desktop" for the desktop) rooted in
// the workspace folder, with two chats: "s_seed_done" (one finished turn) and
// "s_seed_empty" (never used). VYSTANDIN_SEED=empty leaves out the chats.
//
// POST /__standin/seed takes (every member optional):
// {
//   projects: [{id, name, workspaceRoot}],
//   sessions: [{sessionId, projectId, name, status, model, permissionMode, draft, lang,
//               turns: [{input, reply, status}],           // shorthand for finished turns
//               events: [{type, data, ts}],                // appended after the turns
//               approvals: [{id, toolName, reason, arguments}],
//               questions: [{id, kind, question, options, allowText, suggestedPath, writable}],
//               pendingSteers: [text]}],
//   hubUrl, fleet: {linked, nodeId, hubUrl, gatewayUrl}, balance: {available, ...}
// }
// and answers {projects: [ids], sessions: [ids]}.

import path from 'node:path';
import { badRequest, requireObject } from './http-kit.js';
import { saveNodeSettings } from './settings-files.js';
import { SESSION_STATUSES, newId } from './store.js';

function appendTurn(store, session, { input, reply, status = 'completed' }) {
  store.appendEvent(session, 'turn_start', { input: String(input ?? ''), attachments: [] });
  store.appendEvent(session, 'llm_request', { model: session.model });
  if (reply) {
    store.appendEvent(session, 'assistant_delta', { text: String(reply) });
    store.appendEvent(session, 'assistant_message', {
      text: String(reply), reasoning: '', tool_calls: [], reqId: newId('req_'),
      usage: { input: 600, output: String(reply).length * 2, cacheRead: 0, cacheWrite: 0, model: session.model },
    });
  }
  store.appendEvent(session, 'iteration_end', { iteration: 1 });
  store.appendEvent(session, 'turn_end', { status, iterations: 1, produced_files: [] });
}

export function seedSession(store, wanted) {
  requireObject(wanted);
  const projectId = wanted.projectId || store.defaultProject()?.id;
  if (!store.projects.has(projectId)) throw badRequest(`unknown project: ${projectId}`);
  if (wanted.sessionId && store.sessions.has(wanted.sessionId)) store.deleteSession(store.sessions.get(wanted.sessionId));
  const s = store.createSession(projectId, {
    sessionId: wanted.sessionId, model: wanted.model, lang: wanted.lang, mode: wanted.permissionMode, name: wanted.name,
  });
  if (wanted.draft !== undefined) s.draft = String(wanted.draft);
  for (const turn of wanted.turns ?? []) appendTurn(store, s, turn);
  for (const e of wanted.events ?? []) {
    requireObject(e);
    if (typeof e.type !== 'string') throw badRequest('every seeded event needs a "type"');
    store.appendEvent(s, e.type, e.data ?? {}, e.ts);
  }
  s.approvals = (wanted.approvals ?? []).map((a) => ({
    id: a.id || newId('ap_'), status: 'pending', toolName: a.toolName || 'run_shell', reason: a.reason || '',
    arguments: a.arguments || {},
  }));
  s.questions = (wanted.questions ?? []).map((q) => ({
    id: q.id || newId('q_'), status: 'pending', kind: q.kind || 'ask', question: q.question || '?',
    options: q.options || [], allowText: q.allowText ?? true, suggestedPath: q.suggestedPath || '', writable: q.writable ?? false,
  }));
  s.pendingSteers = (wanted.pendingSteers ?? []).map(String);
  const status = wanted.status
    || (s.approvals.length ? 'waiting_approval' : s.questions.length ? 'waiting_question' : s.events.length ? 'completed' : 'idle');
  if (!SESSION_STATUSES.includes(status)) throw badRequest(`unknown status: ${status}`);
  s.status = status;
  if (status === 'completed') s.lastCompletedAt = s.savedAt;
  return s;
}

export function seedDefault(store, config) {
  store.addProject({
    id: config.tenantId,
    name: path.basename(config.workspace) || '默认工作区',
    workspaceRoot: config.workspace,
  });
  if (config.knobs.seed === 'empty') return;
  seedSession(store, {
    sessionId: 's_seed_done',
    name: '示例对话',
    turns: [{ input: '介绍一下这个工作区', reply: '这是一个示例工作区。你可以让我查看文件、运行命令或整理资料。' }],
  });
  seedSession(store, { sessionId: 's_seed_empty' });
}

export function applySeed(ctx, wanted) {
  requireObject(wanted);
  const { store } = ctx;
  const projects = [];
  for (const p of wanted.projects ?? []) {
    requireObject(p);
    projects.push(store.addProject({ id: p.id, name: p.name, workspaceRoot: p.workspaceRoot }).id);
  }
  // Seeded projects are kept like made ones, so that their chats come back after a restart too.
  if (projects.length) saveNodeSettings(ctx);
  const sessions = (wanted.sessions ?? []).map((s) => seedSession(store, s).id);
  if (wanted.hubUrl !== undefined) ctx.knobs.hubUrl = wanted.hubUrl || null;
  if (wanted.fleet) Object.assign(ctx.node.fleet, wanted.fleet);
  if (wanted.balance) Object.assign(ctx.node.balance, wanted.balance);
  return { projects, sessions };
}
