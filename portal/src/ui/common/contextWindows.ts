// Context windows of known models, for the usage gauge and the model settings when the node does not say.

/** A model as the node reports it per provider. */
export interface ModelMeta {
  id: string;
  /** Tokens, when the provider's API told the node. */
  contextWindow?: number;
  capabilities?: string[];
}

export const DEFAULT_CONTEXT_WINDOW = 128_000;

const WINDOW_GROUPS: ReadonlyArray<readonly [number, string]> = [
  [1_050_000, 'gpt-5.5 gpt-5.4'],
  [1_047_576, 'gpt-4.1 gpt-4.1-mini gpt-4.1-nano'],
  [128_000, 'gpt-4o gpt-4o-mini gpt-4-turbo'],
  [8_192, 'gpt-4'],
  [32_768, 'gpt-4-32k'],
  [16_385, 'gpt-3.5-turbo'],
  [200_000, 'o1'],
  [128_000, 'o1-preview o1-mini'],
  [
    200_000,
    'o3 o3-mini o4 o4-mini claude-3-opus claude-3-sonnet claude-3-haiku claude-3.5-sonnet claude-3.5-haiku ' +
      'claude-4-sonnet claude-4-opus claude-opus-4 claude-sonnet-4',
  ],
  [2_000_000, 'gemini-2.5-pro'],
  [1_000_000, 'gemini-2.5-flash'],
  [1_048_576, 'gemini-2.0-flash'],
  [2_000_000, 'gemini-3-pro'],
  [1_000_000, 'gemini-3-flash'],
  [128_000, 'llama-4-scout'],
  [512_000, 'llama-4-maverick'],
  [128_000, 'llama-3.3 llama-3.1 llama-3'],
  [1_000_000, 'deepseek-flash deepseek-v4.1-flash deepseek-v4-pro deepseek-v4-flash'],
  [128_000, 'deepseek-v3 deepseek-r1'],
  [1_000_000, 'deepseek-reasoner qwen3.8-max qwen3.8-flash qwen3.7-max qwen3.7-plus'],
  [262_144, 'qwen3.6 qwen3.5 qwen-3.5 qwen-3.6'],
  [128_000, 'qwen-max qwen-plus qwen-turbo glm-5.3 glm-5.2 glm-4-plus glm-4-flash glm-4'],
  [256_000, 'kimi-k3 kimi-k2.7 kimi-k2.6 kimi-k2'],
  [128_000, 'moonshot-v1-128k'],
  [32_000, 'moonshot-v1-32k'],
  [8_000, 'moonshot-v1-8k'],
  [128_000, 'mimo-v2.5-pro'],
  [256_000, 'mistral-large-3'],
  [128_000, 'mistral-large mistral-small'],
  [65_536, 'mixtral-8x22b'],
  [1_000_000, 'minimax-m3'],
];

/** Model-id keys (lower case) and their windows in tokens. */
export const MODEL_CONTEXT_WINDOWS: ReadonlyArray<readonly [string, number]> = WINDOW_GROUPS.flatMap(([tokens, keys]) =>
  keys.split(' ').map((key) => [key, tokens] as const),
);

const BY_KEY = new Map(MODEL_CONTEXT_WINDOWS);

/**
 * The window of a model id: the value of the longest key that the lower-cased id starts with, else the
 * default. The longest key wins so that a dated id reaches its own family: "gpt-4-32k-0613" is a 32k
 * model even though the shorter key "gpt-4" also prefixes it.
 */
export function contextWindowForModel(id: string): number {
  const lower = id.trim().toLowerCase();
  const exact = BY_KEY.get(lower);
  if (exact !== undefined) return exact;
  let best: readonly [string, number] | null = null;
  for (const entry of MODEL_CONTEXT_WINDOWS) {
    if (lower.startsWith(entry[0]) && (!best || entry[0].length > best[0].length)) best = entry;
  }
  return best ? best[1] : DEFAULT_CONTEXT_WINDOW;
}

/** The node's own figure when it has a positive one for exactly this model, else the table's estimate. */
export function resolveContextWindow(
  models: readonly ModelMeta[] | null | undefined,
  modelId: string | null | undefined,
): { tokens: number; fromApi: boolean } | null {
  const id = (modelId ?? '').trim();
  if (!id) return null;
  const entry = models?.find((m) => typeof m.id === 'string' && m.id.trim() === id);
  const reported = entry?.contextWindow;
  if (typeof reported === 'number' && Number.isFinite(reported) && reported > 0) return { tokens: reported, fromApi: true };
  return { tokens: contextWindowForModel(id), fromApi: false };
}
