// The node client over plain HTTP to the local node. Every id that becomes part of a route is
// percent-encoded, so an id holding "/", "?" or "#" still names the one resource it belongs to.

import { NodeApiError } from './errors';
import { SharedEventStream } from './eventStream';
import { normalizeEventsPage, normalizeTurnReply, normalizeTurnsPage } from './normalize';
import { NotifyStream } from './notifyStream';
import { buildNodeQuery, eventsQuery, seg, usageQuery } from './query';
import { createNodeRequest } from './request';
import { TerminalStream } from './terminalStream';
import type { FileLink, ModelList, NodeClient, NodeClientOptions, PendingApproval, PendingQuestion, SessionState } from './types';

const V1 = '/api/v1';

const listOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const member = (answer: unknown, name: string): any =>
  answer && typeof answer === 'object' ? (answer as Record<string, unknown>)[name] : undefined;
const given = (v: string | undefined | null): v is string => typeof v === 'string' && v !== '';

export function createHttpNodeClient(options: NodeClientOptions): NodeClient {
  const descriptor = options.descriptor;
  const baseUrl = descriptor.endpoint.replace(/\/$/, '');
  const apiKey = options.apiKey ?? '';
  const request = createNodeRequest(baseUrl, apiKey);

  const get = <T = any>(path: string, projectId?: string) => request<T>(path, {}, projectId);
  const send = <T = any>(method: string, path: string, body?: unknown, projectId?: string) =>
    request<T>(path, { method, body }, projectId);
  const nothing = async (p: Promise<unknown>): Promise<void> => {
    await p;
  };
  const session = (sessionId: string) => `${V1}/sessions/${seg(sessionId)}`;
  const terminal = (terminalId: string) => `${V1}/terminals/${seg(terminalId)}`;
  const selfUpdate = (action: string, projectId?: string, extra: Record<string, unknown> = {}) =>
    send('POST', `${V1}/node/self-update`, { action, ...extra }, given(projectId) ? projectId : undefined);
  const repoBody = (repo?: string): Record<string, unknown> => (given(repo) ? { repo } : {});

  const events = new SharedEventStream({
    baseUrl,
    apiKey,
    backfill: (projectId, sessionId, since, detail) =>
      get(`${session(sessionId)}/events${eventsQuery({ since, detail })}`, projectId),
  });
  const terminals = new TerminalStream(baseUrl, apiKey);
  const notifications = new NotifyStream(baseUrl, apiKey);

  const client: NodeClient = {
    descriptor,

    // Node, usage and self-update
    getNodeInfo: () => get(`${V1}/node/info`),
    getNodeHost: (projectId) => get(`${V1}/node/host`, projectId),
    getNodeLlm: () => get(`${V1}/node/llm`),
    getLlmBalance: () => get(`${V1}/node/llm/balance`),
    refreshBuiltinLlm: () => send('POST', `${V1}/node/llm/builtin-refresh`),
    usageSummary: (query) => get(`${V1}/usage/summary${usageQuery(query)}`),
    usageRecords: (query) => get(`${V1}/usage/records${usageQuery(query)}`),
    usagePricing: () => get(`${V1}/usage/pricing`),
    updateUsagePricing: (pricing) => send('PUT', `${V1}/usage/pricing`, pricing),
    updateNodeLlm: (settings) => send('PUT', `${V1}/node/llm`, settings),
    nodeLlmModels: (req) => send('POST', `${V1}/node/llm/models`, req),
    selfUpdateStatus: (projectId) => selfUpdate('status', projectId),
    selfUpdateCheck: (projectId) => selfUpdate('check', projectId),
    selfUpdateInstall: (projectId, force) => selfUpdate('install', projectId, force === true ? { force: true } : {}),
    listSessionStates: async () => listOf(member(await get(`${V1}/node/session-states`), 'sessions')),

    // Projects, configuration, models, tools and MCP
    listProjects: async () => {
      try {
        return listOf(await get(`${V1}/projects`));
      } catch (err) {
        // Nodes without the projects route list their projects in the node info.
        if (err instanceof NodeApiError && (err.status === 403 || err.status === 404)) {
          return listOf(member(await get(`${V1}/node/info`), 'projects'));
        }
        throw err;
      }
    },
    createProject: (spec) => send('POST', `${V1}/projects`, spec),
    deleteProject: (projectId) => nothing(send('DELETE', `${V1}/projects/${seg(projectId)}`)),
    renameProject: (projectId, name) => nothing(send('PUT', `${V1}/config`, { name }, projectId)),
    getConfig: (projectId) => get(`${V1}/config`, projectId),
    updateConfig: (projectId, config) => send('PUT', `${V1}/config`, config, projectId),
    listModels: async (projectId): Promise<ModelList> => {
      const answer = await get(`${V1}/models`, projectId);
      const endpoint = member(answer, 'endpoint');
      return {
        models: listOf(member(answer, 'models')),
        endpoint: typeof endpoint === 'string' ? endpoint : '',
        nonChat: listOf(member(answer, 'nonChat')),
      };
    },
    listTools: (projectId) => get(`${V1}/tools`, projectId),
    listMcp: (projectId) => get(`${V1}/mcp`, projectId),
    updateMcp: (projectId, servers) => send('PUT', `${V1}/mcp`, { servers }, projectId),
    testMcp: (projectId, server) => send('POST', `${V1}/mcp/test`, { server }, projectId),
    projectStats: (projectId) => get(`${V1}/project/stats`, projectId),

    // Folders of the node's machine
    listDir: (path) => get(`${V1}/fs/list${buildNodeQuery([['path', path, 'nonEmpty']])}`),
    searchDir: (path, q, limit) =>
      get(
        `${V1}/fs/search${buildNodeQuery([
          ['path', path, 'nonEmpty'],
          ['q', q, 'always'],
          ['limit', limit, 'nonEmpty'],
        ])}`,
      ),
    makeDir: (path, name) => send('POST', `${V1}/fs/mkdir`, { path, name }),

    // Workspace files
    listFiles: (projectId, path) => get(`${V1}/files${buildNodeQuery([['path', path, 'nonEmpty']])}`, projectId),
    readFile: (projectId, path) => get(`${V1}/files/content${buildNodeQuery([['path', path, 'always']])}`, projectId),
    downloadFile: (projectId, path) =>
      get(`${V1}/files/download${buildNodeQuery([['path', path, 'always']])}`, projectId),
    fileStreamUrl: async (projectId, path): Promise<FileLink | null> => {
      const answer = await send('POST', `${V1}/files/ticket`, { path }, projectId);
      const url = member(answer, 'url');
      if (typeof url !== 'string' || url === '') return null;
      const mime = member(answer, 'mime');
      return {
        url: baseUrl + url,
        mime: typeof mime === 'string' && mime !== '' ? mime : 'application/octet-stream',
        size: member(answer, 'size'),
        expires: member(answer, 'expires'),
        etag: member(answer, 'etag'),
        via: 'local',
      };
    },
    writeFile: (projectId, path, content, options) =>
      send('PUT', `${V1}/files/content`, { path, content, ...(options && 'expected' in options ? { expected: options.expected } : {}) }, projectId),
    writeFileBase64: (projectId, path, base64) => send('POST', `${V1}/files/binary`, { path, base64 }, projectId),
    createDir: (projectId, path) => send('POST', `${V1}/files/dir`, { path }, projectId),
    createFile: (projectId, path, content = '') => send('POST', `${V1}/files/create`, { path, content }, projectId),
    deleteFiles: (projectId, paths) => send('POST', `${V1}/files/delete`, { paths }, projectId),
    searchFiles: (projectId, q) => get(`${V1}/files/search${buildNodeQuery([['q', q, 'always']])}`, projectId),
    searchContent: (projectId, q, opts = {}) =>
      get(
        `${V1}/files/grep${buildNodeQuery([
          ['q', q, 'always'],
          ['path', opts.path, 'nonEmpty'],
          ['regex', opts.regex, 'flag'],
          ['case', opts.caseSensitive, 'flag'],
          ['ignored', opts.includeIgnored, 'flag'],
        ])}`,
        projectId,
      ),
    renamePath: (projectId, path, name) => send('POST', `${V1}/files/rename`, { path, name }, projectId),
    moveFiles: (projectId, paths, dest) => send('POST', `${V1}/files/move`, { paths, dest }, projectId),
    copyFiles: (projectId, paths, dest) => send('POST', `${V1}/files/copy`, { paths, dest }, projectId),
    zipDownload: (projectId, paths) => send('POST', `${V1}/files/zip`, { paths }, projectId),

    // Shell and terminals
    runCommand: (projectId, command, timeoutSeconds) =>
      send('POST', `${V1}/shell`, { command, timeoutSeconds }, projectId),
    listShellTasks: async (projectId) => listOf(member(await get(`${V1}/shell/tasks`, projectId), 'tasks')),
    killShellTask: (projectId, taskId) => send('POST', `${V1}/shell/tasks/${seg(taskId)}/kill`, undefined, projectId),
    listTerminals: async (projectId) => listOf(member(await get(`${V1}/terminals`, projectId), 'terminals')),
    createTerminal: async (projectId, label) =>
      member(await send('POST', `${V1}/terminals`, { label }, projectId), 'terminal'),
    replayTerminal: (projectId, terminalId) => get(`${terminal(terminalId)}/replay`, projectId),
    closeTerminal: async (projectId, terminalId) =>
      member(await send('POST', `${terminal(terminalId)}/close`, undefined, projectId), 'terminal'),
    removeTerminal: (projectId, terminalId) => nothing(send('DELETE', terminal(terminalId), undefined, projectId)),
    renameTerminal: async (projectId, terminalId, label) =>
      member(await send('PATCH', terminal(terminalId), { label }, projectId), 'terminal'),
    terminalHistory: async (projectId, terminalId, opts = {}) =>
      listOf(
        member(
          await get(`${terminal(terminalId)}/history${buildNodeQuery([['limit', opts.limit, 'nonEmpty']])}`, projectId),
          'records',
        ),
      ),
    getTerminalSettings: async (projectId) => member(await get(`${V1}/terminals/settings`, projectId), 'settings'),
    updateTerminalSettings: async (projectId, patch) =>
      member(await send('PATCH', `${V1}/terminals/settings`, patch, projectId), 'settings'),
    writeTerminal: (projectId, terminalId, data) =>
      nothing(send('POST', `${terminal(terminalId)}/input`, { data }, projectId)),
    resizeTerminal: (projectId, terminalId, cols, rows) =>
      nothing(send('POST', `${terminal(terminalId)}/resize`, { cols, rows }, projectId)),
    streamTerminals: (_projectId, onOutput, onClosed) => terminals.subscribe(onOutput, onClosed),

    // Git
    gitRepos: (projectId) => get(`${V1}/git/repos`, projectId),
    gitStatus: (projectId, path, repo) =>
      get(`${V1}/git/status${buildNodeQuery([['path', path, 'nonEmpty'], ['repo', repo, 'nonEmpty']])}`, projectId),
    gitDiff: (projectId, path, staged, repo) =>
      get(
        `${V1}/git/diff${buildNodeQuery([
          ['path', path, 'nonEmpty'],
          ['staged', staged, 'flag'],
          ['repo', repo, 'nonEmpty'],
        ])}`,
        projectId,
      ),
    gitBranches: (projectId, repo) => get(`${V1}/git/branches${buildNodeQuery([['repo', repo, 'nonEmpty']])}`, projectId),
    gitRefs: (projectId, repo) => get(`${V1}/git/refs${buildNodeQuery([['repo', repo, 'nonEmpty']])}`, projectId),
    gitLog: (projectId, path, max, repo) =>
      get(
        `${V1}/git/log${buildNodeQuery([
          ['path', path, 'nonEmpty'],
          ['max', max, 'nonEmpty'],
          ['repo', repo, 'nonEmpty'],
        ])}`,
        projectId,
      ),
    gitShow: (projectId, hash, path, repo) =>
      get(
        `${V1}/git/show${buildNodeQuery([
          ['hash', hash, 'always'],
          ['path', path, 'nonEmpty'],
          ['repo', repo, 'nonEmpty'],
        ])}`,
        projectId,
      ),
    gitFetch: (projectId, repo) => send('POST', `${V1}/git/fetch`, repoBody(repo), projectId),
    gitStage: (projectId, paths, repo) =>
      send('POST', `${V1}/git/stage`, { paths: paths ?? [], ...repoBody(repo) }, projectId),
    gitUnstage: (projectId, paths, repo) =>
      send('POST', `${V1}/git/unstage`, { paths: paths ?? [], ...repoBody(repo) }, projectId),
    gitCommit: (projectId, message, repo) => send('POST', `${V1}/git/commit`, { message, ...repoBody(repo) }, projectId),
    gitCommitMessage: (projectId, repo, lang) =>
      send('POST', `${V1}/git/commit-message`, { ...repoBody(repo), ...(given(lang) ? { lang } : {}) }, projectId),
    gitCheckout: (projectId, branch, create, repo) =>
      send('POST', `${V1}/git/checkout`, { branch, create: create === true, ...repoBody(repo) }, projectId),
    gitPull: (projectId, repo) => send('POST', `${V1}/git/pull`, repoBody(repo), projectId),
    gitPush: (projectId, repo) => send('POST', `${V1}/git/push`, repoBody(repo), projectId),

    // Chats
    listSessions: async (projectId) => listOf(await get(`${V1}/sessions`, projectId)),
    createSession: (projectId, model, lang, mode) =>
      send<SessionState>(
        'POST',
        `${V1}/sessions`,
        { ...(given(model) ? { model } : {}), ...(given(lang) ? { lang } : {}), ...(given(mode) ? { mode } : {}) },
        projectId,
      ),
    setSessionLang: (projectId, sessionId, lang) =>
      nothing(send('PATCH', `${session(sessionId)}/lang`, { lang }, projectId)),
    getState: (projectId, sessionId) => get<SessionState>(`${session(sessionId)}/state`, projectId),
    deleteSession: (projectId, sessionId) => nothing(send('DELETE', session(sessionId), undefined, projectId)),
    renameSession: (projectId, sessionId, name) => nothing(send('PATCH', session(sessionId), { name }, projectId)),
    setSessionModel: (projectId, sessionId, model) =>
      nothing(send('PATCH', `${session(sessionId)}/model`, { model }, projectId)),
    setSessionLlm: (projectId, sessionId, llm) => send('PATCH', `${session(sessionId)}/llm`, llm, projectId),
    setSessionMode: (projectId, sessionId, mode) =>
      nothing(send('PATCH', `${session(sessionId)}/mode`, { mode }, projectId)),
    setSessionDraft: (projectId, sessionId, draft) =>
      nothing(send('PATCH', `${session(sessionId)}/draft`, { draft }, projectId)),
    submitTurn: (projectId, sessionId, input, attachments) =>
      nothing(
        send(
          'POST',
          `${session(sessionId)}/turns`,
          attachments && attachments.length ? { input, attachments } : { input },
          projectId,
        ),
      ),
    resume: (projectId, sessionId) => nothing(send('POST', `${session(sessionId)}/resume`, undefined, projectId)),
    steer: (projectId, sessionId, text, attachments) =>
      nothing(
        send(
          'POST',
          `${session(sessionId)}/steer`,
          attachments && attachments.length ? { text, attachments } : { text },
          projectId,
        ),
      ),
    unsteer: async (projectId, sessionId, index) =>
      listOf(member(await send('POST', `${session(sessionId)}/steer/remove`, { index }, projectId), 'pendingSteers')),
    interrupt: (projectId, sessionId) => nothing(send('POST', `${session(sessionId)}/interrupt`, undefined, projectId)),
    listApprovals: async (projectId, sessionId) =>
      listOf<PendingApproval>(await get(`${session(sessionId)}/approvals`, projectId)),
    answerApproval: (projectId, sessionId, approvalId, decision) =>
      nothing(send('POST', `${session(sessionId)}/approvals/${seg(approvalId)}`, { decision }, projectId)),
    listQuestions: async (projectId, sessionId) =>
      listOf<PendingQuestion>(await get(`${session(sessionId)}/questions`, projectId)),
    answerQuestion: (projectId, sessionId, questionId, answer) =>
      nothing(send('POST', `${session(sessionId)}/questions/${seg(questionId)}`, { answer }, projectId)),
    getEvents: async (projectId, sessionId, opts = {}) =>
      normalizeEventsPage(await get(`${session(sessionId)}/events${eventsQuery(opts)}`, projectId)),
    getSessionTurns: async (projectId, sessionId, opts = {}) =>
      normalizeTurnsPage(
        await get(
          `${session(sessionId)}/turns${buildNodeQuery([
            ['before', opts.before, 'given'],
            ['limit', opts.limit, 'given'],
          ])}`,
          projectId,
        ),
      ),
    getSessionTurnReply: async (projectId, sessionId, turnId) =>
      normalizeTurnReply(await get(`${session(sessionId)}/turns/${seg(turnId)}/reply`, projectId)),
    readSessionAttachment: (projectId, sessionId, path) =>
      get(`${session(sessionId)}/attachments${buildNodeQuery([['path', path, 'always']])}`, projectId),
    getSessionChanges: (projectId, sessionId) => get(`${session(sessionId)}/changes`, projectId),
    getSessionChangeDiff: (projectId, sessionId, changeId) =>
      get(`${session(sessionId)}/changes/${seg(changeId)}`, projectId),
    restoreSessionChange: (projectId, sessionId, changeId, paths) =>
      send(
        'POST',
        `${session(sessionId)}/changes/${seg(changeId)}/restore`,
        paths && paths.length ? { paths } : {},
        projectId,
      ),
    streamEvents: (projectId, sessionId, onEvent, onClosed, opts) =>
      events.subscribe(projectId, sessionId, onEvent, onClosed, opts),
    subscribeNotify: (onNotify, onOpen) => notifications.subscribe(onNotify, onOpen),
  };
  return client;
}
