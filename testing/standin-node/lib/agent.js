// The scripted agent: a submitted turn plays a realistic run on the chat's event list.
//
// Default script: turn_start → (session_named) → llm_request → reasoning_delta ×2 →
// assistant_delta… → assistant_message (usage, tool_calls) → todo_write tool →
// run_shell tool that needs approval (unless the chat's mode is "auto" or the tool was
// allowed "always") → iteration_end → a question (kind "ask", options 是/否, free text)
// → todo_write (all done) → llm_request → assistant_delta… → assistant_message →
// iteration_end → turn_end {status "completed"}.
//
// Markers in the prompt change the script:
//   [plain]   text reply only, no tools, no question
//   [noask]   skip the question
//   [fail]    an llm_retry, then error {error} and turn_end {status "error"}
//   [balance] error "余额不足，需要约 3.5 元" (the console offers the balance button)
//   [plan]    plan_proposed and a question of kind "plan"
//   [dir]     directory_requested and a question of kind "directory"
//   [write]   a write_file tool (needs approval) that writes standin-notes.md into the
//             workspace; turn_end lists it in produced_files and the chat's changes record it
//   [compact] compacting / compacted before the reply
//   [slow]    every step takes ten times longer (for interrupt and steering tests); [slow:N] N times
//             longer (1-100), for a test that must act on the page before the turn's first step boundary
//   [many:N]  N extra assistant_delta events (paging and cap tests; at most 20000)
//   [bg]      the run_shell call starts "sleep 30" as a background shell task of the project
//             (shell_tasks_changed; GET /shell/tasks lists it until it ends or is killed)
//   [img:URL] with [plain]: the reply ends with a Markdown image of that address (repeatable)
//   [math:N]  with [plain]: the reply ends with N paragraphs, each with an inline and a display
//             formula (long replies; at most 2000)
// Resume while the chat waits skips the pending approval (as denied) or question (unanswered) and goes on.
// Steering sent while a turn runs is queued (queue_steering, pendingSteers) and taken
// up at the next step boundary; what is left when the turn ends starts the next turn.

import fs from 'node:fs';
import path from 'node:path';
import { newId, BUSY_STATUSES } from './store.js';
import { conflict, notFound, badRequest, sleep } from './http-kit.js';

export const APPROVAL_DECISIONS = ['once', 'always_tool', 'always_command', 'deny'];

const STEP_RECHECK_MS = 50;

class Interrupted extends Error {}
class TurnFailed extends Error {}

class TurnRun {
  constructor(stepMs) {
    this.stepMs = stepMs;
    this.aborted = null;
    this.waiters = new Map();
    this.currentTool = null;
  }

  abort(reason) {
    if (this.aborted) return;
    this.aborted = reason;
    for (const { reject } of this.waiters.values()) reject(new Interrupted(reason));
    this.waiters.clear();
  }

  // The step's length is read again while the step lasts, so a test that holds a turn with long steps
  // (while it looks at the turn running) and then shortens them lets it go on at once, however long it looked.
  async pause(factor = 1) {
    if (this.aborted) throw new Interrupted(this.aborted);
    const started = Date.now();
    for (;;) {
      const left = started + this.stepMs() * factor - Date.now();
      if (left <= 0 || this.aborted) break;
      await sleep(Math.min(left, STEP_RECHECK_MS));
    }
    if (this.aborted) throw new Interrupted(this.aborted);
  }

  waitFor(key) {
    if (this.aborted) return Promise.reject(new Interrupted(this.aborted));
    return new Promise((resolve, reject) => this.waiters.set(key, { resolve, reject }));
  }

  settle(key, value) {
    const waiter = this.waiters.get(key);
    if (!waiter) return false;
    this.waiters.delete(key);
    waiter.resolve(value);
    return true;
  }
}

function parseMarkers(input) {
  const text = String(input);
  const has = (name) => text.toLowerCase().includes(`[${name}]`);
  const many = /\[many:(\d+)\]/i.exec(text);
  const math = /\[math:(\d+)\]/i.exec(text);
  const slowBy = /\[slow:(\d+)\]/i.exec(text);
  return {
    plain: has('plain'),
    noask: has('noask'),
    fail: has('fail'),
    balance: has('balance'),
    plan: has('plan'),
    dir: has('dir'),
    write: has('write'),
    compact: has('compact'),
    slow: slowBy ? Math.min(Math.max(Number(slowBy[1]), 1), 100) : has('slow') ? 10 : 0,
    many: many ? Math.min(Number(many[1]), 20000) : 0,
    bg: has('bg'),
    images: [...text.matchAll(/\[img:([^\]\s]+)\]/gi)].map((match) => match[1]),
    math: math ? Math.min(Number(math[1]), 2000) : 0,
  };
}

