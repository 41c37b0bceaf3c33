import { CodedError } from '../../codedError';
import { normalizeEventsPage, normalizeTurnReply, normalizeTurnsPage } from '../normalize';
import type { ModelList, NodeClient, PendingApproval, PendingQuestion, SessionState } from '../types';
import type { CommandSpec } from './connection';

// The node client's operations as gateway commands: each names its command, where the project and chat
// travel (the command's own fields) and the payload; results get the same shaping as over HTTP.

export type Command = <T = any>(type: string, spec?: CommandSpec) => Promise<T>;

/** Operations that are plain commands (streams, terminal traffic and file links live elsewhere). */
export type CommandOperations = Omit<
  NodeClient,
  'descriptor' | 'fileStreamUrl' | 'writeTerminal' | 'resizeTerminal' | 'streamTerminals' | 'streamEvents' | 'subscribeNotify'
>;

export const ZIP_MAX_BYTES = 2_621_440;
export const LONG_COMMAND_MS = 60_000;
export const EVENTS_COMMAND_MS = 30_000;
export const STATE_COMMAND_MS = 20_000;
export const COMMIT_MESSAGE_COMMAND_MS = 90_000;

const listOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const member = (answer: unknown, name: string): any =>
  answer && typeof answer === 'object' ? (answer as Record<string, unknown>)[name] : undefined;
const given = (v: string | undefined | null): v is string => typeof v === 'string' && v !== '';
const nonZero = (v: number | undefined | null): v is number => typeof v === 'number' && v !== 0;
const pendingOnly = <T extends { status?: unknown }>(items: unknown): T[] =>
  listOf<T>(items).filter((x) => x && x.status === 'pending');
const nothing = async (p: Promise<unknown>): Promise<void> => {
  await p;
};

