// Every browser storage key of the console. Reads and writes go through the guarded helpers of
// chat/storage, so a disabled or full storage, or bad JSON, behaves as an absent key.

import { readStored, writeStored } from '../chat/storage';

export const consoleKeys = {
  tabs: (node: string, project: string) => `vyagent.console.tabs:${node}:${project}`,
  panels: (node: string) => `vyagent.console.panels:${node}`,
  panelWidth: (node: string) => `vyagent.console.panelWidth:${node}`,
  pinned: (node: string, project: string) => `vyagent.console.pinned:${node}:${project}`,
  autoSetup: (node: string) => `vyagent.local.autoSetup:${node}`,
  questionDraft: (questionId: string) => `vyagent.console.qdraft:${questionId}`,
  composerHeight: 'vyagent.console.composerHeight',
  todoPosition: 'vyagent.console.todoPos',
  composerLlm: (node: string, project: string) => `vyagent.composer.llm:${node}:${project}`,
  entryDraft: (node: string, project: string) => `vyagent.console.entryDraft:${node}:${project}`,
  onboardCloud: (node: string) => `vyagent.console.onboardCloud:${node}`,
} as const;

// The keys above that name a node, in the form they take for the desktop's own node before it is known by
// the id the Hub gave it ("local").
const LOCAL_NODE_KEY = /^(vyagent\.(?:console\.(?:tabs|panels|panelWidth|pinned|entryDraft|onboardCloud)|local\.autoSetup|composer\.llm)):local(:.*)?$/;

/**
 * The desktop's own node goes by "local" until it is linked to a Hub, and by the Hub's id for it from then
 * on: what the console kept under "local" (open tabs, pins, a start-screen draft) is carried over to the id
 * where nothing is kept under it yet, so linking the node hides none of it. The "local" copies stay.
 */
export function carryLocalNodeState(nodeId: string): void {
  if (nodeId === 'local') return;
  let keys: string[];
  try {
    keys = Object.keys(localStorage);
  } catch {
    return;
  }
  for (const key of keys) {
    const m = LOCAL_NODE_KEY.exec(key);
    if (!m) continue;
    const target = `${m[1]}:${nodeId}${m[2] ?? ''}`;
    const value = readStored(key);
    if (value !== null && readStored(target) === null) writeStored(target, value);
  }
}

export function readJson(key: string): unknown {
  const raw = readStored(key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown): void {
  writeStored(key, JSON.stringify(value));
}