function chunks(text, size) {
  const out = [];
  const chars = [...text];
  for (let i = 0; i < chars.length; i += size) out.push(chars.slice(i, i + size).join(''));
  return out;
}

// The images and formulas some markers ask for, as Markdown after the plain reply.
function extraMarkdown(m) {
  let out = m.images.map((url, i) => `\n\n![图 ${i + 1}](${url})`).join('');
  for (let i = 1; i <= m.math; i++) {
    out += `\n\n第 ${i} 段：$x_{${i}}^2 + y_{${i}}$\n\n$$\n\\sum_{k=1}^{${i}} k = \\frac{${i}(${i}+1)}{2}\n$$`;
  }
  return out;
}

const shorten = (text, n) => {
  const t = String(text).replace(/\s+/g, ' ').trim();
  return t.length > n ? `${t.slice(0, n)}…` : t;
};

export class Agent {
  // ctx: {store, knobs}
  constructor(ctx) {
    this.ctx = ctx;
  }

  get store() {
    return this.ctx.store;
  }

  isBusy(session) {
    return Boolean(session.run) || BUSY_STATUSES.has(session.status);
  }

  // Starts a turn, or queues the text as steering when a turn is running.
  submit(session, { input, attachments = [] }) {
    if (this.isBusy(session)) {
      this.steer(session, { text: input, attachments });
      return { queued: true };
    }
    this.start(session, input, attachments);
    return { queued: false };
  }

  steer(session, { text, attachments = [] }) {
    if (!this.isBusy(session)) throw conflict('not_running', 'no turn is running; submit a turn instead');
    session.pendingSteers.push(String(text));
    this.store.appendEvent(session, 'queue_steering', attachments.length ? { text, attachments } : { text });
    this.store.snapshot(session);
  }

  unsteer(session, index) {
    if (!Number.isInteger(index) || index < 0 || index >= session.pendingSteers.length) {
      throw badRequest(`no queued steering message at index ${index}`);
    }
    session.pendingSteers.splice(index, 1);
    this.store.snapshot(session);
    return [...session.pendingSteers];
  }

  interrupt(session) {
    if (session.run) {
      session.run.abort('interrupted');
      return;
    }
    // A chat seeded as busy has no script behind it: settle it directly.
    if (!BUSY_STATUSES.has(session.status)) throw conflict('not_running', 'no turn is running');
    for (const a of session.approvals) this.close(session, 'approvals', a.id);
    for (const q of session.questions) this.close(session, 'questions', q.id);
    session.pendingSteers = [];
    this.store.appendEvent(session, 'interrupted', {});
    this.store.appendEvent(session, 'turn_end', { status: 'interrupted', iterations: 0, produced_files: [] });
    this.store.setStatus(session, 'interrupted');
  }

  resume(session) {
    // Continue while the agent waits: it goes on without the user's word. A pending tool call is skipped
    // (denied, never run unasked) and a pending question goes unanswered.
    if (session.run && ['waiting_approval', 'waiting_question'].includes(session.status)) {
      for (const a of [...session.approvals]) {
        this.close(session, 'approvals', a.id);
        session.run.settle(`approval:${a.id}`, 'deny');
      }
      for (const q of [...session.questions]) {
        this.close(session, 'questions', q.id);
        session.run.settle(`question:${q.id}`, null);
      }
      return;
    }
    if (this.isBusy(session)) throw conflict('busy', 'a turn is already running');
    if (!['interrupted', 'error'].includes(session.status)) {
      throw conflict('nothing_to_resume', 'the last turn ended normally; nothing to resume');
    }
    const run = this.newRun(session, false);
    this.play(session, run, async () => {
      await this.reply(session, run, '继续上次未完成的任务：已经从中断处恢复，结果见上文。');
      this.store.appendEvent(session, 'iteration_end', { iteration: 1 });
      return { iterations: 1, produced: [] };
    });
  }

  answerApproval(session, approvalId, decision) {
    if (!APPROVAL_DECISIONS.includes(decision)) {
      throw badRequest(`decision must be one of ${APPROVAL_DECISIONS.join(', ')}`);
    }
    const approval = session.approvals.find((a) => a.id === approvalId);
    if (!approval) {
      if (session.answered?.has(approvalId)) throw conflict('already_answered', 'approval already answered');
      throw notFound(`unknown approval: ${approvalId}`);
    }
    this.close(session, 'approvals', approvalId);
    session.run?.settle(`approval:${approvalId}`, decision);
  }

