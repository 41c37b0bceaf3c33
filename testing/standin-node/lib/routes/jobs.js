// The node's side of the Hub's job queue: once linked, the node keeps a gateway connection to the Hub
// (/gateway/node, in the gateway's frames), claims a queued job whenever it is idle, runs it and reports
// how it ended.
//
// - A shell command runs for real with /bin/sh in a fresh temporary folder (removed afterwards), with the
//   job's time limit (default 60 s, at most 300 s); exit code 0 is done, anything else (or the limit) failed.
//   Its standard output becomes the result, its standard error the error.
// - An AI task becomes a new chat in the job's project (the default project when the job names none),
//   played by the scripted agent in the job's permission mode; the chat's id goes to the Hub at once, so
//   the user can open it while it runs. A job that names a `sessionId` (a schedule that reuses one chat)
//   continues that chat instead, when it is still there, in that project and not busy. In "auto" mode nobody is there to answer, so a pending approval or
//   question is skipped; other modes wait for the user in the console. The last reply is the result.
// - While a job runs the node sends a heartbeat every second; when the Hub answers that the user cancelled
//   it, the command is killed or the chat's turn interrupted.
//
// Control routes (admin key):
//   POST /__standin/jobs/link   {gatewayUrl (ws://…/gateway/node), nodeId, fleetToken, fleetSecret}
//   POST /__standin/jobs/unlink
//   GET  /__standin/jobs        {linked, connected, nodeId, running (job id or null), finished[{id, ok}]}

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { WebSocket } from 'ws';
import * as F from '../../../standin-hub/frames.js';
import { badRequest, requireObject, requireString, sleep } from '../http-kit.js';
import { BUSY_STATUSES } from '../store.js';

const DEFAULT_TIMEOUT_S = 60;
const MAX_TIMEOUT_S = 300;
const HEARTBEAT_MS = 1000;
const IDLE_RECHECK_MS = 1000;
const RECONNECT_MS = 500;
const AI_LIMIT_MS = 30 * 60_000;
const TEXT_CAP = 64 * 1024;

class JobWorker {
  constructor(ctx, link) {
    this.ctx = ctx;
    this.link = link;
    this.ws = null;
    this.connected = false;
    this.stopped = false;
    this.running = null; // {id, cancel()}
    this.finished = [];
    this.pending = new Map(); // reqId → {resolve, reject}
    this.wakeUp = null;
    this.reqNo = 0;
    void this.loop();
  }

  // ---- the connection ----

