// A development page for the workspace tools that no host page mounts yet: the file viewer (and through it
// the code editor, image viewer and PDF viewer) on the local node given by the desktop globals.
//   tools.html?file=<path>[&project=<id>][&theme=dark][&line=<n>]
import { StrictMode, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../src/styles/index.css';
import { getLocalNode } from '../../src/lib/desktop/env';
import { createNodeClient } from '../../src/lib/node/createNodeClient';
import { FileViewer, type CloseSaveFailure } from '../../src/tools/viewers';

const params = new URLSearchParams(location.search);

function ToolsGallery() {
  const options = getLocalNode();
  const client = useMemo(() => (options ? createNodeClient(options) : null), [options?.descriptor.endpoint]);
  const [open, setOpen] = useState(true);
  const [failures, setFailures] = useState<CloseSaveFailure[]>([]);
  const file = params.get('file') ?? '';
  if (!client) return <p>no local node</p>;
  const line = params.get('line');
  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100vh' }}>
      <div style={{ display: 'flex', gap: 8, padding: 4, fontSize: 12 }}>
        <button type="button" id="toggle-viewer" onClick={() => setOpen((o) => !o)}>
          {open ? 'close viewer' : 'open viewer'}
        </button>
        <span id="close-failures">{failures.map((f) => `${f.path}: ${f.message}`).join('; ')}</span>
      </div>
      <div style={{ flex: 1, minHeight: 0, borderTop: '1px solid var(--vy-border)' }}>
        {open && (
          <FileViewer
            client={client}
            projectId={params.get('project') ?? ''}
            path={file}
            revealLine={line ? Number(line) : undefined}
            onCloseSaveFailed={(f) => setFailures((list) => [...list, f])}
          />
        )}
      </div>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToolsGallery />
  </StrictMode>,
);
