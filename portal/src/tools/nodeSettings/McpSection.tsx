// The MCP section of the node settings: one card per server of the project, edited here and sent to the
// node only on save; a test asks the node to start the server once and list its tools.

import { useState, type ReactNode } from 'react';
import type { NodeClient } from '../../lib/node';
import { punctuation } from '../../i18n';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { emptyRow, mcpSaveFault, rowsFromAnswer, serverFromRow, type McpRow, type McpType } from './mcp';
import type { PanelStatus } from './status';

export interface McpSectionProps {
  client: NodeClient;
  projectId: string;
  rows: McpRow[] | null;
  setRows: (update: (rows: McpRow[]) => McpRow[]) => void;
  replaceRows: (rows: McpRow[]) => void;
  /** The rows differ from what the node holds (a removal counts like any other edit). */
  dirty?: boolean;
  setStatus: (s: PanelStatus | null) => void;
  statusNode: ReactNode;
}


/**
 * The node's own words for a locked server, shown to a reader of Chinese, the language the node writes
 * them in; any other language gets the dictionary's explanation, the node's words staying in the tooltip.
 */
function lockedReason(reason: string, lang: string): string | null {
  return reason && lang.startsWith('zh') ? reason : null;
}

export function McpSection({ client, projectId, rows, setRows, replaceRows, dirty = false, setStatus, statusNode }: McpSectionProps) {
  const labels = useLabels();
  const [saving, setSaving] = useState(false);
  if (rows === null) {
    return (
      <div className="cq-ns-section" data-section="mcp">
        <div className="cq-muted">…</div>
      </div>
    );
  }
  const patch = (key: string, change: Partial<McpRow>) => setRows((list) => list.map((r) => (r.key === key ? { ...r, ...change } : r)));
  const locked = rows.find((r) => !r.editable);
  // Removing the last editable server leaves only read-only ones: the save must still be there to send that.
  const anyEditable = rows.some((r) => r.editable) || dirty;

  const test = async (row: McpRow) => {
    if (!row.name.trim()) {
      patch(row.key, { result: { ok: false, text: labels.nsMcpInvalidName } });
      return;
    }
    patch(row.key, { testing: true, result: null });
    try {
      const answer = await client.testMcp<{ ok?: boolean; tools?: unknown; error?: string }>(projectId, serverFromRow(row));
      const result = answer?.ok
        ? { ok: true, text: formatLabel(labels.nsMcpTestOk, { tools: Array.isArray(answer.tools) ? answer.tools.length : 0 }, labels.lang) }
        : { ok: false, text: `${labels.nsMcpTestFail}: ${answer?.error ?? ''}` };
      patch(row.key, { testing: false, result });
    } catch (e) {
      patch(row.key, { testing: false, result: { ok: false, text: `${labels.nsMcpTestFail}: ${errorLabel(labels, e)}` } });
    }
  };

  const save = async () => {
    const fault = mcpSaveFault(rows, labels);
    if (fault) {
      setStatus({ kind: 'err', text: fault });
      return;
    }
    setSaving(true);
    setStatus(null);
    try {
      await client.updateMcp(projectId, rows.filter((r) => r.editable).map(serverFromRow));
      replaceRows(rowsFromAnswer(await client.listMcp(projectId)));
      setStatus({ kind: 'ok', text: labels.configSaved, saved: true });
    } catch (e) {
      setStatus({ kind: 'err', text: errorLabel(labels, e) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="cq-ns-section" data-section="mcp">
      <div className="cq-muted cq-ns-hint">{labels.nsMcpHint}</div>
      {locked && (
        <div className="cq-ns-note" title={locked.readonlyReason || undefined}>
          {lockedReason(locked.readonlyReason, labels.lang) ?? labels.nsMcpReadonly}
        </div>
      )}
      {rows.length === 0 && <div className="cq-muted">{labels.nsMcpEmpty}</div>}
      {!anyEditable && <div className="cq-muted cq-ns-hint cq-mcp-no-add">{labels.nsMcpNoAdd}</div>}
      {rows.map((row) => (
        <McpCard key={row.key} row={row} onPatch={(c) => patch(row.key, c)} onTest={() => void test(row)} onRemove={() => setRows((list) => list.filter((r) => r.key !== row.key))} />
      ))}
      {anyEditable && (
        <>
          <div className="cq-ns-actions cq-ns-actions-start">
            <ConsoleButton size="sm" className="cq-mcp-add" onClick={() => setRows((list) => [...list, emptyRow()])}>
              <Icon name="plus" size={12} />
              {labels.nsMcpAdd}
            </ConsoleButton>
            <ConsoleButton variant="primary" className="cq-mcp-save" disabled={saving} onClick={() => void save()}>
              {saving ? labels.saving : labels.save}
            </ConsoleButton>
          </div>
          <div className="cq-muted cq-ns-hint">{labels.nsMcpSaveHint}</div>
        </>
      )}
      {statusNode}
    </div>
  );
}

function McpCard({ row, onPatch, onTest, onRemove }: { row: McpRow; onPatch: (c: Partial<McpRow>) => void; onTest: () => void; onRemove: () => void }) {
  const labels = useLabels();
  const isBuiltin = row.type === 'builtin';
  const ro = !row.editable;
  return (
    <div className="cq-ns-card cq-mcp-card" data-mcp={row.name}>
      <div className="cq-ns-card-head">
        <span className="cq-ns-badge cq-ns-mono">{row.type}</span>
        {isBuiltin && <span className="cq-ns-badge">{labels.nsMcpBuiltin}</span>}
        {row.result && (
          <span className={row.result.ok ? 'cq-ns-ok' : 'cq-err-text'} data-testid="mcp-result">
            {row.result.text}
          </span>
        )}
        <span className="cq-grow" />
        <label className="cq-ns-check">
          <input type="checkbox" name="enabled" checked={row.enabled} disabled={ro} onChange={(e) => onPatch({ enabled: e.target.checked })} />
          {labels.nsMcpEnabled}
        </label>
        <ConsoleButton size="sm" className="cq-mcp-test" disabled={ro || row.testing} onClick={onTest}>
          {row.testing ? labels.nsMcpTesting : labels.nsMcpTest}
        </ConsoleButton>
        {row.removable && (
          <ConsoleButton size="sm" variant="ghost" className="cq-mcp-remove" disabled={ro} aria-label={labels.delete} title={labels.delete} onClick={onRemove}>
            <Icon name="trash" size={13} />
          </ConsoleButton>
        )}
      </div>
      <div className="cq-ns-form">
        <div className="cq-ns-field">
          <span className="cq-ns-label">{labels.nsMcpName}</span>
          <div className="cq-ns-control">
            <input name="mcpName" value={row.name} readOnly={ro || isBuiltin} placeholder="github" onChange={(e) => onPatch({ name: e.target.value })} />
          </div>
        </div>
        <div className="cq-ns-field">
          <span className="cq-ns-label">{labels.nsMcpType}</span>
          <div className="cq-ns-control">
            {isBuiltin ? (
              <input value={row.type} readOnly />
            ) : (
              <select name="mcpType" value={row.type} disabled={ro} onChange={(e) => onPatch({ type: e.target.value as McpType })}>
                <option value="stdio">stdio</option>
                <option value="http">http</option>
                <option value="sse">sse</option>
              </select>
            )}
          </div>
        </div>
        {row.type === 'stdio' && (
          <>
            <div className="cq-ns-field">
              <span className="cq-ns-label">{labels.nsMcpCommand}</span>
              <div className="cq-ns-control">
                <input
                  name="mcpCommand"
                  value={row.command}
                  readOnly={ro}
                  placeholder="npx -y @modelcontextprotocol/server-filesystem /path"
                  onChange={(e) => onPatch({ command: e.target.value })}
                />
              </div>
            </div>
            <div className="cq-ns-field">
              <span className="cq-ns-label">
                {labels.nsMcpEnv + punctuation(labels.lang).aside(labels.nsMcpKvHint)}
              </span>
              <div className="cq-ns-control">
                <textarea name="mcpEnv" rows={2} value={row.envText} readOnly={ro} placeholder="API_TOKEN=xxxx" onChange={(e) => onPatch({ envText: e.target.value })} />
              </div>
            </div>
          </>
        )}
        {(row.type === 'http' || row.type === 'sse') && (
          <>
            <div className="cq-ns-field">
              <span className="cq-ns-label">{labels.nsMcpUrl}</span>
              <div className="cq-ns-control">
                <input name="mcpUrl" value={row.url} readOnly={ro} placeholder="https://mcp.example.com/mcp" onChange={(e) => onPatch({ url: e.target.value })} />
              </div>
            </div>
            <div className="cq-ns-field">
              <span className="cq-ns-label">
                {labels.nsMcpHeaders + punctuation(labels.lang).aside(labels.nsMcpKvHint)}
              </span>
              <div className="cq-ns-control">
                <textarea
                  name="mcpHeaders"
                  rows={2}
                  value={row.headersText}
                  readOnly={ro}
                  placeholder="Authorization=Bearer xxxx"
                  onChange={(e) => onPatch({ headersText: e.target.value })}
                />
              </div>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
