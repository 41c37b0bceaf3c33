// The node's settings kept in its data folder, as a real node keeps them across restarts: the model
// providers ("node-llm.json": never a key, only whether one is stored) and the projects with their
// configuration and MCP servers ("projects.json"). Chats are not kept. Written whole after each change,
// through a temporary file; read once at start, over the seeded start state.

import fs from 'node:fs';
import path from 'node:path';
import { writeFileAtomic } from './node-files.js';

export const llmFile = (dataDir) => path.join(dataDir, 'node-llm.json');
export const projectsFile = (dataDir) => path.join(dataDir, 'projects.json');

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}

export function saveNodeSettings(ctx) {
  const { dataDir } = ctx.config;
  const { llm } = ctx.node;
  const providers = llm.providers.map(({ apiKey, ...p }) => p);
  writeFileAtomic(llmFile(dataDir), JSON.stringify({ providers, defaultProviderId: llm.defaultProviderId, globalIsDefault: llm.globalIsDefault }, null, 2) + '\n', 0o600);
  const projects = [...ctx.store.projects.values()].map((p) => ({
    id: p.id, name: p.name, workspaceRoot: p.workspaceRoot, createdAt: p.createdAt, config: p.config,
  }));
  writeFileAtomic(projectsFile(dataDir), JSON.stringify(projects, null, 2) + '\n');
}

// Unreadable files are ignored: the node starts from its seeded state, as after a reset.
export function loadNodeSettings(ctx) {
  const { dataDir } = ctx.config;
  const llm = readJson(llmFile(dataDir));
  if (llm && Array.isArray(llm.providers)) {
    ctx.node.llm = {
      providers: llm.providers.filter((p) => p && typeof p.id === 'string'),
      defaultProviderId: typeof llm.defaultProviderId === 'string' ? llm.defaultProviderId : '',
      globalIsDefault: llm.globalIsDefault === true,
    };
  }
  const projects = readJson(projectsFile(dataDir));
  if (!Array.isArray(projects)) return;
  const kept = new Set();
  for (const p of projects) {
    if (!p || typeof p.id !== 'string' || typeof p.workspaceRoot !== 'string') continue;
    kept.add(p.id);
    const existing = ctx.store.projects.get(p.id) ?? ctx.store.addProject({ id: p.id, name: p.name, workspaceRoot: p.workspaceRoot });
    existing.name = typeof p.name === 'string' && p.name ? p.name : existing.name;
    existing.workspaceRoot = p.workspaceRoot;
    if (p.config && typeof p.config === 'object') existing.config = { ...existing.config, ...p.config, mcp: Array.isArray(p.config.mcp) ? p.config.mcp : [] };
  }
  // A seeded project the user deleted stays deleted, with its seeded chats.
  for (const project of [...ctx.store.projects.values()]) {
    if (kept.has(project.id)) continue;
    for (const s of ctx.store.sessionsOf(project.id)) ctx.store.deleteSession(s);
    ctx.store.projects.delete(project.id);
  }
}

export function forgetNodeSettings(dataDir) {
  for (const file of [llmFile(dataDir), projectsFile(dataDir)]) fs.rmSync(file, { force: true });
}
