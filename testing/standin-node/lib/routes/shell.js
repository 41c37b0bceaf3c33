// Shell commands and terminals of a project, run for real in its workspace.
//
// Terminals run bash in a real pseudo-terminal (lib/pty-host.py, Python's own pty module):
// keys go in unchanged, the screen's bytes come out unchanged, and a resize reaches the
// shell as a window-size change. With the setting terminals "lines" (or without Python)
// a terminal is a /bin/sh with pipes and no pseudo-terminal (replay meta.pty false), so
// the web client uses its line editor and sends whole lines. Output goes to the shared
// terminal stream as {terminalId, projectId, kind, seq, data (Base64 of the bytes as
// read, so a character may be split across two records)}.
// Every child is started in its own process group and killed with it, also when the
// node exits, so nothing started here outlives the node.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HttpError, badRequest, notFound, requireObject, requireString } from '../http-kit.js';
import { newId } from '../store.js';

const OUTPUT_CAP = 1024 * 1024;
const REPLAY_CAP = 256 * 1024;
const HISTORY_CAP = 2000;
const DEFAULT_TIMEOUT_S = 60;
const MAX_TIMEOUT_S = 600;

function killGroup(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    try {
      child.kill(signal);
    } catch {
      /* already gone */
    }
  }
}

const LIB = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const PTY_HOST = path.join(LIB, 'pty-host.py');
const PTY_BASHRC = path.join(LIB, 'pty-bashrc');
// The system's own Python first: a version manager's wrapper can take seconds to start a shell.
const PYTHON = ['/usr/bin/python3', '/usr/local/bin/python3'].find((p) => fs.existsSync(p)) ?? 'python3';
let ptyAvailable = null;
const canRunPty = () => {
  if (ptyAvailable === null) {
    const r = spawnSync(PYTHON, ['-c', 'import pty, termios, fcntl'], { stdio: 'ignore', timeout: 10000 });
    ptyAvailable = r.status === 0;
  }
  return ptyAvailable;
};

const shellEnv = () => ({ ...process.env, TERM: 'dumb', PAGER: 'cat', GIT_PAGER: 'cat' });

export class ShellManager {
  constructor(ctx) {
    this.ctx = ctx;
    this.tasks = new Map();
    this.terminals = new Map();
    this.settings = { retentionDays: 30 };
  }

  // ---- one-shot commands ----

  taskView(t) {
    return {
      task_id: t.id, command: t.command, status: t.status, running: t.status === 'running',
      exit_code: t.exitCode, signal: t.signal, duration_ms: (t.endedAt ?? Date.now()) - t.startedAt,
    };
  }

  tasksOf(projectId) {
    return [...this.tasks.values()].filter((t) => t.projectId === projectId).slice(-50).map((t) => this.taskView(t));
  }

  announce(projectId) {
    this.ctx.store.notify('shell_tasks_changed', null, { projectId, tasks: this.tasksOf(projectId) }, projectId);
  }

  run(project, command, timeoutSeconds) {
    return this.start(project, command, timeoutSeconds).done;
  }

  // Starts a command and answers its task id at once; `done` resolves with the finished task.
  start(project, command, timeoutSeconds) {
    let id;
    const done = new Promise((resolve) => {
      id = newId('task_');
      const child = spawn('/bin/sh', ['-c', command], {
        cwd: project.workspaceRoot, env: shellEnv(), detached: true, stdio: ['ignore', 'pipe', 'pipe'],
      });
      const task = {
        id, projectId: project.id, command, child, status: 'running', exitCode: null, signal: null,
        startedAt: Date.now(), endedAt: null, stdout: '', stderr: '', timedOut: false,
      };
      this.tasks.set(id, task);
      const collect = (name) => (chunk) => {
        if (task[name].length < OUTPUT_CAP) task[name] += chunk.toString('utf8');
      };
      child.stdout.on('data', collect('stdout'));
      child.stderr.on('data', collect('stderr'));
      const timer = setTimeout(() => {
        task.timedOut = true;
        killGroup(child, 'SIGKILL');
      }, timeoutSeconds * 1000);
      const finish = (code, signal, error) => {
        clearTimeout(timer);
        task.endedAt = Date.now();
        task.exitCode = code;
        task.signal = signal;
        task.status = task.killed ? 'killed' : task.timedOut ? 'timeout' : error ? 'error' : 'exited';
        if (error) task.stderr += error.message;
        this.announce(project.id);
        // A command may have written anywhere in the workspace.
        this.ctx.fileEvents?.below(project, '');
        resolve({
          ...this.taskView(task),
          stdout: task.stdout.slice(0, OUTPUT_CAP),
          stderr: task.stderr.slice(0, OUTPUT_CAP),
          timedOut: task.timedOut,
        });
      };
      child.on('error', (err) => finish(null, null, err));
      child.on('close', (code, signal) => finish(code, signal, null));
      this.announce(project.id);
    });
    return { id, done };
  }

