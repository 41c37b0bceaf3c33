import { memo } from 'react';
import { punctuation } from '../../../i18n';
import { useLabels } from '../../../ui/labels';
import { ConsoleButton } from '../../../ui/widgets/Button';
import { compactionDoneText, compactionProgressText } from '../../timeline/compaction';
import { isBalanceError, neededAmountOf } from '../../timeline/text';
import type { NoticeItem } from '../../timeline/types';
import { useRowContext } from './rowContext';

export interface NoticeRowProps {
  item: NoticeItem;
  /** This error notice is the failed turn the user can send again. */
  retryable: boolean;
  retryBusy: boolean;
}

export const NoticeRow = memo(function NoticeRow({ item, retryable, retryBusy }: NoticeRowProps) {
  const labels = useLabels();
  const ctx = useRowContext();
  let text: string;
  if (item.code === 'compacting') text = labels.tlNoticeCompacting;
  else if (item.code === 'compacted') text = labels.tlNoticeCompacted;
  else if (item.code === 'interrupted') text = labels.tlNoticeInterrupted;
  else if (item.code === 'llm_retry') text = labels.tlNoticeRetry + punctuation(labels.lang).aside(item.detail ?? '');
  else text = item.detail || item.code;
  const second = item.compact ? (item.compact.kind === 'start' ? compactionProgressText(item.compact, labels) : compactionDoneText(item.compact, labels)) : '';
  const detail = item.detail ?? '';
  const balance = item.level === 'error' && ctx.onShowBalance && isBalanceError(detail);
  return (
    <div className={'cq-row cq-row-notice cq-notice-' + item.level} data-kind="notice" data-id={item.id} data-code={item.code}>
      <div className="cq-notice-text">{text}</div>
      {second && <div className="cq-notice-second">{second}</div>}
      {item.level === 'error' && (balance || (retryable && ctx.onRetry)) && (
        <div className="cq-notice-actions">
          {balance && (
            <ConsoleButton size="sm" onClick={() => ctx.onShowBalance!(neededAmountOf(detail))}>
              {labels.tlViewBalance}
            </ConsoleButton>
          )}
          {retryable && ctx.onRetry && (
            <ConsoleButton size="sm" variant="primary" disabled={retryBusy} onClick={ctx.onRetry}>
              {labels.tlRetry}
            </ConsoleButton>
          )}
        </div>
      )}
    </div>
  );
});
