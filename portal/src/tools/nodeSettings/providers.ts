// The node's AI model providers as the settings panel edits them: the presets new providers start from,
// the model capabilities, the time-out field and the payload a save sends. Pure functions, so the rules
// are tested apart from the forms.

import type { ModelMeta } from '../../ui/common';
import type { ConsoleLabelKey, ConsoleLabels } from '../../ui/labels';

export interface ProviderPreset {
  id: string;
  /** A brand name written the same in every language, or the label that names the preset. */
  name: string | { label: ConsoleLabelKey };
  /** Empty when the user fills in the endpoint. */
  baseURL: string;
  model: string;
  reasoning: boolean;
}

export const PROVIDER_PRESETS: readonly ProviderPreset[] = [
  { id: 'openai', name: 'OpenAI', baseURL: 'https://api.openai.com/v1', model: '', reasoning: true },
  { id: 'deepseek', name: 'DeepSeek', baseURL: 'https://api.deepseek.com', model: 'deepseek-flash', reasoning: false },
  { id: 'qwen', name: { label: 'presetQwen' }, baseURL: 'https://dashscope.aliyuncs.com/compatible-mode/v1', model: 'qwen-plus', reasoning: false },
  { id: 'zhipu', name: { label: 'presetZhipu' }, baseURL: 'https://open.bigmodel.cn/api/paas/v4', model: 'glm-4-plus', reasoning: false },
  { id: 'moonshot', name: { label: 'presetMoonshot' }, baseURL: 'https://api.moonshot.cn/v1', model: 'moonshot-v1-8k', reasoning: false },
  { id: 'xiaomi', name: { label: 'presetXiaomi' }, baseURL: '', model: '', reasoning: false },
  { id: 'custom', name: { label: 'presetCustom' }, baseURL: '', model: '', reasoning: true },
];

export const MODEL_CAPABILITIES = ['text', 'image', 'audio', 'video'] as const;
export type ModelCapability = (typeof MODEL_CAPABILITIES)[number];

export const VISION_MODEL_PREFIXES: readonly string[] = [
  'deepseek-flash', 'deepseek-v4-flash', 'deepseek-v4-flash-vision', 'gpt-4o', 'gpt-4.1', 'gpt-5', 'o3', 'o4-mini',
  'claude-3', 'claude-4', 'claude-sonnet', 'claude-opus', 'gemini-1.5', 'gemini-2', 'qwen-vl', 'qwen2-vl',
  'qwen2.5-vl', 'qwen3-vl', 'glm-4v', 'glm-4.5v', 'moonshot-v1-vision', 'kimi-vl',
];

export const DEFAULT_PROVIDER_TIMEOUT_SECONDS = 600;

export type ReasoningEffort = 'low' | 'medium' | 'high';
export type ApiMode = 'auto' | 'responses' | 'chat';

/** One provider as the panel edits it: the node's fields plus a typed key that is not saved yet. */
export interface ProviderRow {
  id: string;
  name: string;
  type: string;
  baseURL: string;
  model: string;
  hasApiKey: boolean;
  models: string[];
  nonChat: string[];
  modelMeta: ModelMeta[];
  reasoningEffort: ReasoningEffort | null;
  timeoutMs: number | null;
  apiMode: ApiMode | null;
  noApiKey: boolean;
  global: boolean;
  builtin: boolean;
  /** A key typed in this visit; never filled from the node, which does not send keys back. */
  apiKey: string;
  keyEditing: boolean;
}

/** The preset's name in the label set's language: what its button shows and a new provider is called. */
export const presetName = (preset: ProviderPreset, labels: Readonly<ConsoleLabels>): string =>
  typeof preset.name === 'string' ? preset.name : labels[preset.name.label];

export const presetOf = (type: string): ProviderPreset | undefined => PROVIDER_PRESETS.find((p) => p.id === type);
export const offersReasoning = (row: Pick<ProviderRow, 'type' | 'global'>): boolean => !row.global && !!presetOf(row.type)?.reasoning;