  answerQuestion(session, questionId, answer) {
    if (typeof answer !== 'string' || answer.trim() === '') throw badRequest('"answer" must be a non-empty string');
    const question = session.questions.find((q) => q.id === questionId);
    if (!question) {
      if (session.answered?.has(questionId)) throw conflict('already_answered', 'question already answered');
      throw notFound(`unknown question: ${questionId}`);
    }
    this.close(session, 'questions', questionId);
    session.run?.settle(`question:${questionId}`, answer);
  }

  close(session, list, id) {
    session[list] = session[list].filter((x) => x.id !== id);
    session.answered = session.answered || new Set();
    session.answered.add(id);
  }

  // ---- running ----

  newRun(session, running = true) {
    const run = new TurnRun(() => this.ctx.knobs.agentStepMs);
    session.run = run;
    if (running) this.store.setStatus(session, 'running');
    return run;
  }

  start(session, input, attachments) {
    const markers = parseMarkers(input);
    this.store.appendEvent(session, 'turn_start', attachments.length ? { input, attachments } : { input, attachments: [] });
    const run = this.newRun(session);
    if (markers.slow) run.stepMs = () => this.ctx.knobs.agentStepMs * markers.slow;
    this.play(session, run, () => this.script(session, run, input, markers));
  }

  play(session, run, body) {
    if (!session.run) session.run = run;
    if (session.status !== 'running') this.store.setStatus(session, 'running');
    const finish = (status, extra = {}) => {
      session.run = null;
      this.store.appendEvent(session, 'turn_end', {
        status,
        iterations: extra.iterations ?? 0,
        produced_files: extra.produced ?? [],
      });
      this.store.setStatus(session, status);
    };
    body()
      .then((result) => {
        finish('completed', result);
        this.store.notify('turn_completed', session, {
          summary: shorten(session.messages.at(-1)?.content ?? '', 80),
          sessionName: session.name,
          lastUserMessage: session.lastUserMessage,
        });
        this.startQueuedSteers(session);
      })
      .catch((err) => {
        if (run.aborted && run.aborted !== 'interrupted') {
          session.run = null; // chat deleted or node reset: nothing more to record
          return;
        }
        if (run.currentTool) {
          this.store.appendEvent(session, 'tool_finished', {
            ...run.currentTool, status: 'interrupted', duration: 0, reason: '已中断',
          });
        }
        for (const a of session.approvals) this.close(session, 'approvals', a.id);
        for (const q of session.questions) this.close(session, 'questions', q.id);
        session.pendingSteers = [];
        if (err instanceof Interrupted) {
          this.store.appendEvent(session, 'interrupted', {});
          finish('interrupted');
          this.store.notify('turn_stopped', session, { summary: '已中断', sessionName: session.name });
          return;
        }
        const message = err instanceof TurnFailed ? err.message : `stand-in agent failure: ${err.message}`;
        this.store.appendEvent(session, 'error', { error: message, message });
        finish('error', { iterations: 1 });
        this.store.notify('error', session, { error: message, sessionName: session.name });
      });
  }

  startQueuedSteers(session) {
    if (session.pendingSteers.length === 0 || !this.store.sessions.has(session.id)) return;
    const input = session.pendingSteers.join('\n');
    session.pendingSteers = [];
    this.start(session, input, []);
  }

  async takeSteers(session, run) {
    while (session.pendingSteers.length > 0) {
      const text = session.pendingSteers.shift();
      this.store.snapshot(session);
      await this.say(session, run, `（已收到补充说明：${shorten(text, 40)}）\n`);
    }
  }

  async say(session, run, text) {
    for (const piece of chunks(text, 6)) {
      this.store.appendEvent(session, 'assistant_delta', { text: piece });
      await run.pause();
    }
  }

  async reply(session, run, text, toolCalls = []) {
    this.store.appendEvent(session, 'llm_request', { model: session.model });
    await run.pause();
    await this.say(session, run, text);
    const usage = {
      input: 800 + session.messages.length * 120,
      output: [...text].length * 2,
      cacheRead: 256,
      cacheWrite: 0,
      model: session.model,
    };
    this.store.appendEvent(session, 'assistant_message', {
      text,
      reasoning: '',
      usage,
      tool_calls: toolCalls,
      reqId: newId('req_'),
    });
  }