  kill(project, taskId) {
    const task = this.tasks.get(taskId);
    if (!task || task.projectId !== project.id) throw notFound(`unknown shell task: ${taskId}`);
    if (task.status !== 'running') return { ...this.taskView(task), killed: false };
    task.killed = true;
    killGroup(task.child, 'SIGTERM');
    return { ...this.taskView(task), killed: true };
  }

  // ---- terminals ----

  terminalView(t) {
    return {
      id: t.id, label: t.label, cwd: t.cwd, status: t.status, createdAt: t.createdAt, projectId: t.projectId,
      pty: t.pty, ...(t.size ? { cols: t.size.cols, rows: t.size.rows } : {}),
    };
  }

  terminalOf(project, id) {
    const t = this.terminals.get(id);
    if (!t || t.projectId !== project.id) throw notFound(`unknown terminal: ${id}`);
    return t;
  }

  publish(t, kind, content = '') {
    t.seq += 1;
    const bytes = Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8');
    this.ctx.channels.terminals.send({
      terminalId: t.id, projectId: t.projectId, kind, seq: t.seq, data: bytes.toString('base64'),
    });
  }

  history(t, record) {
    t.history.push({ ts: new Date().toISOString(), ...record });
    if (t.history.length > HISTORY_CAP) t.history.splice(0, t.history.length - HISTORY_CAP);
  }

  createTerminal(project, label) {
    const id = newId('term_');
    const t = {
      id, projectId: project.id, label: label || `终端 ${this.terminals.size + 1}`, cwd: project.workspaceRoot,
      status: 'running', createdAt: new Date().toISOString(), seq: 0, output: Buffer.alloc(0), history: [], child: null,
      startedAt: Date.now(), pty: this.ctx.knobs.terminals !== 'lines' && canRunPty(), size: null, typed: '',
    };
    this.terminals.set(id, t);
    this.spawnShell(t);
    return t;
  }

