// Chats (sessions): list, create, state, settings, turns, steering, approvals,
// questions, stored events and turns, attachments and the chat's file changes.

import fs from 'node:fs';
import path from 'node:path';
import { HttpError, badRequest, notFound, requireObject, requireString } from '../http-kit.js';
import { PERMISSION_MODES } from '../store.js';
import { eventsPage, turnsPage, turnReply } from '../event-pages.js';
import { resolveInside, statOrNull } from '../workspace-fs.js';

const ATTACHMENT_LIMIT = 10 * 1024 * 1024;
const DATA_URL = /^data:([^;,]*)(;[^,]*)?,(.*)$/s;

// Attachments arrive as {name, mimeType, dataUrl}; a copy is kept in the data folder and
// the events carry {name, mimeType, size, path} with the node-side path of that copy.
function storeAttachments(ctx, session, list) {
  if (list === undefined) return [];
  if (!Array.isArray(list)) throw badRequest('"attachments" must be a list');
  const dir = path.join(ctx.config.dataDir, 'attachments', session.id);
  return list.map((a, i) => {
    requireObject(a);
    const name = typeof a.name === 'string' && a.name.trim() ? a.name.trim() : `attachment-${i + 1}`;
    let bytes;
    let mimeType = typeof a.mimeType === 'string' ? a.mimeType : '';
    if (typeof a.dataUrl === 'string') {
      const m = DATA_URL.exec(a.dataUrl);
      if (!m) throw badRequest(`attachment ${name}: "dataUrl" is not a data URL`);
      mimeType = mimeType || m[1] || 'application/octet-stream';
      bytes = (m[2] || '').includes('base64') ? Buffer.from(m[3], 'base64') : Buffer.from(decodeURIComponent(m[3]), 'utf8');
    } else if (typeof a.base64 === 'string') {
      bytes = Buffer.from(a.base64, 'base64');
    } else {
      throw badRequest(`attachment ${name}: "dataUrl" is required`);
    }
    if (bytes.length > ATTACHMENT_LIMIT) throw new HttpError(413, 'too_large', `attachment ${name} exceeds 10 MB`);
    fs.mkdirSync(dir, { recursive: true });
    const safe = name.replace(/[^\p{L}\p{N}._-]+/gu, '_').slice(0, 80) || 'file';
    const rel = `attachments/${session.id}/${Date.now()}-${i}-${safe}`;
    fs.writeFileSync(path.join(ctx.config.dataDir, rel), bytes);
    const record = { name, mimeType: mimeType || 'application/octet-stream', size: bytes.length, path: rel };
    session.attachments.set(rel, record);
    return record;
  });
}

function unifiedPatch(file, before, after) {
  const lines = (t) => (t === null ? [] : t.replace(/\n$/, '').split('\n'));
  const a = lines(before);
  const b = lines(after);
  return [
    `diff --git a/${file} b/${file}`,
    before === null ? 'new file mode 100644' : null,
    `--- ${before === null ? '/dev/null' : `a/${file}`}`,
    `+++ b/${file}`,
    `@@ -${a.length ? 1 : 0},${a.length} +1,${b.length} @@`,
    ...a.map((l) => `-${l}`),
    ...b.map((l) => `+${l}`),
  ].filter((l) => l !== null).join('\n') + '\n';
}