  async script(session, run, input, m) {
    const topic = shorten(input, 24) || '新对话';
    if (!session.name) this.store.appendEvent(session, 'session_named', { name: topic });
    await run.pause();

    if (m.compact) {
      this.store.appendEvent(session, 'compacting', {
        tokens: 131000, contextWindow: 128000, outboundMessages: 42, trigger: 'overflow', estimated: true,
      });
      await run.pause(3);
      session.compaction = { count: (session.compaction?.count ?? 0) + 1, at: new Date().toISOString() };
      this.store.appendEvent(session, 'compacted', { messagesBefore: 42, messagesAfter: 6, method: 'summarized' });
    }

    this.store.appendEvent(session, 'llm_request', { model: session.model });
    await run.pause();

    if (m.fail) {
      await this.say(session, run, '让我先看一下这个问题');
      this.store.appendEvent(session, 'llm_retry', { attempt: 1, max: 3, reason: 'HTTP 500' });
      await run.pause();
      throw new TurnFailed('模型服务调用失败：HTTP 500 Internal Server Error');
    }
    if (m.balance) throw new TurnFailed('余额不足，需要约 3.5 元');

    const reasoning = `用户想要：${topic}。先理清需求，再决定要用哪些工具。`;
    for (const piece of [reasoning.slice(0, 10), reasoning.slice(10)]) {
      this.store.appendEvent(session, 'reasoning_delta', { text: piece });
      await run.pause();
    }
    for (let i = 0; i < m.many; i++) {
      this.store.appendEvent(session, 'assistant_delta', { text: i === m.many - 1 ? `${i}\n` : `${i} ` });
      if (i % 500 === 499) await run.pause();
    }

    if (m.plain) {
      const opening = `这是对「${topic}」的回答：一切正常。`;
      const extra = extraMarkdown(m);
      const text = opening + extra;
      await this.say(session, run, opening);
      // The added Markdown may be long: it streams in large pieces, as a fast model sends it.
      for (const piece of chunks(extra, 2000)) {
        this.store.appendEvent(session, 'assistant_delta', { text: piece });
        await run.pause();
      }
      this.store.appendEvent(session, 'assistant_message', {
        text, reasoning, usage: { input: 900, output: [...text].length * 2, cacheRead: 0, cacheWrite: 0, model: session.model },
        tool_calls: [], reqId: newId('req_'),
      });
      this.store.appendEvent(session, 'iteration_end', { iteration: 1 });
      return { iterations: 1, produced: [] };
    }

    const intro = `好的，我来处理「${topic}」。先列一个计划，再查看工作区。\n`;
    await this.say(session, run, intro);
    this.store.appendEvent(session, 'assistant_message', {
      text: intro,
      reasoning,
      usage: { input: 1200, output: [...intro].length * 2, cacheRead: 0, cacheWrite: 512, model: session.model },
      tool_calls: [{ id: newId('call_'), name: 'todo_write' }, { id: newId('call_'), name: 'run_shell' }],
      reqId: newId('req_'),
    });

    const todos = [
      { content: '查看工作区文件', status: 'in_progress' },
      { content: '确认用户的偏好', status: 'pending' },
      { content: '总结结果', status: 'pending' },
    ];
    await this.tool(session, run, 'todo_write', { todos }, { result: '待办已更新（3 项）' });

    if (m.plan) {
      const plan = `1. 查看工作区\n2. 整理「${topic}」相关的文件\n3. 给出总结`;
      this.store.appendEvent(session, 'plan_proposed', { plan });
      await this.ask(session, run, { kind: 'plan', question: `按下面的计划执行吗？\n\n${plan}`, options: ['批准', '修改'], allowText: true });
    }

    const root = this.store.projects.get(session.projectId)?.workspaceRoot ?? '';
    if (m.bg) {
      await this.tool(session, run, 'run_shell', { command: 'sleep 30', background: true }, {
        approval: true,
        reason: '执行 shell 命令需要确认',
        run: () => this.startBackground(session, 'sleep 30'),
      });
    } else {
      await this.tool(session, run, 'run_shell', { command: 'ls -la' }, {
        approval: true,
        reason: '执行 shell 命令需要确认',
        run: () => listingPreview(root),
      });
    }

    const produced = [];
    if (m.write) {
      const rel = 'standin-notes.md';
      await this.tool(session, run, 'write_file', { path: rel, content: `# ${topic}\n` }, {
        approval: true,
        reason: '写入文件需要确认',
        run: () => {
          writeTracked(session, root, rel, `# ${topic}\n\n由 stand-in 代理写入。\n`);
          const project = this.store.projects.get(session.projectId);
          if (project) this.ctx.fileEvents.changed(project, [rel]);
          produced.push(rel);
          return `已写入 ${rel}`;
        },
      });
    }
    this.store.appendEvent(session, 'iteration_end', { iteration: 1 });
    await this.takeSteers(session, run);

    let answer = null;
    if (m.dir) {
      answer = await this.ask(session, run, {
        kind: 'directory', question: '结果保存到哪个文件夹？', options: [], allowText: true,
        suggestedPath: path.join(root, 'output'), writable: true,
      });
    } else if (!m.noask) {
      answer = await this.ask(session, run, {
        kind: 'ask', question: '要继续整理结果吗？', options: ['是', '否'], allowText: true,
      });
    }

    await this.tool(session, run, 'todo_write', {
      todos: todos.map((t) => ({ ...t, status: 'completed' })),
    }, { result: '待办已全部完成' });
    await this.takeSteers(session, run);
    const closing = answer === null
      ? `完成了：「${topic}」已处理完毕。`
      : `收到你的回答「${shorten(answer, 40)}」。「${topic}」已处理完毕。`;
    await this.reply(session, run, closing);
    this.store.appendEvent(session, 'iteration_end', { iteration: 2 });
    return { iterations: 2, produced };
  }

