// Which LLM provider, model and permission mode the composer sends with: the node's providers, the
// project's own configuration ("" as provider id), and the choice remembered per project for new chats.

import { readStored, removeStored, writeStored } from '../chat/storage';

export const PERMISSION_MODES = ['auto', 'interactive', 'plan', 'discuss'] as const;
export type PermissionMode = (typeof PERMISSION_MODES)[number];

export function normalizeMode(value: unknown): PermissionMode {
  return (PERMISSION_MODES as readonly unknown[]).includes(value) ? (value as PermissionMode) : 'auto';
}

export interface LlmProvider {
  id: string;
  name?: string;
  type?: string;
  global?: boolean;
  hasApiKey?: boolean;
  model?: string;
  models?: string[];
  nonChat?: string[];
  modelMeta?: Record<string, unknown>;
}

export interface LlmDefaults {
  defaultProviderId?: string;
  globalIsDefault?: boolean;
}

export interface LlmPreference {
  providerId: string;
  model?: string;
}

export interface LlmChoice {
  providerId: string;
  model: string;
}

/** The provider's trimmed `model`, else its first listed model, else "". */
export function defaultModelOf(provider: LlmProvider | null | undefined): string {
  if (!provider) return '';
  const own = (provider.model ?? '').trim();
  return own || provider.models?.[0] || '';
}

/** The named default, else (when globals are the default) the first global, else the first with a key, else the first. */
export function pickDefaultProvider(providers: readonly LlmProvider[], defaults: LlmDefaults): LlmProvider | null {
  return (
    providers.find((p) => defaults.defaultProviderId && p.id === defaults.defaultProviderId) ??
    (defaults.globalIsDefault ? providers.find((p) => p.global) : undefined) ??
    providers.find((p) => p.hasApiKey) ??
    providers[0] ??
    null
  );
}

/** A model may be chosen for a provider when it lists none, lists it, or it is the provider's own. */
function modelAllowed(provider: LlmProvider, model: string): boolean {
  return !provider.models || provider.models.length === 0 || provider.models.includes(model) || provider.model === model;
}

/** The preferred provider (and model when allowed) when it exists, else the default provider with its default model. */
export function resolveLlmChoice(
  providers: readonly LlmProvider[],
  options: LlmDefaults & { preferred?: LlmPreference | null },
): LlmChoice | null {
  const preferred = options.preferred;
  const named = preferred ? providers.find((p) => p.id === preferred.providerId) : undefined;
  if (named) {
    const model = preferred?.model && modelAllowed(named, preferred.model) ? preferred.model : defaultModelOf(named);
    return { providerId: named.id, model };
  }
  const fallback = pickDefaultProvider(providers, options);
  return fallback ? { providerId: fallback.id, model: defaultModelOf(fallback) } : null;
}

/**
 * The automatic choice of a composer the user has not yet steered: nothing while a provider is chosen,
 * the chat has one, or it is unknown whether the project has a key; nothing when the project has a key
 * and no preference is stored (the project's own configuration serves).
 */
export function autoLlmChoice(input: {
  chosenProviderId: string;
  sessionProviderId?: string | null;
  projectHasKey: boolean | null;
  providers: readonly LlmProvider[];
  defaults: LlmDefaults;
  preferred: LlmPreference | null;
}): LlmChoice | null {
  if (input.chosenProviderId || input.sessionProviderId || input.projectHasKey === null) return null;
  if (input.projectHasKey && !input.preferred) return null;
  const choice = resolveLlmChoice(input.providers, { ...input.defaults, preferred: input.preferred });
  return choice && choice.providerId ? choice : null;
}

/** A provider's first listed model, else its own `model`, else "". */
function firstModelOf(provider: LlmProvider | null | undefined): string {
  return provider?.models?.[0] || (provider?.model ?? '').trim() || '';
}

/**
 * What a choice becomes when the node's configuration changes under it, or null when it still holds.
 * A vanished provider gives way to the first provider (or the project's own, "") with its first model;
 * a model dropped from its provider's list gives way to that provider's first model. A model the
 * provider never listed is left alone: the user may name any model the API accepts.
 */
export function fallbackLlmChoice(
  before: readonly LlmProvider[],
  after: readonly LlmProvider[],
  choice: LlmChoice,
): (LlmChoice & { providerChanged: boolean }) | null {
  if (!choice.providerId) return null;
  const now = after.find((p) => p.id === choice.providerId);
  if (!now) {
    const first = after[0];
    return { providerId: first?.id ?? '', model: firstModelOf(first), providerChanged: true };
  }
  const was = before.find((p) => p.id === choice.providerId);
  const dropped =
    !!choice.model && !!was?.models?.includes(choice.model) && !now.models?.includes(choice.model) && now.model !== choice.model;
  return dropped ? { providerId: now.id, model: firstModelOf(now), providerChanged: false } : null;
}

export const llmPreferenceKey = (nodeId: string, projectId: string) => `vyagent.composer.llm:${nodeId}:${projectId}`;

export function readLlmPreference(nodeId: string, projectId: string): LlmPreference | null {
  const raw = readStored(llmPreferenceKey(nodeId, projectId));
  if (raw === null) return null;
  try {
    const value = JSON.parse(raw) as { providerId?: unknown; model?: unknown };
    if (typeof value?.providerId !== 'string' || value.providerId === '') return null;
    const model = typeof value.model === 'string' && value.model.trim() !== '' ? value.model.trim() : undefined;
    return model ? { providerId: value.providerId, model } : { providerId: value.providerId };
  } catch {
    return null;
  }
}

/** Stores a provider choice; the project's own configuration ("") removes the key. */
export function writeLlmPreference(nodeId: string, projectId: string, choice: LlmPreference): void {
  if (!choice.providerId) {
    clearLlmPreference(nodeId, projectId);
    return;
  }
  const value: LlmPreference = { providerId: choice.providerId };
  if (choice.model && choice.model.trim() !== '') value.model = choice.model.trim();
  writeStored(llmPreferenceKey(nodeId, projectId), JSON.stringify(value));
}

export function clearLlmPreference(nodeId: string, projectId: string): void {
  removeStored(llmPreferenceKey(nodeId, projectId));
}
