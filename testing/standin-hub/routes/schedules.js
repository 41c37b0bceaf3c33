import { nextCronTime, isValidZone, parseCron } from '../cron.js';
import { badRequest, intParam, notFound } from '../http.js';

// The user's scheduled tasks and their runs, run for real on the Hub's own clock.
//
// REST: GET /schedules, POST /schedules {name, trigger, action, target}, PATCH /schedules/{id} with the
// whole rule or {enabled}, DELETE /schedules/{id} (its runs go with it), POST /schedules/{id}/run,
// GET /schedules/{id}/runs?limit, GET /schedules/{id}/targets.
//
// Running: a clock ticks a few times a second; an enabled schedule whose next run is due starts a run.
// The target is resolved again at that moment, and each device gets the shell command or the AI task as
// a job on the device gateway's queue (/gateway/node, see jobs.js), which the linked device claims, runs
// and reports. A device that is not linked fails at once. The run is "done" when every device succeeded,
// "partial" when some did, "failed" when none did, and "skipped" when it addressed no device or the
// schedule's previous run was still running. These jobs belong to the run, not to the user's queue list.
// An AI task whose session policy is "reuse" continues, on each device, the chat its last run there had.
//
// The clock is the Hub's: tests may speed it up, stop it or move it forward (`scheduleClock`, also
// /__control/schedule-clock {speed, advanceMs}), and the schedules' times follow it.

const MODES = ['auto', 'interactive', 'plan', 'discuss'];
const TICK_MS = 200;
const MAX_TEXT = 64 * 1024;

const isText = (v) => typeof v === 'string';
const nonEmpty = (v) => isText(v) && v.trim() !== '';
const idList = (v) => Array.isArray(v) && v.length > 0 && v.every(nonEmpty);

function validRule(body) {
  if (!body || typeof body !== 'object') badRequest('规则格式不正确');
  const { name, trigger, action, target } = body;
  if (!nonEmpty(name)) badRequest('名称不能为空');
  let t;
  if (trigger?.kind === 'cron') {
    if (!isText(trigger.expr) || !parseCron(trigger.expr)) badRequest('cron 表达式格式不正确');
    if (!nonEmpty(trigger.tz) || !isValidZone(trigger.tz.trim())) badRequest('时区不正确');
    t = { kind: 'cron', expr: trigger.expr.trim(), tz: trigger.tz.trim() };
  } else if (trigger?.kind === 'every') {
    if (!(typeof trigger.everyMs === 'number' && trigger.everyMs >= 60_000 && Number.isFinite(trigger.everyMs))) badRequest('间隔至少 1 分钟');
    t = { kind: 'every', everyMs: trigger.everyMs };
  } else badRequest('触发方式不正确');
  let a;
  const projectId = action?.projectId ?? '';
  if (!isText(projectId)) badRequest('项目格式不正确');
  if (action?.kind === 'script') {
    if (!nonEmpty(action.command) || action.command.length > MAX_TEXT) badRequest('命令不能为空');
    a = { kind: 'script', projectId: projectId.trim(), command: action.command.trim() };
  } else if (action?.kind === 'ai') {
    // A chat is created in a project, so an AI task needs one; a shell command may run in the default folder.
    if (!projectId.trim()) badRequest('AI 任务需要指定项目');
    if (!nonEmpty(action.prompt) || action.prompt.length > MAX_TEXT) badRequest('任务内容不能为空');
    if (!MODES.includes(action.mode)) badRequest('权限模式不正确');
    if (!['reuse', 'new'].includes(action.sessionMode)) badRequest('会话策略不正确');
    a = { kind: 'ai', projectId: projectId.trim(), prompt: action.prompt.trim(), mode: action.mode, sessionMode: action.sessionMode };
  } else badRequest('动作不正确');
  let g;
  if (target?.mode === 'all') g = { mode: 'all' };
  else if (target?.mode === 'nodes' && idList(target.nodeIds)) g = { mode: 'nodes', nodeIds: [...target.nodeIds] };
  else if (target?.mode === 'fleets' && idList(target.fleetIds)) g = { mode: 'fleets', fleetIds: [...target.fleetIds] };
  else badRequest('目标不正确');
  return { name: name.trim(), trigger: t, action: a, target: g };
}

/** The devices a schedule reaches now: the owner's own, narrowed by the target (in the target's order). */
function scheduleTargets(s, ownerId, sch) {
  const own = s.nodes.filter((n) => n.ownerId === ownerId);
  const t = sch.target;
  if (t.mode === 'all') return own.map((n) => n.nodeId);
  if (t.mode === 'nodes') return t.nodeIds.filter((id, i, all) => all.indexOf(id) === i && own.some((n) => n.nodeId === id));
  return own.filter((n) => t.fleetIds.includes(n.fleetId)).map((n) => n.nodeId);
}

