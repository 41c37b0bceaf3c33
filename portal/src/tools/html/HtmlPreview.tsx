// The sandboxed frame that shows a previewed page. The frame never shares the app's origin: its content
// comes from the project and must not reach the page's node keys or the desktop's commands. In the desktop
// its document comes from an address of the preview origin (see previewFrameSource).

import { useEffect, useState } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import { usePreviewFrameSource } from './previewFrameSource';
import { PREVIEW_SANDBOX } from './previewPolicy';
import type { PreviewStatus } from './useHtmlPreview';

export interface HtmlPreviewProps {
  srcdoc: string;
  status: PreviewStatus;
  error?: string;
  skipped?: number;
}

export function HtmlPreview({ srcdoc, status, error = '', skipped = 0 }: HtmlPreviewProps) {
  const labels = useLabels();
  const [frameKey, setFrameKey] = useState(0);
  const [maximized, setMaximized] = useState(false);
  const source = usePreviewFrameSource(srcdoc, frameKey);

  useEffect(() => {
    if (!maximized) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setMaximized(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [maximized]);

  let frame: JSX.Element;
  if (status === 'error') frame = <div className="hp-notice hp-error" role="alert">{`${labels.fileLoadFailed}: ${error}`}</div>;
  else if (srcdoc)
    frame = (
      <>
        {source && (
          <iframe
            key={`${frameKey}:${'src' in source ? source.src : ''}`}
            className="hp-frame"
            title={labels.htmlPreviewSandbox}
            sandbox={PREVIEW_SANDBOX}
            referrerPolicy="no-referrer"
            {...source}
          />
        )}
        {(status === 'loading' || !source) && <div className="hp-overlay">…</div>}
      </>
    );
  else frame = <div className="hp-notice">…</div>;

  return (
    <div className={maximized ? 'hp-root hp-maximized' : 'hp-root'}>
      <div className="hp-bar">
        <span className={skipped > 0 ? 'hp-tip hp-tip-warn' : 'hp-tip'} title={labels.htmlPreviewHint}>
          <Icon name={skipped > 0 ? 'info' : 'shield'} size={13} />
          {skipped > 0 ? formatLabel(labels.htmlPreviewSkipped, { n: skipped }, labels.lang) : labels.htmlPreviewSandbox}
        </span>
        <span className="hp-spacer" />
        <button type="button" className="hp-button" title={labels.htmlPreviewReload} aria-label={labels.htmlPreviewReload} onClick={() => setFrameKey((k) => k + 1)}>
          <Icon name="refresh" size={14} />
        </button>
        <button
          type="button"
          className="hp-button"
          title={maximized ? labels.restore : labels.maximize}
          aria-label={maximized ? labels.restore : labels.maximize}
          onClick={() => setMaximized((m) => !m)}
        >
          <Icon name={maximized ? 'collapse' : 'expand'} size={14} />
        </button>
      </div>
      <div className="hp-stage">{frame}</div>
    </div>
  );
}
