// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startStandinNode, type StandinNode } from '../../../../testing/standin-node/index.js';
import { createNodeClient } from './createNodeClient';
import { normalizeEventsPage, normalizeTurnReply, normalizeTurnsPage } from './normalize';
import type { NodeClient } from './types';

let node: StandinNode;
let client: NodeClient;

beforeAll(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '2' } });
  // The install call below is only checked for its route: an accepted engine update would "restart" the
  // stand-in and refuse every later request while it is down.
  await node.request('POST', '/__standin/engine', { body: { enabled: false } });
  client = createNodeClient({
    descriptor: { id: 'local', label: 'VYAgent Local', mode: 'http', endpoint: node.url + '/', managed: true, admin: false },
    apiKey: node.tenantKey!,
  });
});

afterAll(async () => {
  await node?.stop();
});

interface Recorded {
  method: string;
  path: string;
  search: string;
  projectId: string | null;
  contentType: string | null;
  body?: unknown;
}

/** The requests the node received while `call` ran; the call's own failure does not matter here. */
async function recorded(call: () => Promise<unknown>): Promise<Recorded[]> {
  await node.request('DELETE', '/__standin/requests');
  await call().catch(() => {});
  return (await node.request('GET', '/__standin/requests')).body.data as Recorded[];
}

const P = 'desktop';
// Ids with characters that would change the route if they went in unencoded.
const S = 's/2';
const T = 't/1';

type Row = [string, (c: NodeClient) => Promise<unknown>, string, string, string, unknown?];
const NO_BODY = Symbol('no body');