  connect() {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(this.link.gatewayUrl);
      ws.binaryType = 'nodebuffer';
      let authed = false;
      ws.on('open', () => {
        const creds = { nodeId: this.link.nodeId, fleetToken: this.link.fleetToken, fleetSecret: this.link.fleetSecret };
        ws.send(F.encodeFrame(F.T.AUTH, Buffer.from(JSON.stringify(creds))));
      });
      ws.on('message', (data) => {
        let frame;
        try {
          frame = F.decodeFrame(Buffer.from(data));
        } catch {
          return;
        }
        if (frame.type === F.T.AUTH_OK) {
          const ok = F.decodeAuthOk(frame.payload);
          if (!ok.ok) return reject(new Error(ok.error || 'auth refused'));
          authed = true;
          this.ws = ws;
          this.connected = true;
          resolve();
        } else if (frame.type === F.T.ACK) {
          const ack = F.decodeAck(frame.payload);
          const waiter = this.pending.get(ack.reqId);
          this.pending.delete(ack.reqId);
          if (!waiter) return;
          if (ack.ok) waiter.resolve(ack.data ?? null);
          else waiter.reject(new Error(ack.error || 'refused'));
        } else if (frame.type === F.T.NOTIFY && F.decodeNotify(frame.payload).kind === 'job_available') {
          this.wake();
        }
      });
      ws.on('close', () => {
        this.connected = false;
        if (this.ws === ws) this.ws = null;
        for (const w of this.pending.values()) w.reject(new Error('gateway connection closed'));
        this.pending.clear();
        if (!authed) reject(new Error('gateway connection closed'));
        this.wake();
      });
      ws.on('error', () => {});
    });
  }

  call(type, payload = {}) {
    const ws = this.ws;
    if (!ws || ws.readyState !== WebSocket.OPEN) return Promise.reject(new Error('not connected'));
    const reqId = `job-${process.pid}-${++this.reqNo}`;
    return new Promise((resolve, reject) => {
      this.pending.set(reqId, { resolve, reject });
      ws.send(F.encodeFrame(F.T.CMD, F.encodeCmd({ t: Date.now(), reqId, type, nodeId: this.link.nodeId, payload })));
    });
  }

  wake() {
    this.wakeUp?.();
  }

  idle(ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(done, ms);
      function done() {
        clearTimeout(timer);
        resolve();
      }
      this.wakeUp = done;
    });
  }

  async loop() {
    while (!this.stopped) {
      if (!this.connected) {
        try {
          await this.connect();
        } catch {
          await this.idle(RECONNECT_MS);
          continue;
        }
      }
      let job = null;
      try {
        job = (await this.call('job_claim'))?.job ?? null;
      } catch {
        // The connection went (the next round reconnects) or the Hub refused: wait a moment either way.
        await this.idle(RECONNECT_MS);
        continue;
      }
      if (!job) {
        await this.idle(IDLE_RECHECK_MS);
        continue;
      }
      const outcome = await this.run(job);
      this.finished.push({ id: job.id, ok: outcome.ok });
      try {
        await this.call('job_report', { id: job.id, ...outcome });
      } catch {
        /* the Hub marks a job whose device went away as failed */
      }
    }
  }

  stop() {
    this.stopped = true;
    this.running?.cancel();
    this.ws?.terminate();
    this.wake();
  }

  // ---- running a job ----

  async run(job) {
    let cancelled = false;
    const control = { id: job.id, sessionId: null, cancel: () => {} };
    this.running = control;
    const heartbeat = setInterval(() => {
      this.call('job_progress', { id: job.id, sessionId: control.sessionId ?? undefined }).then(
        (answer) => {
          if (answer?.cancelled && !cancelled) {
            cancelled = true;
            control.cancel();
          }
        },
        () => {},
      );
    }, HEARTBEAT_MS);
    try {
      return job.kind === 'ai' ? await this.runAi(job, control) : await this.runScript(job, control);
    } catch (e) {
      return { ok: false, error: e instanceof Error ? e.message : String(e) };
    } finally {
      clearInterval(heartbeat);
      this.running = null;
    }
  }

  async runScript(job, control) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-job-'));
    try {
      const project = { id: job.projectId || this.ctx.config.tenantId, workspaceRoot: dir };
      const limit = Number.isInteger(job.timeoutSeconds) ? Math.min(Math.max(job.timeoutSeconds, 1), MAX_TIMEOUT_S) : DEFAULT_TIMEOUT_S;
      const started = this.ctx.shell.start(project, String(job.command), limit);
      control.cancel = () => this.ctx.shell.kill(project, started.id);
      const r = await started.done;
      const ok = r.exit_code === 0 && !r.timedOut && r.status === 'exited';
      const stderr = r.stderr.trim();
      const error = r.timedOut
        ? `超时：${limit} 秒内未完成` + (stderr ? '\n' + stderr : '')
        : r.status === 'killed'
          ? '已取消'
          : stderr || (ok ? undefined : `退出码 ${r.exit_code ?? r.signal}`);
      return { ok, exitCode: r.exit_code ?? undefined, result: r.stdout.slice(0, TEXT_CAP) || undefined, error: error?.slice(0, TEXT_CAP) };
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  async runAi(job, control) {
    const { store, agent } = this.ctx;
    const project = job.projectId ? store.projects.get(job.projectId) : store.defaultProject();
    if (!project) return { ok: false, error: `项目不存在：${job.projectId || '(默认)'}` };
    const mode = job.mode || 'auto';
    const earlier = typeof job.sessionId === 'string' ? store.sessions.get(job.sessionId) : undefined;
    const reusable = earlier && earlier.projectId === project.id && !earlier.run && !BUSY_STATUSES.has(earlier.status);
    const session = reusable ? earlier : store.createSession(project.id, { mode });
    if (reusable) session.permissionMode = mode;
    else store.notify('session_status', session, { status: session.status, sessionName: session.name });
    control.sessionId = session.id;
    control.cancel = () => {
      if (session.run) agent.interrupt(session);
    };
    agent.submit(session, { input: String(job.prompt) });
    const deadline = Date.now() + AI_LIMIT_MS;
    while (session.run || BUSY_STATUSES.has(session.status)) {
      if (Date.now() > deadline) {
        control.cancel();
        return { ok: false, sessionId: session.id, error: 'AI 任务超时' };
      }
      if (mode === 'auto' && ['waiting_approval', 'waiting_question'].includes(session.status)) agent.resume(session);
      await sleep(50);
    }
    const reply = [...session.messages].reverse().find((m) => m.role === 'assistant')?.content;
    const failure = [...session.events].reverse().find((e) => e.type === 'error')?.data?.message;
    const ok = session.status === 'completed';
    return {
      ok,
      sessionId: session.id,
      result: reply ? String(reply).slice(0, TEXT_CAP) : undefined,
      error: ok ? undefined : failure || (session.status === 'interrupted' ? '已中断' : '任务失败'),
    };
  }
}

export function registerJobRoutes(router, ctx) {
  const admin = { adminOnly: true };
  let worker = null;
  const unlink = () => {
    worker?.stop();
    worker = null;
  };
  // A reset of the node also ends its link to the queue.
  const reset = ctx.reset;
  ctx.reset = (opts) => {
    unlink();
    reset(opts);
  };

  const link = (to) => {
    unlink();
    worker = new JobWorker(ctx, to);
  };
  // Enrolling in a Hub links the node the same way (see the fleet routes).
  ctx.linkHubGateway = link;
  ctx.unlinkHubGateway = unlink;

  router.post('/__standin/jobs/link', (req, res, { body }) => {
    requireObject(body);
    const to = {};
    for (const k of ['gatewayUrl', 'nodeId', 'fleetToken', 'fleetSecret']) to[k] = requireString(body, k).trim();
    if (!/^wss?:\/\//.test(to.gatewayUrl)) throw badRequest('"gatewayUrl" must be a ws(s) address');
    link(to);
    return { linked: true, nodeId: to.nodeId };
  }, admin);

  router.post('/__standin/jobs/unlink', () => {
    unlink();
    return { linked: false };
  }, admin);

  router.get('/__standin/jobs', () => ({
    linked: worker !== null,
    connected: worker?.connected ?? false,
    nodeId: worker?.link.nodeId ?? null,
    running: worker?.running?.id ?? null,
    finished: worker ? [...worker.finished] : [],
  }), admin);
}
