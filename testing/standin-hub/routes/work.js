import { page } from '../http.js';
import { visibleNodes } from '../store.js';

// Projects and chats across the user's devices and usage (schedules: schedules.js, the job queue: jobs.js).

const WAITING = (status) => status.startsWith('waiting');
const matches = (q, ...texts) => !q || texts.some((t) => t && String(t).toLowerCase().includes(q));

function taskRows(s, user) {
  const rows = [];
  for (const n of visibleNodes(s, user.id)) {
    for (const x of n.sessions) {
      const project = n.projects.find((p) => p.id === x.projectId);
      rows.push({
        fleetId: n.fleetId, nodeId: n.nodeId, nodeLabel: n.label, projectId: x.projectId, projectName: project?.name ?? x.projectId,
        sessionId: x.sessionId, name: x.name, status: x.status, online: n.online, lastUserMessage: x.lastUserMessage ?? null,
        lastStartedAt: x.lastStartedAt, lastCompletedAt: x.lastCompletedAt,
      });
    }
  }
  const key = (t) => t.lastStartedAt || t.lastCompletedAt || '';
  return rows.sort((a, b) => key(b).localeCompare(key(a)));
}

const emptyAgg = () => ({ calls: 0, input: 0, output: 0, cacheRead: 0, costUsd: 0, unpriced: 0 });
function addAgg(agg, r) {
  for (const k of Object.keys(agg)) agg[k] += r[k] ?? 0;
  agg.costUsd = Math.round(agg.costUsd * 1e6) / 1e6;
}

export function usageReport(s, userId, query) {
  const from = query.get('from');
  const to = query.get('to');
  const day = (ms) => new Date(ms).toISOString().slice(0, 10);
  const rows = s.usage.filter((u) => u.userId === userId && (!from || day(u.at) >= from) && (!to || day(u.at) <= to));
  const total = emptyAgg();
  const days = new Map();
  const nodes = new Map();
  const projects = new Map();
  for (const r of rows) {
    addAgg(total, r);
    const node = s.nodes.find((n) => n.nodeId === r.nodeId);
    const d = days.get(day(r.at)) ?? days.set(day(r.at), { key: day(r.at), agg: emptyAgg() }).get(day(r.at));
    addAgg(d.agg, r);
    const nn = nodes.get(r.nodeId) ?? nodes.set(r.nodeId, { nodeId: r.nodeId, nodeLabel: node?.label ?? r.nodeId, agg: emptyAgg() }).get(r.nodeId);
    addAgg(nn.agg, r);
    const pk = r.nodeId + '/' + r.projectId;
    const project = node?.projects.find((p) => p.id === r.projectId);
    const pp = projects.get(pk) ?? projects.set(pk, { nodeId: r.nodeId, nodeLabel: node?.label ?? r.nodeId, projectId: r.projectId, projectName: project?.name ?? r.projectId, agg: emptyAgg() }).get(pk);
    addAgg(pp.agg, r);
  }
  return { total, days: [...days.values()].sort((a, b) => a.key.localeCompare(b.key)), nodes: [...nodes.values()], projects: [...projects.values()] };
}

export function registerWorkRoutes(r, hub) {
  const s = hub.store;

  r.get('/tasks', ({ user, query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const status = query.get('status') || 'all';
    const rows = taskRows(s, user).filter((t) => matches(q, t.name, t.lastUserMessage, t.projectName, t.nodeLabel));
    const counts = {
      all: rows.length,
      running: rows.filter((t) => t.status === 'running').length,
      waiting: rows.filter((t) => WAITING(t.status)).length,
      error: rows.filter((t) => t.status === 'error').length,
      completed: rows.filter((t) => t.status === 'completed').length,
    };
    const filtered = status === 'all' ? rows : rows.filter((t) => (status === 'waiting' ? WAITING(t.status) : t.status === status));
    return { ...page(filtered, query, 50, 500), counts };
  });

  r.get('/projects', ({ user, query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const items = [];
    for (const n of visibleNodes(s, user.id)) {
      const fleet = s.fleets.find((f) => f.id === n.fleetId);
      for (const p of n.projects) {
        const tasks = n.sessions.filter((x) => x.projectId === p.id);
        const latest = (k) => tasks.map((t) => t[k]).filter(Boolean).sort().pop() ?? null;
        const item = {
          projectId: p.id, nodeId: n.nodeId, fleetId: n.fleetId, fleetName: fleet?.name ?? '', nodeLabel: n.label, name: p.name,
          online: n.online, workspaceRoot: p.workspaceRoot ?? null,
          running: tasks.filter((t) => t.status === 'running').length, waiting: tasks.filter((t) => WAITING(t.status)).length,
          taskCount: tasks.length, lastStartedAt: latest('lastStartedAt'), lastCompletedAt: latest('lastCompletedAt'),
          tasks: tasks.map(({ sessionId, name, status, lastUserMessage, lastCompletedAt }) => ({ sessionId, name, status, lastUserMessage: lastUserMessage ?? null, lastCompletedAt })),
        };
        if (matches(q, item.name, item.nodeLabel, item.workspaceRoot)) items.push(item);
      }
    }
    return page(items, query, 20, 200);
  });

  r.get('/usage', ({ user, query }) => usageReport(s, user.id, query));
}
