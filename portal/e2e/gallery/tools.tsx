// A development page for the workspace tools that no host page mounts yet: the file viewer (and through it
// the code editor, image viewer and PDF viewer) on the local node given by the desktop globals.
//   tools.html?file=<path>[&project=<id>][&theme=dark][&line=<n>]
//   tools.html?bench=<characters>: the code editor alone on a generated source text (keystroke benchmark)
//   tools.html?file=<path>&gateway=<Base64 JSON {url, auth, scope, nodeId}>: the file of a remote node, through
//   the gateway client (a terminal credential from the Hub)
import { StrictMode, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../src/styles/index.css';
import { loadDictionary } from '../../src/i18n';
import { getLocalNode } from '../../src/lib/desktop/env';
import { createNodeClient } from '../../src/lib/node/createNodeClient';
import '../../src/lib/node/gateway';
import { CodeEditor } from '../../src/tools/editor';
import { FileViewer, type CloseSaveFailure } from '../../src/tools/viewers';

const params = new URLSearchParams(location.search);

function sourceText(chars: number): string {
  const lines: string[] = [];
  let n = 0;
  for (let i = 0; n < chars; i++) {
    const line = i % 10 === 0 ? `export function f${i}(x: number): string {` : i % 10 === 9 ? '}' : `  const v${i} = "s" + x * ${i}; // line ${i}`;
    lines.push(line);
    n += line.length + 1;
  }
  return lines.join('\n');
}

function EditorBench({ chars }: { chars: number }) {
  const [text, setText] = useState(() => sourceText(chars));
  // The browser's own text area with the same text and metrics, nothing of ours: the floor to compare with.
  if (params.get('bare')) {
    return (
      <textarea
        className="cq-code-input"
        defaultValue={text}
        wrap="off"
        spellCheck={false}
        style={{ position: 'fixed', inset: 0, font: '12.5px/20px monospace', whiteSpace: 'pre', tabSize: 4 }}
      />
    );
  }
  return (
    <div style={{ height: '100vh' }} id="bench-model" data-chars={text.length}>
      <CodeEditor value={text} onChange={setText} filename="bench.ts" />
    </div>
  );
}

/** A remote node's client options from the "gateway" parameter, or null. */
function gatewayNode() {
  const raw = params.get('gateway');
  if (!raw) return null;
  const cred = JSON.parse(atob(raw)) as { url: string; auth: string; scope: string[]; nodeId: string };
  return {
    descriptor: { id: cred.nodeId, label: cred.nodeId, mode: 'gateway' as const, endpoint: cred.url, managed: false, admin: false },
    gateway: cred,
  };
}

function ToolsGallery() {
  const bench = params.get('bench');
  if (bench) return <EditorBench chars={Number(bench)} />;
  const options = gatewayNode() ?? getLocalNode();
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

// The tools are drawn here without a language provider, in the reference language: its table is loaded
// first, since the pages only look it up.
await loadDictionary('zh');
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToolsGallery />
  </StrictMode>,
);
