// The export menu of a reply: five formats; a failure is shown beside the menu until the next export.

import { useRef, useState } from 'react';
import { useLabels } from '../labels';
import { DropdownMenu, type DropdownItem } from '../markdown';
import './exportMenu.css';
import { EXPORT_FORMATS, exportReply, type ExportFormat } from './exportReply';

export interface ExportMenuProps {
  text: string;
  /** While the reply still streams nothing is exported. */
  disabled?: boolean;
}

export function ExportMenu({ text, disabled = false }: ExportMenuProps) {
  const labels = useLabels();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const running = useRef(false);
  const names: Record<ExportFormat, string> = {
    md: labels.tlExportMd,
    doc: labels.tlExportDoc,
    pdf: labels.tlExportPdf,
    html: labels.tlExportHtml,
    jpg: labels.tlExportJpg,
  };
  const run = async (format: ExportFormat) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      const result = await exportReply(format, text);
      if (!result.ok) {
        if (result.error !== 'popup_blocked' && result.error !== 'empty') console.warn('[export] failed', result.error);
        setError(result.error === 'popup_blocked' ? labels.tlExportPopupBlocked : result.error === 'empty' ? labels.tlExportEmpty : labels.tlExportFailed);
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  const items: DropdownItem[] = EXPORT_FORMATS.map((format) => ({
    label: names[format],
    icon: 'download',
    disabled: disabled || busy,
    onClick: () => void run(format),
  }));
  return (
    <span className="cq-export" data-testid="reply-export">
      <DropdownMenu items={items} icon="download" align="left" triggerClassName="cq-row-action" triggerLabel={busy ? '…' : labels.tlExport} title={labels.tlExport} />
      {error && (
        <span className="cq-export-error" role="alert">
          {error}
        </span>
      )}
    </span>
  );
}