// [operation, call, method, path as the node saw it, query, body (omitted: none)]
const ROWS: Row[] = [
  ['getNodeInfo', (c) => c.getNodeInfo(), 'GET', '/api/v1/node/info', ''],
  ['getNodeHost', (c) => c.getNodeHost(P), 'GET', '/api/v1/node/host', ''],
  ['getNodeLlm', (c) => c.getNodeLlm(), 'GET', '/api/v1/node/llm', ''],
  ['getLlmBalance', (c) => c.getLlmBalance(), 'GET', '/api/v1/node/llm/balance', ''],
  ['refreshBuiltinLlm', (c) => c.refreshBuiltinLlm(), 'POST', '/api/v1/node/llm/builtin-refresh', ''],
  ['usageSummary', (c) => c.usageSummary({ from: '2025-01-01', to: '', groupBy: null }), 'GET', '/api/v1/usage/summary', '?from=2025-01-01'],
  ['usageRecords', (c) => c.usageRecords({ limit: 5, offset: 0 }), 'GET', '/api/v1/usage/records', '?limit=5&offset=0'],
  ['usagePricing', (c) => c.usagePricing(), 'GET', '/api/v1/usage/pricing', ''],
  ['updateUsagePricing', (c) => c.updateUsagePricing({ rate: 7 }), 'PUT', '/api/v1/usage/pricing', '', { rate: 7 }],
  ['updateNodeLlm', (c) => c.updateNodeLlm({ providers: [] }), 'PUT', '/api/v1/node/llm', '', { providers: [] }],
  ['nodeLlmModels', (c) => c.nodeLlmModels({ providerId: 'x' }), 'POST', '/api/v1/node/llm/models', '', { providerId: 'x' }],
  ['selfUpdateStatus', (c) => c.selfUpdateStatus(), 'POST', '/api/v1/node/self-update', '', { action: 'status' }],
  ['selfUpdateCheck', (c) => c.selfUpdateCheck(P), 'POST', '/api/v1/node/self-update', '', { action: 'check' }],
  ['selfUpdateInstall force', (c) => c.selfUpdateInstall(P, true), 'POST', '/api/v1/node/self-update', '', { action: 'install', force: true }],
  ['selfUpdateInstall', (c) => c.selfUpdateInstall(undefined, false), 'POST', '/api/v1/node/self-update', '', { action: 'install' }],
  ['listSessionStates', (c) => c.listSessionStates(), 'GET', '/api/v1/node/session-states', ''],
  ['listProjects', (c) => c.listProjects(), 'GET', '/api/v1/projects', ''],
  ['createProject', (c) => c.createProject({ name: 'n' }), 'POST', '/api/v1/projects', '', { name: 'n' }],
  ['deleteProject', (c) => c.deleteProject('p 1/x'), 'DELETE', '/api/v1/projects/p%201%2Fx', ''],
  ['renameProject', (c) => c.renameProject(P, 'x'), 'PUT', '/api/v1/config', '', { name: 'x' }],
  ['getConfig', (c) => c.getConfig(P), 'GET', '/api/v1/config', ''],
  ['updateConfig', (c) => c.updateConfig(P, { model: 'm' }), 'PUT', '/api/v1/config', '', { model: 'm' }],
  ['listModels', (c) => c.listModels(P), 'GET', '/api/v1/models', ''],
  ['listTools', (c) => c.listTools(P), 'GET', '/api/v1/tools', ''],
  ['listMcp', (c) => c.listMcp(P), 'GET', '/api/v1/mcp', ''],
  ['updateMcp', (c) => c.updateMcp(P, []), 'PUT', '/api/v1/mcp', '', { servers: [] }],
  ['testMcp', (c) => c.testMcp(P, { name: 'a' }), 'POST', '/api/v1/mcp/test', '', { server: { name: 'a' } }],
  ['projectStats', (c) => c.projectStats(P), 'GET', '/api/v1/project/stats', ''],
  ['listDir', (c) => c.listDir(), 'GET', '/api/v1/fs/list', ''],
  ['listDir path', (c) => c.listDir('/tmp'), 'GET', '/api/v1/fs/list', '?path=%2Ftmp'],
  ['searchDir', (c) => c.searchDir('/tmp', 'a b'), 'GET', '/api/v1/fs/search', '?path=%2Ftmp&q=a%20b'],
  ['searchDir empty', (c) => c.searchDir('', '', 5), 'GET', '/api/v1/fs/search', '?q=&limit=5'],
  ['makeDir', (c) => c.makeDir('/tmp', 'x'), 'POST', '/api/v1/fs/mkdir', '', { path: '/tmp', name: 'x' }],
  ['listFiles', (c) => c.listFiles(P), 'GET', '/api/v1/files', ''],
  ['listFiles path', (c) => c.listFiles(P, 'src'), 'GET', '/api/v1/files', '?path=src'],
  ['readFile', (c) => c.readFile(P, 'a b.txt'), 'GET', '/api/v1/files/content', '?path=a%20b.txt'],
  ['downloadFile', (c) => c.downloadFile(P, 'x&y'), 'GET', '/api/v1/files/download', '?path=x%26y'],
  ['fileStreamUrl', (c) => c.fileStreamUrl(P, 'x'), 'POST', '/api/v1/files/ticket', '', { path: 'x' }],
  ['writeFile', (c) => c.writeFile(P, 'a', 'c'), 'PUT', '/api/v1/files/content', '', { path: 'a', content: 'c' }],
  ['writeFileBase64', (c) => c.writeFileBase64(P, 'a', 'YQ=='), 'POST', '/api/v1/files/binary', '', { path: 'a', base64: 'YQ==' }],
  ['createDir', (c) => c.createDir(P, 'd'), 'POST', '/api/v1/files/dir', '', { path: 'd' }],
  ['createFile', (c) => c.createFile(P, 'n.txt'), 'POST', '/api/v1/files/create', '', { path: 'n.txt', content: '' }],
  ['deleteFiles', (c) => c.deleteFiles(P, ['a']), 'POST', '/api/v1/files/delete', '', { paths: ['a'] }],
  ['searchFiles', (c) => c.searchFiles(P, 'q'), 'GET', '/api/v1/files/search', '?q=q'],
  ['searchContent regex', (c) => c.searchContent(P, 'x', { regex: true }), 'GET', '/api/v1/files/grep', '?q=x&regex=1'],
  [
    'searchContent all',
    (c) => c.searchContent(P, 'x', { path: 'src', regex: false, caseSensitive: true, includeIgnored: true }),
    'GET',
    '/api/v1/files/grep',
    '?q=x&path=src&case=1&ignored=1',
  ],
  ['renamePath', (c) => c.renamePath(P, 'a', 'b'), 'POST', '/api/v1/files/rename', '', { path: 'a', name: 'b' }],
  ['moveFiles', (c) => c.moveFiles(P, ['a'], 'd'), 'POST', '/api/v1/files/move', '', { paths: ['a'], dest: 'd' }],
  ['copyFiles', (c) => c.copyFiles(P, ['a'], 'd'), 'POST', '/api/v1/files/copy', '', { paths: ['a'], dest: 'd' }],
  ['zipDownload', (c) => c.zipDownload(P, ['a']), 'POST', '/api/v1/files/zip', '', { paths: ['a'] }],
  ['runCommand', (c) => c.runCommand(P, 'echo hi', 5), 'POST', '/api/v1/shell', '', { command: 'echo hi', timeoutSeconds: 5 }],
  ['listShellTasks', (c) => c.listShellTasks(P), 'GET', '/api/v1/shell/tasks', ''],
  ['killShellTask', (c) => c.killShellTask(P, T), 'POST', '/api/v1/shell/tasks/t%2F1/kill', ''],
  ['listTerminals', (c) => c.listTerminals(P), 'GET', '/api/v1/terminals', ''],
  ['createTerminal', (c) => c.createTerminal(P, 'L'), 'POST', '/api/v1/terminals', '', { label: 'L' }],
  ['replayTerminal', (c) => c.replayTerminal(P, T), 'GET', '/api/v1/terminals/t%2F1/replay', ''],
  ['closeTerminal', (c) => c.closeTerminal(P, T), 'POST', '/api/v1/terminals/t%2F1/close', ''],
  ['removeTerminal', (c) => c.removeTerminal(P, T), 'DELETE', '/api/v1/terminals/t%2F1', ''],
  ['renameTerminal', (c) => c.renameTerminal(P, T, 'L'), 'PATCH', '/api/v1/terminals/t%2F1', '', { label: 'L' }],
  ['terminalHistory', (c) => c.terminalHistory(P, T, { limit: 50 }), 'GET', '/api/v1/terminals/t%2F1/history', '?limit=50'],
  ['getTerminalSettings', (c) => c.getTerminalSettings(P), 'GET', '/api/v1/terminals/settings', ''],
  [
    'updateTerminalSettings',
    (c) => c.updateTerminalSettings(P, { retentionDays: 3 }),
    'PATCH',
    '/api/v1/terminals/settings',
    '',
    { retentionDays: 3 },
  ],
  ['writeTerminal', (c) => c.writeTerminal(P, T, 'ls\r'), 'POST', '/api/v1/terminals/t%2F1/input', '', { data: 'ls\r' }],
  ['resizeTerminal', (c) => c.resizeTerminal(P, T, 80, 24), 'POST', '/api/v1/terminals/t%2F1/resize', '', { cols: 80, rows: 24 }],
  ['gitRepos', (c) => c.gitRepos(P), 'GET', '/api/v1/git/repos', ''],
  ['gitStatus', (c) => c.gitStatus(P), 'GET', '/api/v1/git/status', ''],
  ['gitStatus all', (c) => c.gitStatus(P, 'a', 'r'), 'GET', '/api/v1/git/status', '?path=a&repo=r'],
  ['gitDiff', (c) => c.gitDiff(P), 'GET', '/api/v1/git/diff', ''],
  ['gitDiff all', (c) => c.gitDiff(P, 'a', true, 'r'), 'GET', '/api/v1/git/diff', '?path=a&staged=1&repo=r'],
  ['gitBranches', (c) => c.gitBranches(P, 'r'), 'GET', '/api/v1/git/branches', '?repo=r'],
  ['gitRefs', (c) => c.gitRefs(P), 'GET', '/api/v1/git/refs', ''],
  ['gitLog', (c) => c.gitLog(P, 'a', 20), 'GET', '/api/v1/git/log', '?path=a&max=20'],
  ['gitShow', (c) => c.gitShow(P, 'abc'), 'GET', '/api/v1/git/show', '?hash=abc'],
  ['gitFetch', (c) => c.gitFetch(P), 'POST', '/api/v1/git/fetch', '', {}],
  ['gitFetch repo', (c) => c.gitFetch(P, 'r'), 'POST', '/api/v1/git/fetch', '', { repo: 'r' }],
  ['gitStage', (c) => c.gitStage(P), 'POST', '/api/v1/git/stage', '', { paths: [] }],
  ['gitStage all', (c) => c.gitStage(P, ['a'], 'r'), 'POST', '/api/v1/git/stage', '', { paths: ['a'], repo: 'r' }],
  ['gitUnstage', (c) => c.gitUnstage(P, ['a']), 'POST', '/api/v1/git/unstage', '', { paths: ['a'] }],
  ['gitCommit', (c) => c.gitCommit(P, 'msg'), 'POST', '/api/v1/git/commit', '', { message: 'msg' }],
  ['gitCommitMessage', (c) => c.gitCommitMessage(P, undefined, 'en'), 'POST', '/api/v1/git/commit-message', '', { lang: 'en' }],
  ['gitCheckout', (c) => c.gitCheckout(P, 'b'), 'POST', '/api/v1/git/checkout', '', { branch: 'b', create: false }],
  ['gitPull', (c) => c.gitPull(P, 'r'), 'POST', '/api/v1/git/pull', '', { repo: 'r' }],
  ['gitPush', (c) => c.gitPush(P), 'POST', '/api/v1/git/push', '', {}],
  ['listSessions', (c) => c.listSessions(P), 'GET', '/api/v1/sessions', ''],
  ['createSession', (c) => c.createSession(P), 'POST', '/api/v1/sessions', '', {}],
  ['createSession some', (c) => c.createSession(P, 'm', '', 'plan'), 'POST', '/api/v1/sessions', '', { model: 'm', mode: 'plan' }],
  ['setSessionLang', (c) => c.setSessionLang(P, S, 'en'), 'PATCH', '/api/v1/sessions/s%2F2/lang', '', { lang: 'en' }],
  ['getState', (c) => c.getState(P, S), 'GET', '/api/v1/sessions/s%2F2/state', ''],
  ['deleteSession', (c) => c.deleteSession(P, S), 'DELETE', '/api/v1/sessions/s%2F2', ''],
  ['renameSession', (c) => c.renameSession(P, S, 'n'), 'PATCH', '/api/v1/sessions/s%2F2', '', { name: 'n' }],
  ['setSessionModel', (c) => c.setSessionModel(P, S, 'm'), 'PATCH', '/api/v1/sessions/s%2F2/model', '', { model: 'm' }],
  [
    'setSessionLlm',
    (c) => c.setSessionLlm(P, S, { providerId: 'p', model: 'm' }),
    'PATCH',
    '/api/v1/sessions/s%2F2/llm',
    '',
    { providerId: 'p', model: 'm' },
  ],
  ['setSessionMode', (c) => c.setSessionMode(P, S, 'plan'), 'PATCH', '/api/v1/sessions/s%2F2/mode', '', { mode: 'plan' }],
  ['setSessionDraft', (c) => c.setSessionDraft(P, S, 'd'), 'PATCH', '/api/v1/sessions/s%2F2/draft', '', { draft: 'd' }],
  ['submitTurn', (c) => c.submitTurn(P, S, 'hi', []), 'POST', '/api/v1/sessions/s%2F2/turns', '', { input: 'hi' }],
  [
    'submitTurn attachments',
    (c) => c.submitTurn(P, S, 'hi', [{ name: 'a' }]),
    'POST',
    '/api/v1/sessions/s%2F2/turns',
    '',
    { input: 'hi', attachments: [{ name: 'a' }] },
  ],
  ['resume', (c) => c.resume(P, S), 'POST', '/api/v1/sessions/s%2F2/resume', ''],
  ['steer', (c) => c.steer(P, S, 't'), 'POST', '/api/v1/sessions/s%2F2/steer', '', { text: 't' }],
  ['unsteer', (c) => c.unsteer(P, S, 0), 'POST', '/api/v1/sessions/s%2F2/steer/remove', '', { index: 0 }],
  ['interrupt', (c) => c.interrupt(P, S), 'POST', '/api/v1/sessions/s%2F2/interrupt', ''],
  ['listApprovals', (c) => c.listApprovals(P, S), 'GET', '/api/v1/sessions/s%2F2/approvals', ''],
  [
    'answerApproval',
    (c) => c.answerApproval(P, S, 'a/1', 'once'),
    'POST',
    '/api/v1/sessions/s%2F2/approvals/a%2F1',
    '',
    { decision: 'once' },
  ],
  ['listQuestions', (c) => c.listQuestions(P, S), 'GET', '/api/v1/sessions/s%2F2/questions', ''],
  ['answerQuestion', (c) => c.answerQuestion(P, S, 'q?1', 'yes'), 'POST', '/api/v1/sessions/s%2F2/questions/q%3F1', '', { answer: 'yes' }],
  ['getEvents', (c) => c.getEvents(P, S, { since: 0, detail: true }), 'GET', '/api/v1/sessions/s%2F2/events', '?since=0'],
  [
    'getEvents paged',
    (c) => c.getEvents(P, S, { detail: false, maxBytes: 10, before: 5 }),
    'GET',
    '/api/v1/sessions/s%2F2/events',
    '?before=5&maxBytes=10&detail=0',
  ],
  ['getSessionTurns', (c) => c.getSessionTurns(P, S, { before: 0, limit: 20 }), 'GET', '/api/v1/sessions/s%2F2/turns', '?before=0&limit=20'],
  ['getSessionTurnReply', (c) => c.getSessionTurnReply(P, S, 12), 'GET', '/api/v1/sessions/s%2F2/turns/12/reply', ''],
  ['readSessionAttachment', (c) => c.readSessionAttachment(P, S, 'a b.png'), 'GET', '/api/v1/sessions/s%2F2/attachments', '?path=a%20b.png'],
  ['getSessionChanges', (c) => c.getSessionChanges(P, S), 'GET', '/api/v1/sessions/s%2F2/changes', ''],
  ['getSessionChangeDiff', (c) => c.getSessionChangeDiff(P, S, '3'), 'GET', '/api/v1/sessions/s%2F2/changes/3', ''],
  ['restoreSessionChange', (c) => c.restoreSessionChange(P, S, 3), 'POST', '/api/v1/sessions/s%2F2/changes/3/restore', '', {}],
  [
    'restoreSessionChange paths',
    (c) => c.restoreSessionChange(P, S, 3, ['a']),
    'POST',
    '/api/v1/sessions/s%2F2/changes/3/restore',
    '',
    { paths: ['a'] },
  ],
];

