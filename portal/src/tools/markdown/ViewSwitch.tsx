import { useLabels } from '../../ui/labels';

export type EditorView = 'edit' | 'split' | 'preview';

/** The three views of the Markdown and HTML editors. */
export function ViewSwitch({ view, onChange }: { view: EditorView; onChange: (v: EditorView) => void }) {
  const labels = useLabels();
  const items: Array<[EditorView, string]> = [
    ['edit', labels.mdViewEdit],
    ['split', labels.mdViewSplit],
    ['preview', labels.mdViewPreview],
  ];
  return (
    <span className="mde-views" role="group">
      {items.map(([v, label]) => (
        <button key={v} type="button" className={v === view ? 'mde-view mde-view-on' : 'mde-view'} aria-pressed={v === view} onClick={() => onChange(v)}>
          {label}
        </button>
      ))}
    </span>
  );
}
