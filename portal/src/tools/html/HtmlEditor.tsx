// An HTML file: its source in the code editor beside the page as it would look, with the project's assets
// inlined, in a sandboxed frame.

import { useState } from 'react';
import type { NodeClient } from '../../lib/node/types';
import { CodeEditor } from '../editor';
import { ViewSwitch, type EditorView } from '../markdown/ViewSwitch';
import '../markdown/markdownEditor.css';
import { HtmlPreview } from './HtmlPreview';
import { useHtmlPreview } from './useHtmlPreview';
import './htmlPreview.css';

export interface HtmlEditorProps {
  value: string;
  onChange: (text: string) => void;
  readOnly?: boolean;
  filename?: string;
  client?: NodeClient | null;
  projectId?: string | null;
  path?: string | null;
}

export function HtmlEditor({ value, onChange, readOnly = false, filename = '', client, projectId, path }: HtmlEditorProps) {
  const [view, setView] = useState<EditorView>('split');
  const preview = useHtmlPreview({ client, projectId, path: path ?? filename, source: value, enabled: view !== 'edit' });
  return (
    <div className={`mde-root cq-view-${view}`} data-testid="html-editor">
      <div className="mde-toolbar">
        <span className="mde-spacer" />
        <ViewSwitch view={view} onChange={setView} />
      </div>
      <div className="mde-panes">
        <div className="mde-source hte-source">
          <CodeEditor value={value} onChange={onChange} filename={filename} readOnly={readOnly} />
        </div>
        <div className="mde-preview hte-preview">
          <HtmlPreview srcdoc={preview.srcdoc} status={preview.status} error={preview.error} skipped={preview.skipped} />
        </div>
      </div>
    </div>
  );
}