  spawnShell(t) {
    const child = t.pty
      ? spawn(PYTHON, [PTY_HOST, '/bin/bash', '--noprofile', '--rcfile', PTY_BASHRC, '-i'], {
        cwd: t.cwd, env: { ...shellEnv(), TERM: 'xterm-256color' }, detached: true,
        stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
      })
      : spawn('/bin/sh', [], { cwd: t.cwd, env: shellEnv(), detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
    t.child = child;
    t.status = 'running';
    t.startedAt = Date.now();
    const onData = (chunk) => {
      t.output = Buffer.concat([t.output, chunk]);
      if (t.output.length > REPLAY_CAP) t.output = t.output.subarray(t.output.length - REPLAY_CAP);
      this.history(t, { t: 'out', text: chunk.toString('utf8').slice(0, 4000) });
      this.publish(t, 'data', chunk);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.stdin.on('error', () => {});
    child.stdio[3]?.on?.('error', () => {});
    child.on('error', (err) => this.publish(t, 'error', err.message));
    child.on('close', (code, signal) => {
      if (t.child !== child) return;
      t.status = 'exited';
      this.history(t, { t: 'exit', code: code ?? null, signal: signal ?? null, durationMs: Date.now() - t.startedAt });
      this.publish(t, 'exited', `\r\n[进程已退出${code === null ? '' : `，退出码 ${code}`}]\r\n`);
    });
    this.publish(t, 'opened');
  }

  // Commands typed into a pseudo-terminal arrive key by key: the line is followed here for the history.
  followKeys(t, data) {
    for (const ch of data) {
      if (ch === '\r' || ch === '\n') {
        if (t.typed.trim()) this.history(t, { t: 'cmd', cmd: t.typed });
        t.typed = '';
      } else if (ch === '\x7f' || ch === '\b') t.typed = t.typed.slice(0, -1);
      else if (ch === '\x03' || ch === '\x15') t.typed = '';
      else if (ch >= ' ') t.typed += ch;
    }
  }

  resize(t, cols, rows) {
    t.size = { cols, rows };
    if (t.pty && t.status === 'running') t.child?.stdio[3]?.write(`${cols} ${rows}\n`);
  }

  input(t, data) {
    if (t.status !== 'running') throw new HttpError(409, 'terminal_exited', 'the terminal has exited');
    if (t.pty) {
      this.followKeys(t, data);
      t.child.stdin.write(data);
      return;
    }
    for (const line of data.split(/\r?\n/).slice(0, -1)) if (line.trim()) this.history(t, { t: 'cmd', cmd: line });
    t.child.stdin.write(data.replace(/\r(?!\n)/g, '\n'));
  }

  close(t) {
    killGroup(t.child, 'SIGTERM');
    t.status = 'exited';
    return t;
  }

  remove(t) {
    const child = t.child;
    t.child = null;
    killGroup(child, 'SIGKILL');
    this.terminals.delete(t.id);
  }

  shutdown() {
    for (const task of this.tasks.values()) killGroup(task.child, 'SIGKILL');
    for (const t of this.terminals.values()) killGroup(t.child, 'SIGKILL');
  }

  reset() {
    this.shutdown();
    this.tasks.clear();
    this.terminals.clear();
    this.settings = { retentionDays: 30 };
  }
}

export function registerShellRoutes(router, ctx) {
  const { store, shell } = ctx;
  const terminalsSupported = () => ctx.knobs.terminals !== 'unsupported';
  const guardTerminals = () => {
    if (!terminalsSupported()) throw new HttpError(404, 'not_found', 'unknown route: terminals are not supported');
  };

  router.post('/api/v1/shell', async (req, res, { body }) => {
    requireObject(body);
    const project = store.projectOf(req);
    const command = requireString(body, 'command');
    let timeout = body.timeoutSeconds ?? DEFAULT_TIMEOUT_S;
    if (!Number.isFinite(timeout) || timeout < 0) throw badRequest('"timeoutSeconds" must be a non-negative number');
    timeout = Math.min(timeout || DEFAULT_TIMEOUT_S, MAX_TIMEOUT_S);
    return shell.run(project, command, timeout);
  });
  router.get('/api/v1/shell/tasks', (req) => ({ tasks: shell.tasksOf(store.projectOf(req).id) }));
  router.post('/api/v1/shell/tasks/:id/kill', (req, res, { params }) => shell.kill(store.projectOf(req), params.id));

  router.get('/api/v1/terminals', (req) => {
    guardTerminals();
    const project = store.projectOf(req);
    return { terminals: [...shell.terminals.values()].filter((t) => t.projectId === project.id).map((t) => shell.terminalView(t)) };
  });
  router.post('/api/v1/terminals', (req, res, { body }) => {
    guardTerminals();
    const label = typeof body?.label === 'string' ? body.label.trim() : '';
    return { terminal: shell.terminalView(shell.createTerminal(store.projectOf(req), label)) };
  });
  router.get('/api/v1/terminals/settings', () => {
    guardTerminals();
    return { settings: { ...shell.settings } };
  });
  router.patch('/api/v1/terminals/settings', (req, res, { body }) => {
    guardTerminals();
    requireObject(body);
    if (body.retentionDays !== undefined) {
      const d = body.retentionDays;
      if (!Number.isInteger(d) || d < 1 || d > 365) throw badRequest('"retentionDays" must be a whole number from 1 to 365');
      shell.settings.retentionDays = d;
    }
    return { settings: { ...shell.settings } };
  });
  router.get('/api/v1/terminals/:id/replay', (req, res, { params }) => {
    guardTerminals();
    const t = shell.terminalOf(store.projectOf(req), params.id);
    // seq: the last stream record the output includes, so a client that joined the stream first knows
    // which of its waiting records are newer.
    return { meta: { pty: t.pty, cwd: t.cwd, status: t.status, label: t.label, seq: t.seq }, output: t.output.toString('utf8') };
  });
  router.post('/api/v1/terminals/:id/close', (req, res, { params }) => {
    guardTerminals();
    return { terminal: shell.terminalView(shell.close(shell.terminalOf(store.projectOf(req), params.id))) };
  });
  router.delete('/api/v1/terminals/:id', (req, res, { params }) => {
    guardTerminals();
    shell.remove(shell.terminalOf(store.projectOf(req), params.id));
    return null;
  });
  router.patch('/api/v1/terminals/:id', (req, res, { params, body }) => {
    guardTerminals();
    requireObject(body);
    const t = shell.terminalOf(store.projectOf(req), params.id);
    t.label = requireString(body, 'label').trim();
    return { terminal: shell.terminalView(t) };
  });
  router.get('/api/v1/terminals/:id/history', (req, res, { params, query }) => {
    guardTerminals();
    const t = shell.terminalOf(store.projectOf(req), params.id);
    const limit = Math.min(Number(query.get('limit')) || 500, HISTORY_CAP);
    return { records: t.history.slice(-limit) };
  });
  router.post('/api/v1/terminals/:id/input', (req, res, { params, body }) => {
    guardTerminals();
    requireObject(body);
    const t = shell.terminalOf(store.projectOf(req), params.id);
    shell.input(t, requireString(body, 'data', { allowEmpty: true }));
    return null;
  });
  router.post('/api/v1/terminals/:id/resize', (req, res, { params, body }) => {
    guardTerminals();
    requireObject(body);
    const t = shell.terminalOf(store.projectOf(req), params.id);
    for (const k of ['cols', 'rows']) {
      if (!Number.isInteger(body[k]) || body[k] < 1 || body[k] > 10000) throw badRequest(`"${k}" must be a positive whole number`);
    }
    shell.resize(t, body.cols, body.rows);
    return null;
  });
}
