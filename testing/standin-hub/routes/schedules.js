import { badRequest, intParam, notFound } from '../http.js';

// The user's scheduled tasks and their runs.

function validRule(body) {
  if (!body || typeof body !== 'object') badRequest('规则格式不正确');
  const { name, trigger, action, target } = body;
  if (!String(name ?? '').trim()) badRequest('名称不能为空');
  if (!trigger || !['cron', 'every'].includes(trigger.kind)) badRequest('触发方式不正确');
  if (trigger.kind === 'every' && !(Number(trigger.everyMs) >= 60_000)) badRequest('间隔至少 1 分钟');
  if (!action || !['script', 'ai'].includes(action.kind) || !action.projectId) badRequest('动作不正确');
  if (!target || !['all', 'nodes', 'fleets'].includes(target.mode)) badRequest('目标不正确');
  return { name: String(name).trim(), trigger, action, target };
}

function scheduleTargets(s, user, sch) {
  const own = s.nodes.filter((n) => n.ownerId === user.id);
  const t = sch.target;
  if (t.mode === 'all') return own.map((n) => n.nodeId);
  if (t.mode === 'nodes') return own.filter((n) => t.nodeIds?.includes(n.nodeId)).map((n) => n.nodeId);
  return own.filter((n) => t.fleetIds?.includes(n.fleetId)).map((n) => n.nodeId);
}

export function registerScheduleRoutes(r, hub) {
  const s = hub.store;

  const ownSchedule = (user, id) => {
    const sch = s.schedules.find((x) => x.id === id && x.ownerId === user.id);
    if (!sch) notFound('计划任务不存在');
    return sch;
  };
  const scheduleView = ({ ownerId: _o, ...rest }) => rest;

  r.get('/schedules', ({ user }) => ({ items: s.schedules.filter((x) => x.ownerId === user.id).map(scheduleView) }));

  r.post('/schedules', ({ user, body }) => {
    const sch = { id: s.nextId('sch'), ownerId: user.id, enabled: true, ...validRule(body), nextRunAt: new Date(Date.now() + 3600_000).toISOString(), lastRun: null };
    s.schedules.push(sch);
    return scheduleView(sch);
  });

  r.patch('/schedules/:id', ({ user, params, body = {} }) => {
    const sch = ownSchedule(user, params.id);
    if (Object.keys(body).length === 1 && 'enabled' in body) sch.enabled = !!body.enabled;
    else Object.assign(sch, validRule(body));
    return scheduleView(sch);
  });

  r.delete('/schedules/:id', ({ user, params }) => {
    const sch = ownSchedule(user, params.id);
    s.schedules.splice(s.schedules.indexOf(sch), 1);
    s.runs = s.runs.filter((x) => x.scheduleId !== sch.id);
    return null;
  });

  r.post('/schedules/:id/run', ({ user, params }) => {
    const sch = ownSchedule(user, params.id);
    const targets = scheduleTargets(s, user, sch);
    const run = { id: s.nextId('run'), scheduleId: sch.id, status: 'running', trigger: 'manual', plannedAt: new Date().toISOString(), targets: targets.length, nodes: [] };
    s.runs.unshift(run);
    hub.later(hub.config.scheduleRunMs, () => {
      run.status = 'done';
      run.nodes = targets.map((nodeId) => ({ nodeId, ok: true, status: 'completed', ms: 1200 }));
      sch.lastRun = { status: 'done', plannedAt: run.plannedAt, okCount: targets.length, targets: targets.length };
    });
    return { runId: run.id };
  });

  r.get('/schedules/:id/runs', ({ user, params, query }) => {
    ownSchedule(user, params.id);
    return { items: s.runs.filter((x) => x.scheduleId === params.id).slice(0, intParam(query, 'limit', 20, 1, 200)).map(({ scheduleId: _s, ...rest }) => rest) };
  });

  r.get('/schedules/:id/targets', ({ user, params }) => ({ nodeIds: scheduleTargets(s, user, ownSchedule(user, params.id)) }));
}
