// Texts and look-ups behind the provider and model selectors and the "/connect", "/model", "/models" commands.

import { formatTokenCount } from '../../ui/common/formatters';
import { providerDisplayName } from '../../ui/common/providerName';
import type { LlmProvider } from './llmChoice';

/** Names that stand for the project's own configuration in "/connect". */
const PROJECT_NAMES = ['', 'project', 'default', '项目'];

/**
 * The provider a "/connect" argument names: "" for the project's own configuration, null when unknown.
 * Id, then name, then display name must match exactly (ignoring case); last a display name containing it.
 */
export function findLlmConfig(providers: readonly LlmProvider[], name: string, builtinName: string): LlmProvider | '' | null {
  const wanted = name.trim().toLowerCase();
  if (PROJECT_NAMES.includes(wanted)) return '';
  const shown = (p: LlmProvider) => providerDisplayName(p, builtinName).toLowerCase();
  return (
    providers.find((p) => p.id.toLowerCase() === wanted) ??
    providers.find((p) => (p.name ?? '').toLowerCase() === wanted) ??
    providers.find((p) => shown(p) === wanted) ??
    providers.find((p) => shown(p).includes(wanted)) ??
    null
  );
}

/** Splits a "/connect" argument into the config name and the optional model after it. */
export function splitConnectArg(arg: string): { config: string; model: string } {
  const trimmed = arg.trim();
  const blank = trimmed.search(/\s/);
  return blank < 0 ? { config: trimmed, model: '' } : { config: trimmed.slice(0, blank), model: trimmed.slice(blank + 1).trim() };
}

export interface ModelSource {
  models?: string[];
  nonChat?: string[];
  modelMeta?: unknown;
}

/** The context window a model's metadata names (a list of {id, contextWindow} or a map by id), or 0. */
function windowOf(meta: unknown, model: string): number {
  const entry = (Array.isArray(meta) ? meta.find((m) => m?.id === model) : (meta as Record<string, unknown> | undefined)?.[model]) as
    | { contextWindow?: unknown }
    | undefined;
  const value = Number(entry?.contextWindow ?? 0);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** The model list's entries: a chosen model missing from the list comes first; non-chat models are marked. */
export function modelOptions(source: ModelSource | null, chosen: string, nonChatLabel: string): Array<{ id: string; label: string }> {
  const models = [...(source?.models ?? [])];
  if (chosen && !models.includes(chosen)) models.unshift(chosen);
  return models.map((id) => {
    const tokens = windowOf(source?.modelMeta, id);
    const label = id + (source?.nonChat?.includes(id) ? ` ${nonChatLabel}` : '') + (tokens > 0 ? ` · ${formatTokenCount(tokens)}` : '');
    return { id, label };
  });
}

/** The "/models" lines: one per model, non-chat ones marked; "—" when there are none. */
export function modelLines(source: ModelSource | null, nonChatLabel: string): string[] {
  const models = source?.models ?? [];
  if (models.length === 0) return ['—'];
  return models.map((m) => m + (source?.nonChat?.includes(m) ? ` ${nonChatLabel}` : ''));
}

export interface ConnectLabels {
  builtinName: string;
  noApiKey: string;
  currentTag: string;
  projectConfig: string;
  projectReady: string;
  projectNoKey: string;
  connectHint: string;
}

/** The "/connect" listing: every provider, the project's own configuration, and the hint. */
export function connectLines(
  providers: readonly LlmProvider[],
  chosenProviderId: string,
  projectHasModels: boolean,
  labels: ConnectLabels,
): string[] {
  const lines = providers.map(
    (p) =>
      `${p.id}  ${providerDisplayName(p, labels.builtinName)}  · ${p.model || '—'}` +
      (p.hasApiKey ? '' : `  (${labels.noApiKey})`) +
      (p.id === chosenProviderId ? `  ← ${labels.currentTag}` : ''),
  );
  lines.push(`${labels.projectConfig}  · ${projectHasModels ? labels.projectReady : labels.projectNoKey}`, '', labels.connectHint);
  return lines;
}