/** The Hub's clock: real time, sped up or moved forward by tests. */
function createClock() {
  let anchorReal = Date.now();
  let anchorHub = anchorReal;
  let speed = 1;
  const now = () => anchorHub + (Date.now() - anchorReal) * speed;
  const reanchor = () => {
    anchorHub = now();
    anchorReal = Date.now();
  };
  return {
    now,
    setSpeed(x) {
      reanchor();
      speed = x;
    },
    advance(ms) {
      anchorHub += ms;
    },
    reset() {
      anchorReal = anchorHub = Date.now();
      speed = 1;
    },
    get speed() {
      return speed;
    },
  };
}

export function registerScheduleRoutes(r, hub) {
  const s = () => hub.store;
  const clock = createClock();
  const iso = (ms) => new Date(ms).toISOString();

  /** The next start after `afterMs`, or null when the rule names no time to come. */
  function nextRun(sch, afterMs) {
    if (sch.trigger.kind === 'every') return afterMs + sch.trigger.everyMs;
    return nextCronTime(sch.trigger.expr, sch.trigger.tz, afterMs);
  }
  const plan = (sch, afterMs = clock.now()) => {
    const next = nextRun(sch, afterMs);
    sch.nextRunAt = next === null ? null : iso(next);
  };

  const runView = ({ scheduleId: _s, jobIds: _j, ...rest }) => rest;
  const scheduleView = ({ ownerId: _o, chats: _c, ...rest }) => rest;

  function startRun(sch, trigger, plannedMs) {
    const targets = scheduleTargets(s(), sch.ownerId, sch);
    const run = { id: s().nextId('run'), scheduleId: sch.id, status: 'running', trigger, plannedAt: iso(plannedMs), targets: targets.length, nodes: [], jobIds: [] };
    s().runs.unshift(run);
    const previous = s().runs.find((x) => x !== run && x.scheduleId === sch.id && x.status === 'running');
    if (previous || targets.length === 0) {
      Object.assign(run, { status: 'skipped', error: previous ? '上一次执行尚未结束' : '没有可执行的节点' });
    } else {
      const now = new Date().toISOString();
      const a = sch.action;
      for (const nodeId of targets) {
        // "reuse" continues the chat this schedule's last run had on the device; "new" starts one each time.
        const chat = a.kind === 'ai' && a.sessionMode === 'reuse' ? sch.chats?.[nodeId] : undefined;
        const spec =
          a.kind === 'script'
            ? { kind: 'script', projectId: a.projectId, command: a.command }
            : { kind: 'ai', projectId: a.projectId, prompt: a.prompt, mode: a.mode, ...(chat ? { sessionId: chat } : {}) };
        if (!hub.jobGateway?.isLinked(nodeId)) {
          run.nodes.push({ nodeId, ok: false, ms: 0, error: '设备未连接' });
          continue;
        }
        const job = {
          id: s().nextId('job'), ownerId: sch.ownerId, runId: run.id, seq: 0, status: 'queued', title: sch.name, spec, nodeId,
          claimedBy: null, sessionId: null, createdAt: now, startedAt: null, finishedAt: null, attempts: 0, priority: 0,
        };
        s().jobs.push(job);
        run.jobIds.push(job.id);
      }
      if (run.jobIds.length > 0) hub.jobGateway.wake(sch.ownerId);
      settle(run);
    }
    noteLastRun(sch);
    return run;
  }

  /** Takes the finished jobs' results into the run; the run ends once every device has answered. */
  function settle(run) {
    if (run.status !== 'running') return;
    const jobs = run.jobIds.map((id) => s().jobs.find((j) => j.id === id)).filter(Boolean);
    if (jobs.some((j) => j.status === 'queued' || j.status === 'running')) return;
    for (const j of jobs) {
      const ms = j.startedAt && j.finishedAt ? Date.parse(j.finishedAt) - Date.parse(j.startedAt) : 0;
      const result = { nodeId: j.nodeId, ok: j.status === 'done', ms };
      if (j.sessionId) result.sessionId = j.sessionId;
      const sch = s().schedules.find((x) => x.id === run.scheduleId);
      if (sch && j.sessionId) sch.chats = { ...sch.chats, [j.nodeId]: j.sessionId };
      if (j.spec.kind === 'ai') result.status = j.status === 'done' ? 'completed' : 'error';
      if (j.status !== 'done') result.error = j.error ?? '执行失败';
      if (j.result) result.result = j.result;
      run.nodes.push(result);
    }
    // The run's jobs are done with: they never show in the user's queue.
    s().jobs = s().jobs.filter((j) => !run.jobIds.includes(j.id));
    run.jobIds = [];
    const ok = run.nodes.filter((n) => n.ok).length;
    run.status = ok === run.nodes.length ? 'done' : ok > 0 ? 'partial' : 'failed';
  }

  /** The schedule's summary of its latest run (runs are kept newest first). */
  function noteLastRun(sch) {
    const run = s().runs.find((x) => x.scheduleId === sch.id);
    sch.lastRun = run ? { status: run.status, plannedAt: run.plannedAt, okCount: run.nodes.filter((n) => n.ok).length, targets: run.targets } : null;
  }

  function tick() {
    const now = clock.now();
    for (const run of s().runs) {
      if (run.status !== 'running') continue;
      settle(run);
      const sch = s().schedules.find((x) => x.id === run.scheduleId);
      if (sch && run.status !== 'running') noteLastRun(sch);
    }
    for (const sch of [...s().schedules]) {
      if (!sch.enabled || !sch.nextRunAt) continue;
      const due = Date.parse(sch.nextRunAt);
      if (due > now) continue;
      // One start for a due time, however far the clock jumped past it; the next is planned from now.
      startRun(sch, 'schedule', due);
      plan(sch, now);
    }
  }

  function loop() {
    try {
      tick();
    } catch (e) {
      // A timer's exception would end the whole stand-in; the next tick tries again.
      console.error('stand-in Hub schedules:', e);
    }
    hub.later(TICK_MS, loop);
  }
  hub.later(TICK_MS, loop);

  hub.scheduleClock = {
    now: () => clock.now(),
    /** {speed}: Hub milliseconds per real millisecond (0 stops the clock); {advanceMs}: a jump forward. Due rules start at once. */
    control({ speed, advanceMs } = {}) {
      if (speed !== undefined) {
        if (!(typeof speed === 'number' && speed >= 0 && Number.isFinite(speed))) badRequest('speed must be a number of at least 0');
        clock.setSpeed(speed);
      }
      if (advanceMs !== undefined) {
        if (!(typeof advanceMs === 'number' && advanceMs >= 0 && Number.isFinite(advanceMs))) badRequest('advanceMs must be a number of at least 0');
        clock.advance(advanceMs);
      }
      tick();
      return { now: iso(clock.now()), speed: clock.speed };
    },
    reset: () => clock.reset(),
    tick,
  };

  const ownSchedule = (user, id) => {
    const sch = s().schedules.find((x) => x.id === id && x.ownerId === user.id);
    if (!sch) notFound('计划任务不存在');
    return sch;
  };

  r.get('/schedules', ({ user }) => ({ items: s().schedules.filter((x) => x.ownerId === user.id).map(scheduleView) }));

  r.post('/schedules', ({ user, body }) => {
    const sch = { id: s().nextId('sch'), ownerId: user.id, enabled: true, ...validRule(body), nextRunAt: null, lastRun: null };
    plan(sch);
    s().schedules.push(sch);
    return scheduleView(sch);
  });

  r.patch('/schedules/:id', ({ user, params, body }) => {
    const sch = ownSchedule(user, params.id);
    if (body && typeof body === 'object' && Object.keys(body).length === 1 && 'enabled' in body) {
      if (typeof body.enabled !== 'boolean') badRequest('enabled 必须是布尔值');
      // Switched back on, it starts from now rather than catching up on what it missed.
      if (body.enabled && !sch.enabled) plan(sch);
      sch.enabled = body.enabled;
    } else {
      Object.assign(sch, validRule(body));
      plan(sch);
    }
    return scheduleView(sch);
  });

  r.delete('/schedules/:id', ({ user, params }) => {
    const sch = ownSchedule(user, params.id);
    s().schedules.splice(s().schedules.indexOf(sch), 1);
    const gone = new Set(s().runs.filter((x) => x.scheduleId === sch.id).flatMap((x) => x.jobIds));
    s().runs = s().runs.filter((x) => x.scheduleId !== sch.id);
    // Jobs of its runs that no device claimed yet are dropped; running ones end on their device unrecorded.
    s().jobs = s().jobs.filter((j) => !(gone.has(j.id) && j.status === 'queued'));
    return null;
  });

  r.post('/schedules/:id/run', ({ user, params }) => {
    const sch = ownSchedule(user, params.id);
    const run = startRun(sch, 'manual', clock.now());
    return { runId: run.id };
  });

  r.get('/schedules/:id/runs', ({ user, params, query }) => {
    ownSchedule(user, params.id);
    return { items: s().runs.filter((x) => x.scheduleId === params.id).slice(0, intParam(query, 'limit', 20, 1, 200)).map(runView) };
  });

  r.get('/schedules/:id/targets', ({ user, params }) => ({ nodeIds: scheduleTargets(s(), user.id, ownSchedule(user, params.id)) }));
}