/** "p_" and seven random base-36 characters. */
export function newProviderId(random: () => number = Math.random): string {
  let id = 'p_';
  for (let i = 0; i < 7; i++) id += Math.floor(random() * 36).toString(36);
  return id;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const oneOf = <T extends string>(v: unknown, allowed: readonly T[]): T | null => (allowed.includes(v as T) ? (v as T) : null);

function metaList(v: unknown): ModelMeta[] {
  if (!Array.isArray(v)) return [];
  return v.filter((m): m is ModelMeta => !!m && typeof m === 'object' && typeof (m as ModelMeta).id === 'string');
}

/** A provider of the node's answer as an editable row. */
export function rowFromProvider(raw: Record<string, unknown>): ProviderRow {
  const timeout = raw.timeoutMs;
  return {
    id: text(raw.id),
    name: text(raw.name),
    type: text(raw.type),
    baseURL: text(raw.baseURL),
    model: text(raw.model),
    hasApiKey: raw.hasApiKey === true,
    models: texts(raw.models),
    nonChat: texts(raw.nonChat),
    modelMeta: metaList(raw.modelMeta),
    reasoningEffort: oneOf(raw.reasoningEffort, ['low', 'medium', 'high'] as const),
    timeoutMs: typeof timeout === 'number' && Number.isFinite(timeout) && timeout > 0 ? timeout : null,
    apiMode: oneOf(raw.apiMode, ['auto', 'responses', 'chat'] as const),
    noApiKey: raw.noApiKey === true,
    global: raw.global === true,
    builtin: raw.builtin === true,
    apiKey: '',
    keyEditing: false,
  };
}

export interface LlmView {
  rows: ProviderRow[];
  defaultId: string | null;
}

/** The node's model settings as rows and the default provider. */
export function llmViewOf(answer: unknown): LlmView {
  const a = (answer && typeof answer === 'object' ? answer : {}) as { providers?: unknown; defaultProviderId?: unknown };
  const rows = Array.isArray(a.providers)
    ? a.providers.filter((p): p is Record<string, unknown> => !!p && typeof p === 'object').map(rowFromProvider).filter((r) => r.id)
    : [];
  return { rows, defaultId: typeof a.defaultProviderId === 'string' && a.defaultProviderId ? a.defaultProviderId : null };
}

/** A new row from a preset, named `name` (the preset's name in the user's language), with its key input open. */
export function rowFromPreset(preset: ProviderPreset, name: string, id = newProviderId()): ProviderRow {
  return {
    ...rowFromProvider({ id, name, type: preset.id, baseURL: preset.baseURL, model: preset.model }),
    keyEditing: true,
  };
}

/**
 * What a save sends. Rows configured by the node's environment are never sent; a key only when one was
 * typed, so a stored key is neither cleared nor sent back.
 */
export function savePayload(rows: readonly ProviderRow[], defaultId: string | null) {
  return {
    providers: rows
      .filter((r) => !r.global)
      .map((r) => {
        const key = r.apiKey.trim();
        return {
          id: r.id,
          name: r.name,
          type: r.type,
          baseURL: r.baseURL,
          model: r.model,
          models: r.models,
          nonChat: r.nonChat,
          modelMeta: r.modelMeta,
          reasoningEffort: r.reasoningEffort ?? null,
          timeoutMs: r.timeoutMs ?? null,
          apiMode: r.apiMode ?? null,
          noApiKey: r.noApiKey === true,
          ...(key ? { apiKey: key } : {}),
        };
      }),
    defaultProviderId: defaultId ?? null,
  };
}

/** After a save: typed keys are cleared, their inputs closed, and a sent key counts as stored. */
export function afterSave(rows: readonly ProviderRow[]): ProviderRow[] {
  return rows.map((r) => ({ ...r, hasApiKey: r.hasApiKey || (!r.global && r.apiKey.trim() !== ''), apiKey: '', keyEditing: false }));
}

/** What a save would send, as text: two views with the same key hold the same settings. */
export function llmSavedKey(view: LlmView): string {
  return JSON.stringify(savePayload(view.rows, view.defaultId));
}

/** Removes a row; a removed default hands over to the first remaining row. */
export function removeRow(view: LlmView, id: string): LlmView {
  const rows = view.rows.filter((r) => r.id !== id);
  const defaultId = view.defaultId === id ? (rows[0]?.id ?? null) : view.defaultId;
  return { rows, defaultId };
}

// ---- time-out field (whole seconds on screen, milliseconds stored) ----

/** The field's text for a stored time-out: whole seconds, empty when none. */
export function timeoutFieldText(timeoutMs: number | null): string {
  return timeoutMs === null ? '' : String(Math.round(timeoutMs / 1000));
}

/** A typed value as the stored time-out: a positive number in whole seconds times 1,000, else none. */
export function timeoutFromField(value: string): number | null {
  if (value.trim() === '') return null;
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.round(n) * 1000 : null;
}

// ---- capabilities ----

const TEXT_ONLY: ModelCapability[] = ['text'];
const hasCaps = (m: ModelMeta | undefined): m is ModelMeta & { capabilities: string[] } =>
  !!m && Array.isArray(m.capabilities) && m.capabilities.length > 0;

/** What a model reads: its own entry's capabilities, else those of the first entry prefixing its id, else text. */
export function capabilitiesFor(meta: readonly ModelMeta[] | null | undefined, modelId: string): string[] {
  if (!modelId || !meta || meta.length === 0) return [...TEXT_ONLY];
  const exact = meta.find((m) => m.id === modelId);
  if (hasCaps(exact)) return [...exact.capabilities];
  const prefix = meta.find((m) => hasCaps(m) && m.id !== '' && modelId.startsWith(m.id));
  return prefix?.capabilities ? [...prefix.capabilities] : [...TEXT_ONLY];
}

/** A guess for a model the node says nothing about: the known vision families read images. */
export function guessCapabilities(id: string): string[] {
  const lower = id.trim().toLowerCase();
  return VISION_MODEL_PREFIXES.some((p) => lower.startsWith(p)) ? ['text', 'image'] : ['text'];
}

const ordered = (caps: Iterable<string>): string[] => {
  const set = new Set(caps);
  return MODEL_CAPABILITIES.filter((c) => set.has(c));
};

/** Switches one capability of a model; "text" always stays on. */
export function toggleCapability(meta: readonly ModelMeta[], modelId: string, capability: string, on: boolean): ModelMeta[] {
  const id = modelId.trim();
  if (!id) return [...meta];
  const change = (caps: readonly string[] | undefined) => {
    const set = new Set(caps && caps.length > 0 ? caps : TEXT_ONLY);
    if (on) set.add(capability);
    else set.delete(capability);
    set.add('text');
    return ordered(set);
  };
  if (!meta.some((m) => m.id === id)) return [...meta, { id, capabilities: change(undefined) }];
  return meta.map((m) => (m.id === id ? { ...m, capabilities: change(m.capabilities) } : m));
}

/** A fetched model list over the known one: the user's capabilities win, then the node's, then a guess. */
export function mergeModelMeta(old: readonly ModelMeta[], fetched: readonly ModelMeta[] | null | undefined): ModelMeta[] {
  if (!fetched || fetched.length === 0) return [...old];
  const byId = new Map(fetched.map((m) => [m.id, m]));
  const merged = (before: ModelMeta | undefined, got: ModelMeta): ModelMeta => ({
    ...before,
    ...got,
    capabilities: hasCaps(before) ? [...before.capabilities] : hasCaps(got) ? [...got.capabilities] : guessCapabilities(got.id),
  });
  const out = old.map((m) => {
    const got = byId.get(m.id);
    return got ? merged(m, got) : m;
  });
  const known = new Set(old.map((m) => m.id));
  for (const got of fetched) {
    if (known.has(got.id)) continue;
    known.add(got.id);
    out.push(merged(undefined, got));
  }
  return out;
}

/** A row after a model fetch: the list, the non-chat ids, the merged meta and a model (the current one kept). */
export function applyFetchedModels(
  row: ProviderRow,
  answer: { models?: unknown; nonChat?: unknown; modelMeta?: unknown },
): ProviderRow {
  const models = texts(answer.models);
  return {
    ...row,
    models,
    nonChat: texts(answer.nonChat),
    modelMeta: mergeModelMeta(row.modelMeta, metaList(answer.modelMeta)),
    model: row.model.trim() || models[0] || '',
  };
}
