// The numbers of the context meter: how full the model's context window is.

import { resolveContextWindow, type ModelMeta } from '../../ui/common/contextWindows';

export type MeterLevel = 'ok' | 'warn' | 'danger';

export const METER_WARN = 70;
export const METER_DANGER = 85;

export interface MeterFigures {
  percent: number;
  /** Width of the filled bar, in percent (never above 100). */
  fill: number;
  level: MeterLevel;
}

/** Null unless both the window and the used tokens are above 0. */
export function meterFigures(used: number, windowTokens: number): MeterFigures | null {
  if (!(used > 0) || !(windowTokens > 0)) return null;
  const percent = Math.round((used / windowTokens) * 100);
  const level: MeterLevel = percent >= METER_DANGER ? 'danger' : percent >= METER_WARN ? 'warn' : 'ok';
  return { percent, fill: Math.min(100, percent), level };
}

/**
 * The chosen model's context window from the configuration's model metadata, which the node gives
 * either as a list of {id, contextWindow} or as a map by model id; null without a model.
 */
export function meterWindow(meta: unknown, model: string | null | undefined): { tokens: number; fromApi: boolean } | null {
  const list: ModelMeta[] = Array.isArray(meta)
    ? (meta as ModelMeta[])
    : meta && typeof meta === 'object'
      ? Object.entries(meta as Record<string, unknown>).map(([id, value]) => ({ ...(value && typeof value === 'object' ? value : {}), id }))
      : [];
  return resolveContextWindow(list, model);
}
