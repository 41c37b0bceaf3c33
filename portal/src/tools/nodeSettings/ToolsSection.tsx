import { useLabels } from '../../ui/labels';

export interface NodeTool {
  name: string;
  category?: string;
  riskLevel?: string;
  requiresApproval?: boolean;
}

/** The tools a project's agent may use, read-only. */
export function ToolsSection({ tools }: { tools: readonly NodeTool[] | null }) {
  const labels = useLabels();
  return (
    <div className="cq-ns-section" data-section="tools">
      <div className="cq-muted cq-ns-hint">{labels.nsToolsHint}</div>
      {tools === null ? (
        <div className="cq-muted">…</div>
      ) : tools.length === 0 ? (
        <div className="cq-muted">{labels.none}</div>
      ) : (
        <div className="cq-table-wrap">
          <table className="cq-table cq-table-sm cq-ns-tools">
            <thead>
              <tr>
                <th>{labels.nsProviderName}</th>
                <th>{labels.nsCategory}</th>
                <th>{labels.nsRisk}</th>
                <th>{labels.nsApproval}</th>
              </tr>
            </thead>
            <tbody>
              {tools.map((t) => (
                <tr key={t.name} data-tool={t.name}>
                  <td className="cq-ns-mono">{t.name}</td>
                  <td>{t.category ?? ''}</td>
                  <td data-risk={t.riskLevel}>{t.riskLevel ?? ''}</td>
                  <td>{t.requiresApproval ? labels.nsYes : labels.nsNo}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
