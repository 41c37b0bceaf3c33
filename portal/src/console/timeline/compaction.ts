// What a "compacting" or "compacted" event says about the context compaction, and its texts.

import { formatLabel, type ConsoleLabels } from '../../ui/labels';
import { formatTokenCount } from '../../ui/common/formatters';
import type { CompactionInfo } from './types';

const finite = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

/** The compaction an event describes; null when it gives no usable numbers. */
export function compactionInfoOf(type: string, data: Record<string, unknown>): CompactionInfo | null {
  if (type === 'compacting') {
    const tokens = finite(data.tokens);
    const contextWindow = finite(data.contextWindow);
    if (tokens === undefined && contextWindow === undefined) return null;
    const info: CompactionInfo = {
      kind: 'start',
      trigger: data.trigger === 'overflow' ? 'overflow' : 'threshold',
      estimated: data.estimated === true,
    };
    if (tokens !== undefined) info.tokens = tokens;
    if (contextWindow !== undefined) info.contextWindow = contextWindow;
    const outbound = finite(data.outboundMessages);
    if (outbound !== undefined) info.outboundMessages = outbound;
    return info;
  }
  if (type === 'compacted') {
    const before = finite(data.messagesBefore);
    const after = finite(data.messagesAfter);
    if (before === undefined || after === undefined) return null;
    return { kind: 'done', method: data.method === 'trimmed' ? 'trimmed' : 'summarized', messagesBefore: before, messagesAfter: after };
  }
  return null;
}

type CompactLabels = Pick<ConsoleLabels, 'compactProgress' | 'compactDone' | 'compactMethodTrimmed' | 'compactMethodSummarized'>;

/** "（已用 ~131K / 128K · 42 条消息）"; empty unless both the tokens and the window are known. */
export function compactionProgressText(info: CompactionInfo | null | undefined, labels: CompactLabels): string {
  if (!info || info.kind !== 'start' || info.tokens === undefined || info.contextWindow === undefined) return '';
  return formatLabel(labels.compactProgress, {
    used: (info.estimated ? '~' : '') + formatTokenCount(info.tokens),
    window: formatTokenCount(info.contextWindow),
    messages: String(info.outboundMessages ?? 0),
  });
}

/** "42 → 6 tokens（摘要压缩）"; empty unless both counts are known. */
export function compactionDoneText(info: CompactionInfo | null | undefined, labels: CompactLabels): string {
  if (!info || info.kind !== 'done') return '';
  return formatLabel(labels.compactDone, {
    method: info.method === 'trimmed' ? labels.compactMethodTrimmed : labels.compactMethodSummarized,
    from: String(info.messagesBefore),
    to: String(info.messagesAfter),
  });
}