export function registerSessionRoutes(router, ctx) {
  const { store, agent } = ctx;
  const S = '/api/v1/sessions/:sid';
  const session = (req, params) => store.sessionOf(req, params.sid);

  router.get('/api/v1/sessions', (req) => store.sessionsOf(store.projectOf(req).id).map((s) => store.listEntry(s)));

  router.post('/api/v1/sessions', (req, res, { body }) => {
    requireObject(body);
    const project = store.projectOf(req);
    for (const k of ['model', 'lang', 'mode']) {
      if (body[k] !== undefined && typeof body[k] !== 'string') throw badRequest(`"${k}" must be a string`);
    }
    const s = store.createSession(project.id, {
      model: body.model || undefined, lang: body.lang || undefined, mode: body.mode || undefined,
    });
    store.notify('session_status', s, { status: s.status, sessionName: s.name });
    return store.stateOf(s);
  });

  router.get(`${S}/state`, (req, res, { params }) => store.stateOf(session(req, params)));

  router.delete(S, (req, res, { params }) => {
    store.deleteSession(session(req, params));
    return null;
  });

  router.patch(S, (req, res, { params, body }) => {
    requireObject(body);
    const s = session(req, params);
    const name = requireString(body, 'name').trim();
    s.name = name;
    s.nameSource = 'user';
    store.snapshot(s);
    return null;
  });

  const setter = (field, check) => (req, res, { params, body }) => {
    requireObject(body);
    const s = session(req, params);
    s[field === 'mode' ? 'permissionMode' : field] = check(body[field]);
    store.snapshot(s);
    return null;
  };
  const text = (name) => (v) => {
    if (typeof v !== 'string') throw badRequest(`"${name}" must be a string`);
    return v;
  };
  router.patch(`${S}/lang`, setter('lang', text('lang')));
  router.patch(`${S}/model`, setter('model', (v) => {
    if (typeof v !== 'string' || !v.trim()) throw badRequest('"model" must be a non-empty string');
    return v.trim();
  }));
  router.patch(`${S}/mode`, setter('mode', (v) => {
    if (!PERMISSION_MODES.includes(v)) throw badRequest(`"mode" must be one of ${PERMISSION_MODES.join(', ')}`);
    return v;
  }));
  router.patch(`${S}/draft`, setter('draft', text('draft')));

  router.patch(`${S}/llm`, (req, res, { params, body }) => {
    requireObject(body);
    const s = session(req, params);
    // An absent provider keeps the chat's own; "" chooses the project's configuration.
    const providerId = 'providerId' in body ? body.providerId : s.providerId ?? '';
    if (typeof providerId !== 'string') throw badRequest('"providerId" must be a string');
    const provider = providerId ? ctx.node.llm.providers.find((p) => p.id === providerId) : null;
    if (providerId && !provider) throw badRequest(`unknown provider: ${providerId}`);
    s.providerId = providerId || null;
    s.model = typeof body.model === 'string' && body.model ? body.model : provider?.model || s.model;
    store.snapshot(s);
    return { model: s.model };
  });

  router.post(`${S}/turns`, (req, res, { params, body }) => {
    requireObject(body);
    const s = session(req, params);
    const input = requireString(body, 'input', { allowEmpty: true });
    const attachments = storeAttachments(ctx, s, body.attachments);
    if (!input.trim() && attachments.length === 0) throw badRequest('"input" is empty');
    const { queued } = agent.submit(s, { input, attachments });
    return { accepted: true, queued };
  });

  router.post(`${S}/steer`, (req, res, { params, body }) => {
    requireObject(body);
    const s = session(req, params);
    const textValue = requireString(body, 'text');
    agent.steer(s, { text: textValue, attachments: storeAttachments(ctx, s, body.attachments) });
    return { pendingSteers: [...s.pendingSteers] };
  });

  router.post(`${S}/steer/remove`, (req, res, { params, body }) => {
    requireObject(body);
    return { pendingSteers: agent.unsteer(session(req, params), body.index) };
  });

  router.post(`${S}/interrupt`, (req, res, { params }) => {
    agent.interrupt(session(req, params));
    return null;
  });

  router.post(`${S}/resume`, (req, res, { params }) => {
    agent.resume(session(req, params));
    return null;
  });

  router.get(`${S}/approvals`, (req, res, { params }) => session(req, params).approvals.filter((a) => a.status === 'pending'));
  router.post(`${S}/approvals/:id`, (req, res, { params, body }) => {
    requireObject(body);
    agent.answerApproval(session(req, params), params.id, body.decision);
    return null;
  });
  router.get(`${S}/questions`, (req, res, { params }) => session(req, params).questions.filter((q) => q.status === 'pending'));
  router.post(`${S}/questions/:id`, (req, res, { params, body }) => {
    requireObject(body);
    agent.answerQuestion(session(req, params), params.id, body.answer);
    return null;
  });

  router.get(`${S}/events`, (req, res, { params, query }) => eventsPage(session(req, params), query));
  router.get(`${S}/turns`, (req, res, { params, query }) => turnsPage(session(req, params), query));
  router.get(`${S}/turns/:turn/reply`, (req, res, { params }) => {
    const reply = turnReply(session(req, params), params.turn);
    if (!reply) throw notFound(`unknown turn: ${params.turn}`);
    return reply;
  });

  router.get(`${S}/attachments`, (req, res, { params, query }) => {
    const s = session(req, params);
    const record = s.attachments.get(query.get('path') || '');
    if (!record) throw notFound('unknown attachment');
    const bytes = fs.readFileSync(path.join(ctx.config.dataDir, record.path));
    return { name: record.name, mimeType: record.mimeType, base64: bytes.toString('base64') };
  });

  // Changes: {enabled, mode, reason, turns: [{turn, ts, files, commit}]}; a change's
  // diff is {patch}; restore answers {restored, overwritten} (lists of paths).
  router.get(`${S}/changes`, (req, res, { params }) => {
    const s = session(req, params);
    return {
      enabled: true, mode: 'snapshot', reason: '',
      turns: s.changes.map(({ turn, ts, files, commit }) => ({ turn, ts, files, commit })),
    };
  });
  const changeOf = (s, id) => {
    const change = s.changes.find((c) => c.turn === id);
    if (!change) throw notFound(`unknown change: ${id}`);
    return change;
  };
  router.get(`${S}/changes/:change`, (req, res, { params }) => {
    const change = changeOf(session(req, params), params.change);
    return { turn: change.turn, patch: change.files.map((f) => unifiedPatch(f, change.before[f], change.after[f])).join('') };
  });
  router.post(`${S}/changes/:change/restore`, (req, res, { params, body }) => {
    requireObject(body);
    const s = session(req, params);
    const change = changeOf(s, params.change);
    const wanted = Array.isArray(body.paths) && body.paths.length ? body.paths : change.files;
    const root = store.projects.get(s.projectId).workspaceRoot;
    const restored = [];
    const overwritten = [];
    for (const rel of wanted) {
      if (!change.files.includes(rel)) throw badRequest(`not part of this change: ${rel}`);
      const abs = resolveInside(root, rel);
      const current = statOrNull(abs) ? fs.readFileSync(abs, 'utf8') : null;
      if (current !== null && current !== change.after[rel]) overwritten.push(rel);
      if (change.before[rel] === null) fs.rmSync(abs, { force: true });
      else fs.writeFileSync(abs, change.before[rel]);
      restored.push(rel);
    }
    ctx.fileEvents.changed(store.projects.get(s.projectId), restored);
    return { restored, overwritten };
  });
}
