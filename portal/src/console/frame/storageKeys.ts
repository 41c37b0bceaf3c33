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