// Operations that carry no project: everything else sends the project header.
const WITHOUT_PROJECT = new Set([
  'getNodeInfo', 'getNodeLlm', 'getLlmBalance', 'refreshBuiltinLlm', 'usageSummary', 'usageRecords', 'usagePricing',
  'updateUsagePricing', 'updateNodeLlm', 'nodeLlmModels', 'selfUpdateStatus', 'selfUpdateInstall', 'listSessionStates',
  'listProjects', 'createProject', 'deleteProject', 'listDir', 'listDir path', 'searchDir', 'searchDir empty', 'makeDir',
]);

describe('HTTP routes of every operation', () => {
  it('covers the 103 operations of the interface (the three streams have their own tests)', () => {
    const covered = new Set(ROWS.map(([name]) => name.split(' ')[0]));
    const streams = ['streamTerminals', 'streamEvents', 'subscribeNotify'];
    const operations = Object.keys(client).filter((k) => k !== 'descriptor');
    expect(operations).toHaveLength(103);
    expect(operations.filter((op) => !covered.has(op) && !streams.includes(op))).toEqual([]);
  });

  it.each(ROWS)('%s', async (name, call, method, path, search, body = NO_BODY) => {
    const log = await recorded(() => call(client));
    expect(log).toHaveLength(1);
    const [req] = log;
    expect({ method: req!.method, path: req!.path, search: req!.search }).toEqual({ method, path, search });
    expect(req!.projectId).toBe(WITHOUT_PROJECT.has(name) ? null : P);
    if (body === NO_BODY) {
      expect(req!.contentType).toBeNull();
    } else {
      expect(req!.contentType).toBe('application/json');
      expect(req!.body).toEqual(body);
    }
  });
});