export function commandOperations(command: Command, forgetTerminal: (terminalId: string) => void): CommandOperations {
  const node = <T = any>(type: string, payload?: unknown, timeoutMs?: number) => command<T>(type, { payload, timeoutMs });
  const project = <T = any>(type: string, projectId: string, payload?: unknown, timeoutMs?: number) =>
    command<T>(type, { projectId, payload, timeoutMs });
  const chat = <T = any>(type: string, projectId: string, sessionId: string, payload?: unknown, timeoutMs?: number) =>
    command<T>(type, { projectId, sessionId, payload, timeoutMs });
  const repo = (r?: string) => r ?? '';

  return {
    // Node, usage and self-update
    getNodeInfo: () => node('get_node_info'),
    getNodeHost: (projectId) => project('get_node_host', projectId),
    getNodeLlm: () => node('get_node_llm'),
    getLlmBalance: () => node('get_llm_balance'),
    refreshBuiltinLlm: () => node('refresh_builtin_llm'),
    usageSummary: (query) => node('get_usage_summary', { ...query }),
    usageRecords: (query) => node('get_usage_records', { ...query }),
    usagePricing: () => node('get_usage_pricing'),
    updateUsagePricing: (pricing) => node('update_usage_pricing', pricing),
    updateNodeLlm: (settings) => node('update_node_llm', settings),
    nodeLlmModels: (request) => node('list_node_llm_models', request),
    selfUpdateStatus: () => node('self_update', { action: 'status' }),
    selfUpdateCheck: () => node('self_update', { action: 'check' }),
    selfUpdateInstall: (projectId, force) =>
      command('self_update', { projectId: given(projectId) ? projectId : undefined, payload: { action: 'install', force } }),
    listSessionStates: async () => listOf(member(await node('get_session_states', {}), 'sessions')),

    // Projects, configuration, models, tools and MCP
    listProjects: async () => listOf(await node('list_projects')),
    createProject: (spec) => node('create_project', spec),
    deleteProject: (projectId) => nothing(project('delete_project', projectId, undefined, LONG_COMMAND_MS)),
    renameProject: (projectId, name) => nothing(project('update_config', projectId, { name })),
    getConfig: (projectId) => project('get_config', projectId),
    updateConfig: (projectId, config) => project('update_config', projectId, config),
    listModels: async (projectId): Promise<ModelList> => {
      const answer = await project('list_models', projectId);
      const endpoint = member(answer, 'endpoint');
      return {
        models: listOf(member(answer, 'models')),
        endpoint: typeof endpoint === 'string' ? endpoint : '',
        nonChat: listOf(member(answer, 'nonChat')),
      };
    },
    listTools: (projectId) => project('list_tools', projectId),
    listMcp: (projectId) => project('list_mcp', projectId),
    updateMcp: (projectId, servers) => project('update_mcp', projectId, { servers }),
    testMcp: (projectId, server) => project('test_mcp', projectId, { server }),
    projectStats: (projectId) => project('project_stats', projectId),

    // Folders of the node's machine
    listDir: (path) => node('list_dirs', { path }),
    searchDir: (path, q, limit) => node('search_dirs', { path, query: q, ...(nonZero(limit) ? { limit } : {}) }),
    makeDir: (path, name) => node('make_dir', { path, name }),

    // Workspace files
    listFiles: (projectId, path) => project('list_files', projectId, { path }),
    readFile: (projectId, path) => project('read_file', projectId, { path }),
    downloadFile: (projectId, path) => project('download_file', projectId, { path }),
    writeFile: (projectId, path, content, options) =>
      project('write_file', projectId, { path, content, ...(options && 'expected' in options ? { expected: options.expected } : {}) }),
    writeFileBase64: (projectId, path, base64) => project('write_file_base64', projectId, { path, base64 }),
    createDir: (projectId, path) => project('create_dir', projectId, { path }),
    createFile: (projectId, path, content = '') => project('create_file', projectId, { path, content }),
    deleteFiles: (projectId, paths) => project('delete_files', projectId, { paths }, LONG_COMMAND_MS),
    searchFiles: (projectId, q) => project('search_files', projectId, { query: q }),
    searchContent: (projectId, q, opts = {}) =>
      project('search_content', projectId, {
        query: q,
        ...(given(opts.path) ? { path: opts.path } : {}),
        ...(opts.regex === true ? { regex: true } : {}),
        ...(opts.caseSensitive === true ? { caseSensitive: true } : {}),
        ...(opts.includeIgnored === true ? { includeIgnored: true } : {}),
      }),
    renamePath: (projectId, path, name) => project('rename_path', projectId, { path, name }),
    moveFiles: (projectId, paths, dest) => project('move_paths', projectId, { paths, dest }),
    copyFiles: (projectId, paths, dest) => project('copy_paths', projectId, { paths, dest }, LONG_COMMAND_MS),
    zipDownload: (projectId, paths) => project('zip_download', projectId, { paths, maxBytes: ZIP_MAX_BYTES }),

    // Shell and terminals
    runCommand: (projectId, cmd, timeoutSeconds) =>
      project('run_command', projectId, { command: cmd, ...(nonZero(timeoutSeconds) ? { timeoutSeconds } : {}) }),
    listShellTasks: async (projectId) => listOf(member(await project('list_shell_tasks', projectId), 'tasks')),
    killShellTask: (projectId, taskId) => project('kill_shell_task', projectId, { taskId }),
    listTerminals: async (projectId) => listOf(member(await project('terminal_list', projectId), 'terminals')),
    createTerminal: async (projectId, label) =>
      member(await project('terminal_create', projectId, label !== undefined ? { label } : undefined), 'terminal'),
    replayTerminal: (projectId, terminalId) => project('terminal_replay', projectId, { terminalId }),
    closeTerminal: async (projectId, terminalId) => {
      const answer = await project('terminal_close', projectId, { terminalId });
      forgetTerminal(terminalId);
      return member(answer, 'terminal');
    },
    removeTerminal: async (projectId, terminalId) => {
      await project('terminal_remove', projectId, { terminalId });
      forgetTerminal(terminalId);
    },
    renameTerminal: async (projectId, terminalId, label) =>
      member(await project('terminal_rename', projectId, { terminalId, label }), 'terminal'),
    terminalHistory: async (projectId, terminalId, opts = {}) =>
      listOf(
        member(
          await project('terminal_history', projectId, { terminalId, ...(nonZero(opts.limit) ? { limit: opts.limit } : {}) }),
          'records',
        ),
      ),
    getTerminalSettings: async (projectId) => member(await project('terminal_settings', projectId), 'settings'),
    updateTerminalSettings: async (projectId, patch) =>
      member(await project('terminal_update_settings', projectId, { ...patch }), 'settings'),

    // Git: path and repo always travel ("" when absent), flags as exact booleans
    gitRepos: (projectId) => project('git_repos', projectId),
    gitStatus: (projectId, path, r) => project('git_status', projectId, { path: path ?? '', repo: repo(r) }),
    gitDiff: (projectId, path, staged, r) =>
      project('git_diff', projectId, { path: path ?? '', staged: staged === true, repo: repo(r) }),
    gitBranches: (projectId, r) => project('git_branches', projectId, { repo: repo(r) }),
    gitRefs: (projectId, r) => project('git_refs', projectId, { repo: repo(r) }),
    gitLog: (projectId, path, max, r) =>
      project('git_log', projectId, { path: path ?? '', ...(nonZero(max) ? { max } : {}), repo: repo(r) }),
    gitShow: (projectId, hash, path, r) => project('git_show', projectId, { hash, path: path ?? '', repo: repo(r) }),
    gitFetch: (projectId, r) => project('git_fetch', projectId, { repo: repo(r) }),
    gitStage: (projectId, paths, r) => project('git_stage', projectId, { paths: paths ?? [], repo: repo(r) }),
    gitUnstage: (projectId, paths, r) => project('git_unstage', projectId, { paths: paths ?? [], repo: repo(r) }),
    gitCommit: (projectId, message, r) => project('git_commit', projectId, { message, repo: repo(r) }),
    gitCommitMessage: (projectId, r, lang) =>
      project('git_commit_message', projectId, { repo: repo(r), ...(given(lang) ? { lang } : {}) }, COMMIT_MESSAGE_COMMAND_MS),
    gitCheckout: (projectId, branch, create, r) =>
      project('git_checkout', projectId, { branch, create: create === true, repo: repo(r) }),
    gitPull: (projectId, r) => project('git_pull', projectId, { repo: repo(r) }),
    gitPush: (projectId, r) => project('git_push', projectId, { repo: repo(r) }),

    // Chats
    listSessions: async (projectId) => listOf(await project('list_sessions', projectId)),
    createSession: async (projectId, model, lang, mode): Promise<SessionState> => {
      const answer = await project('create_session', projectId, {
        ...(given(model) ? { model } : {}),
        ...(given(lang) ? { lang } : {}),
        ...(given(mode) ? { mode } : {}),
      });
      const sessionId = member(answer, 'sessionId');
      if (typeof sessionId !== 'string' || sessionId === '') throw new CodedError('no_session_id', '节点未返回新会话的 sessionId');
      // The acknowledgement carries only the id; the rest is the state of any new chat.
      return {
        sessionId,
        tenantId: projectId,
        model: given(model) ? model : '',
        messages: [],
        compaction: null,
        status: 'idle',
        approvals: [],
        questions: [],
        sessionAllowTools: [],
        sessionAllowCommands: [],
        savedAt: new Date().toISOString(),
      };
    },
    setSessionLang: (projectId, sessionId, lang) => nothing(chat('set_session_lang', projectId, sessionId, { lang })),
    getState: (projectId, sessionId) => chat<SessionState>('get_state', projectId, sessionId, undefined, STATE_COMMAND_MS),
    deleteSession: (projectId, sessionId) =>
      nothing(chat('delete_session', projectId, sessionId, undefined, LONG_COMMAND_MS)),
    renameSession: (projectId, sessionId, name) => nothing(chat('rename_session', projectId, sessionId, { name })),
    setSessionModel: (projectId, sessionId, model) => nothing(chat('set_session_model', projectId, sessionId, { model })),
    setSessionLlm: (projectId, sessionId, llm) => chat('set_session_llm', projectId, sessionId, { ...llm }),
    setSessionMode: (projectId, sessionId, mode) => nothing(chat('set_session_mode', projectId, sessionId, { mode })),
    setSessionDraft: (projectId, sessionId, draft) => nothing(chat('set_session_draft', projectId, sessionId, { draft })),
    submitTurn: (projectId, sessionId, input, attachments) =>
      nothing(chat('submit_turn', projectId, sessionId, attachments && attachments.length ? { input, attachments } : { input })),
    resume: (projectId, sessionId) => nothing(chat('resume', projectId, sessionId)),
    steer: (projectId, sessionId, text, attachments) =>
      nothing(chat('steer', projectId, sessionId, attachments && attachments.length ? { text, attachments } : { text })),
    unsteer: async (projectId, sessionId, index) =>
      listOf(member(await chat('unsteer', projectId, sessionId, { index }), 'pendingSteers')),
    interrupt: (projectId, sessionId) => nothing(chat('interrupt', projectId, sessionId)),
    // The lists come from one state read with the default time-out.
    listApprovals: async (projectId, sessionId) =>
      pendingOnly<PendingApproval>(member(await chat('get_state', projectId, sessionId), 'approvals')),
    answerApproval: (projectId, sessionId, approvalId, decision) =>
      nothing(chat('approval_answer', projectId, sessionId, { approvalId, decision })),
    listQuestions: async (projectId, sessionId) =>
      pendingOnly<PendingQuestion>(member(await chat('get_state', projectId, sessionId), 'questions')),
    answerQuestion: (projectId, sessionId, questionId, answer) =>
      nothing(chat('question_answer', projectId, sessionId, { questionId, answer })),
    getEvents: async (projectId, sessionId, opts = {}) =>
      normalizeEventsPage(
        await chat(
          'get_events',
          projectId,
          sessionId,
          {
            ...(opts.since !== undefined ? { since: opts.since } : {}),
            ...(opts.before !== undefined ? { before: opts.before } : {}),
            ...(opts.maxBytes !== undefined ? { maxBytes: opts.maxBytes } : {}),
            ...(opts.detail === false ? { detail: false } : {}),
          },
          EVENTS_COMMAND_MS,
        ),
      ),
    getSessionTurns: async (projectId, sessionId, opts = {}) =>
      normalizeTurnsPage(
        await chat('get_session_turns', projectId, sessionId, {
          ...(opts.before !== undefined ? { before: opts.before } : {}),
          ...(opts.limit !== undefined ? { limit: opts.limit } : {}),
        }),
      ),
    getSessionTurnReply: async (projectId, sessionId, turnId) =>
      normalizeTurnReply(await chat('get_session_turn_reply', projectId, sessionId, { startSeq: turnId })),
    readSessionAttachment: (projectId, sessionId, path) => chat('read_session_attachment', projectId, sessionId, { path }),
    getSessionChanges: async (projectId, sessionId) => {
      const answer = await chat('get_session_changes', projectId, sessionId);
      const mode = member(answer, 'mode');
      const reason = member(answer, 'reason');
      const shaped = {
        enabled: member(answer, 'enabled') === true,
        mode: typeof mode === 'string' ? mode : 'off',
        reason: typeof reason === 'string' ? reason : '',
        turns: listOf(member(answer, 'turns')),
      };
      return shaped as any;
    },
    getSessionChangeDiff: (projectId, sessionId, changeId) =>
      chat('get_session_change_diff', projectId, sessionId, { turn: changeId }),
    restoreSessionChange: (projectId, sessionId, changeId, paths) =>
      chat('restore_session_change', projectId, sessionId, { turn: changeId, ...(paths && paths.length ? { paths } : {}) }),
  };
}