  async tool(session, run, name, args, { approval = false, reason = '', result = '', run: body } = {}) {
    const reqId = newId('call_');
    this.store.appendEvent(session, 'tool_proposed', { reqId, name, arguments: args });
    await run.pause();
    if (approval && session.permissionMode !== 'auto' && !session.allowedTools.has(name)) {
      const id = newId('ap_');
      session.approvals.push({ id, status: 'pending', toolName: name, reason, arguments: args, reqId });
      this.store.appendEvent(session, 'permission_required', { reqId, name, arguments: args, reason, approvalId: id });
      this.store.setStatus(session, 'waiting_approval');
      this.store.notify('approval_request', session, { toolName: name, reason, approvalId: id, sessionName: session.name });
      const decision = await run.waitFor(`approval:${id}`);
      this.store.setStatus(session, 'running');
      if (decision === 'deny') {
        this.store.appendEvent(session, 'tool_finished', { reqId, name, status: 'denied', duration: 0, reason: '用户拒绝了此操作' });
        return null;
      }
      if (decision === 'always_tool' || decision === 'always_command') session.allowedTools.add(name);
    }
    run.currentTool = { reqId, name };
    const started = Date.now();
    this.store.appendEvent(session, 'tool_started', { reqId, name });
    await run.pause(2);
    const preview = body ? body() : result;
    run.currentTool = null;
    this.store.appendEvent(session, 'tool_finished', {
      reqId, name, status: 'ok', result_preview: preview, duration: Date.now() - started,
    });
    return preview;
  }

  startBackground(session, command) {
    const project = this.store.projects.get(session.projectId);
    if (!project || !this.ctx.shell) return 'shell unavailable';
    const { id } = this.ctx.shell.start(project, command, 60);
    return `后台任务 ${id} 已启动：${command}`;
  }

  async ask(session, run, question) {
    const id = newId('q_');
    session.questions.push({
      id, status: 'pending', kind: question.kind, question: question.question, options: question.options,
      allowText: question.allowText, suggestedPath: question.suggestedPath ?? '', writable: question.writable ?? false,
    });
    const type = question.kind === 'directory' ? 'directory_requested' : 'ask_user_question';
    this.store.appendEvent(session, type, { questionId: id, kind: question.kind, question: question.question, options: question.options });
    this.store.setStatus(session, 'waiting_question');
    this.store.notify('question_asked', session, { question: question.question, questionId: id, sessionName: session.name });
    const answer = await run.waitFor(`question:${id}`);
    this.store.setStatus(session, 'running');
    return answer;
  }
}

function listingPreview(root) {
  try {
    const names = fs.readdirSync(root, { withFileTypes: true })
      .map((d) => (d.isDirectory() ? `${d.name}/` : d.name))
      .sort();
    return names.length ? names.slice(0, 30).join('\n') : '(空目录)';
  } catch (err) {
    return `ls: ${err.message}`;
  }
}

// A file written by the agent is recorded as a change of the turn, with the content
// it replaced, so the chat's change list can show and restore it.
function writeTracked(session, root, rel, content) {
  const file = path.join(root, rel);
  let before = null;
  try {
    before = fs.readFileSync(file, 'utf8');
  } catch {
    before = null;
  }
  fs.writeFileSync(file, content);
  const turn = [...session.events].reverse().find((e) => e.type === 'turn_start')?.seq ?? session.seq;
  session.changes.push({ turn: String(turn), ts: new Date().toISOString(), files: [rel], before: { [rel]: before }, after: { [rel]: content }, commit: null });
}