describe('answers the client shapes', () => {
  it('falls back to the node info\'s projects when the projects route answers 403 or 404, and only then', async () => {
    const listed = await client.listProjects();
    expect(listed.map((p: { id: string }) => p.id)).toContain('desktop');
    for (const status of [403, 404]) {
      const info = await client.getNodeInfo();
      await node.request('POST', '/__standin/faults', { body: { method: 'GET', path: '/api/v1/projects', status, times: 1 } });
      expect(await client.listProjects()).toEqual(info.projects);
    }
    await node.request('POST', '/__standin/faults', { body: { method: 'GET', path: '/api/v1/projects', status: 500, times: 1 } });
    await expect(client.listProjects()).rejects.toMatchObject({ status: 500 });
    await node.request('POST', '/__standin/faults', { body: { method: 'GET', path: '/api/v1/projects', status: 404, times: 1 } });
    await node.request('POST', '/__standin/faults', { body: { method: 'GET', path: '/api/v1/node/info', status: 502, times: 1 } });
    await expect(client.listProjects()).rejects.toMatchObject({ status: 502 });
    await node.request('DELETE', '/__standin/faults');
  });

  it('gives a file link on the node\'s address that serves the file', async () => {
    await client.writeFile(P, 'notes/hello.txt', 'hello');
    const link = await client.fileStreamUrl(P, 'notes/hello.txt');
    expect(link).toMatchObject({ via: 'local', size: 5 });
    expect(link!.url.startsWith(node.url + '/')).toBe(true);
    const res = await fetch(link!.url);
    expect(await res.text()).toBe('hello');
  });

  it('answers the nested lists and records of the shaped operations', async () => {
    expect(await client.listModels(P)).toMatchObject({ models: expect.any(Array), endpoint: expect.any(String), nonChat: expect.any(Array) });
    const terminal = await client.createTerminal(P, 'build');
    expect(terminal).toMatchObject({ id: expect.any(String), label: 'build' });
    expect((await client.listTerminals(P)).map((t: { id: string }) => t.id)).toContain(terminal.id);
    expect(await client.getTerminalSettings(P)).toMatchObject({ retentionDays: expect.any(Number) });
    await client.removeTerminal(P, terminal.id);
    const state = await client.createSession(P, undefined, 'en');
    expect(state.sessionId).toEqual(expect.any(String));
    expect(await client.listShellTasks(P)).toEqual(expect.any(Array));
    expect(await client.renameSession(P, state.sessionId, 'Renamed')).toBeUndefined();
    expect((await client.getState(P, state.sessionId)).name).toBe('Renamed');
    const page = await client.getEvents(P, 's_seed_done');
    expect(page.events.length).toBeGreaterThan(0);
    expect(page.latestSeq).toBe(page.events.at(-1)!.seq);
    const turns = await client.getSessionTurns(P, 's_seed_done');
    expect(turns.total).toBeGreaterThan(0);
    const reply = await client.getSessionTurnReply(P, 's_seed_done', turns.turns[0].startSeq);
    expect(reply.reply?.text).toEqual(expect.any(String));
  });

  it('refuses a transport it does not know', () => {
    const descriptor = { id: 'x', label: 'x', mode: 'carrier-pigeon' as 'http', endpoint: '', managed: false, admin: false };
    expect(() => createNodeClient({ descriptor })).toThrow('暂不支持的节点传输模式: carrier-pigeon');
  });
});

