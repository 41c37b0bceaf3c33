// Projects (workspaces) and their configuration, models, tools and MCP servers.

import fs from 'node:fs';
import path from 'node:path';
import { HttpError, badRequest, notFound, requireObject } from '../http-kit.js';
import { DEFAULT_MODEL } from '../store.js';
import { builtinProvider } from './node.js';
import { saveNodeSettings } from '../settings-files.js';

export const TOOLS = [
  { name: 'run_shell', description: '在工作区执行 shell 命令', category: 'shell', riskLevel: 'high', requiresApproval: true },
  { name: 'read_file', description: '读取工作区文件', category: 'files', riskLevel: 'low', requiresApproval: false },
  { name: 'write_file', description: '写入工作区文件', category: 'files', riskLevel: 'medium', requiresApproval: true },
  { name: 'todo_write', description: '维护待办列表', category: 'planning', riskLevel: 'low', requiresApproval: false },
  { name: 'ask_user', description: '向用户提问', category: 'interaction', riskLevel: 'low', requiresApproval: false },
];

// The platform's own server: always listed and never removed, but the project may switch it off, so its
// row is editable (and with it the section offers to add servers of the project's own).
const BUILTIN_MCP = { name: 'files', type: 'builtin', builtin: 'files', removable: false };
const builtinRow = (project) => ({ ...BUILTIN_MCP, enabled: project.config.mcpBuiltinEnabled !== false });

function requireWorkspaceRoot(value) {
  if (typeof value !== 'string' || !path.isAbsolute(value)) throw badRequest('"workspaceRoot" must be an absolute path');
  let st;
  try {
    st = fs.statSync(value);
  } catch {
    throw badRequest(`folder does not exist: ${value}`);
  }
  if (!st.isDirectory()) throw badRequest(`not a folder: ${value}`);
  return path.resolve(value);
}

function configView(project) {
  const provider = builtinProvider();
  return {
    projectId: project.id,
    name: project.name,
    workspaceRoot: project.workspaceRoot,
    model: project.config.model,
    models: provider.models,
    modelMeta: provider.modelMeta,
    hasApiKey: true,
    providers: [],
    activeProviderId: project.config.activeProviderId,
  };
}

const isMcpName = (s) => s && typeof s.name === 'string' && s.name.trim() !== '';

export function checkMcpServer(server) {
  requireObject(server);
  if (!isMcpName(server)) throw badRequest('an MCP server needs a name');
  const type = server.type || 'stdio';
  if (!['stdio', 'http', 'sse', 'builtin'].includes(type)) throw badRequest(`unknown MCP server type: ${type}`);
  if (type === 'stdio' && !(typeof server.command === 'string' && server.command.trim())) {
    throw badRequest(`${server.name}: a stdio server needs a command`);
  }
  if ((type === 'http' || type === 'sse') && !(typeof server.url === 'string' && /^https?:\/\//i.test(server.url.trim()))) {
    throw badRequest(`${server.name}: an http or sse server needs an http(s) url`);
  }
  return { ...server, type };
}

export function registerProjectRoutes(router, ctx) {
  const { store } = ctx;

  router.get('/api/v1/projects', () => [...store.projects.values()].map((p) => store.projectSummary(p)));

  router.post('/api/v1/projects', (req, res, { body }) => {
    requireObject(body);
    if (body.name !== undefined && typeof body.name !== 'string') throw badRequest('"name" must be a string');
    const workspaceRoot = body.workspaceRoot ? requireWorkspaceRoot(body.workspaceRoot) : undefined;
    const project = store.addProject({ name: body.name?.trim() || undefined, workspaceRoot });
    saveNodeSettings(ctx);
    return store.projectSummary(project);
  });

  router.delete('/api/v1/projects/:id', (req, res, { params }) => {
    const project = store.projects.get(params.id);
    if (!project) throw notFound(`unknown project: ${params.id}`);
    for (const s of store.sessionsOf(project.id)) store.deleteSession(s);
    store.projects.delete(project.id);
    saveNodeSettings(ctx);
    return { deleted: project.id };
  });

  router.get('/api/v1/config', (req) => configView(store.projectOf(req)));

  // Accepts the whole configuration, or just {name}, or just {workspaceRoot}.
  router.put('/api/v1/config', (req, res, { body }) => {
    requireObject(body);
    const project = store.projectOf(req);
    if (body.name !== undefined) {
      if (typeof body.name !== 'string' || body.name.trim() === '') throw badRequest('"name" must be a non-empty string');
      project.name = body.name.trim();
    }
    if (body.workspaceRoot !== undefined) project.workspaceRoot = requireWorkspaceRoot(body.workspaceRoot);
    if (body.model !== undefined) {
      if (typeof body.model !== 'string') throw badRequest('"model" must be a string');
      project.config.model = body.model || DEFAULT_MODEL;
    }
    if (body.activeProviderId !== undefined) project.config.activeProviderId = String(body.activeProviderId ?? '');
    saveNodeSettings(ctx);
    return configView(project);
  });

  router.get('/api/v1/models', (req) => {
    store.projectOf(req);
    const provider = builtinProvider();
    return { models: provider.models, endpoint: '', nonChat: provider.nonChat };
  });

  router.get('/api/v1/tools', (req) => {
    store.projectOf(req);
    return TOOLS.map((t) => ({ ...t }));
  });

  router.get('/api/v1/mcp', (req) => {
    const project = store.projectOf(req);
    return [builtinRow(project), ...project.config.mcp.map((s) => ({ ...s }))];
  });

  router.put('/api/v1/mcp', (req, res, { body }) => {
    requireObject(body);
    const project = store.projectOf(req);
    if (!Array.isArray(body.servers)) throw badRequest('"servers" must be a list');
    const checked = body.servers.map(checkMcpServer);
    const builtin = checked.find((s) => s.type === 'builtin' && (s.builtin ?? s.name) === BUILTIN_MCP.builtin);
    const servers = checked.filter((s) => s.type !== 'builtin');
    const names = new Set([BUILTIN_MCP.name]);
    for (const s of servers) {
      const name = s.name.trim();
      if (names.has(name)) throw new HttpError(400, 'duplicated', `MCP server name used twice: ${name}`);
      names.add(name);
    }
    project.config.mcp = servers.map((s) => ({ ...s, name: s.name.trim(), editable: true, removable: true }));
    if (builtin) project.config.mcpBuiltinEnabled = builtin.enabled !== false;
    saveNodeSettings(ctx);
    return [builtinRow(project), ...project.config.mcp];
  });

  router.post('/api/v1/mcp/test', (req, res, { body }) => {
    requireObject(body);
    store.projectOf(req);
    try {
      const server = checkMcpServer(body.server);
      return { ok: true, tools: [{ name: `${server.name.trim()}_echo`, description: 'stand-in tool' }] };
    } catch (err) {
      return { ok: false, error: err.message, tools: [] };
    }
  });

  router.get('/api/v1/project/stats', (req) => {
    const project = store.projectOf(req);
    const sessions = store.sessionsOf(project.id);
    const usage = store.usage.filter((r) => r.projectId === project.id);
    return {
      projectId: project.id,
      sessions: sessions.length,
      messages: sessions.reduce((n, s) => n + s.messages.length, 0),
      turns: sessions.reduce((n, s) => n + s.events.filter((e) => e.type === 'turn_start').length, 0),
      tokensIn: usage.reduce((n, r) => n + r.input, 0),
      tokensOut: usage.reduce((n, r) => n + r.output, 0),
    };
  });
}