describe('normalisers', () => {
  it('fill every member from what the node left out', () => {
    expect(normalizeEventsPage(null)).toEqual({ events: [], latestSeq: 0, earliestSeq: 0, hasMore: false });
    expect(normalizeEventsPage({ events: [{ seq: 4 }, { seq: 9 }], latestSeq: 0, hasMore: 'yes' })).toMatchObject({
      latestSeq: 9,
      earliestSeq: 4,
      hasMore: false,
    });
    expect(normalizeEventsPage({ events: [{ seq: 4 }], latestSeq: 12, earliestSeq: 2, hasMore: true })).toMatchObject({
      latestSeq: 12,
      earliestSeq: 2,
      hasMore: true,
    });
    expect(normalizeTurnsPage({ turns: [{ startSeq: 7 }, { startSeq: 20 }], total: -1 })).toEqual({
      turns: [{ startSeq: 7 }, { startSeq: 20 }],
      hasMore: false,
      earliestSeq: 7,
      total: 2,
      userTotal: 0,
    });
    expect(normalizeTurnReply({ reply: { text: 5 }, truncated: 1, endedAt: '2025' })).toEqual({
      startSeq: 0,
      endSeq: 0,
      status: '',
      startedAt: '',
      endedAt: '2025',
      userMessages: [],
      reply: null,
      truncated: false,
      producedFiles: [],
    });
  });
});
