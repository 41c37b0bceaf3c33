// The model section of the node settings: one card per provider with its form, the preset buttons,
// the default choice, the built-in model's balance and refresh, and the save.

import { memo, useCallback, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { NodeClient } from '../../lib/node';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { flushTypedText } from '../../ui/widgets/heldTyping';
import { LlmBalanceDialog } from '../llm/LlmBalanceDialog';
import { PresetBar } from './PresetBar';
import { ProviderCardHead, type CardHeadActions } from './ProviderCardHead';
import { DefaultProviderForm, GuidedProviderForm, type ProviderFormProps } from './ProviderForms';
import {
  afterSave,
  applyFetchedModels,
  llmViewOf,
  PROVIDER_PRESETS,
  presetName,
  removeRow,
  rowFromPreset,
  savePayload,
  type LlmView,
  type ProviderRow,
} from './providers';
import type { PanelStatus } from './status';

export interface ModelSectionProps {
  client: NodeClient;
  view: LlmView;
  setView: (update: (v: LlmView) => LlmView) => void;
  expanded: ReadonlySet<string>;
  setExpanded: (update: (s: Set<string>) => Set<string>) => void;
  providerForm: 'default' | 'guide';
  status: PanelStatus | null;
  setStatus: (s: PanelStatus | null) => void;
  setError: (text: string | null) => void;
  onChanged?: () => void;
  onLlmChanged?: () => void;
  onOpenTopup?: (amount: number | null, close: () => void) => void;
  /** The node now holds these settings. */
  onSaved?: (saved: LlmView) => void;
  statusNode: React.ReactNode;
}


// A keystroke in one provider's form renders that form alone, not every open form in the list. A form's
// callbacks reach the section's latest handlers through a ref and carry only their row, which is compared.
const sameFormData = (a: ProviderFormProps, b: ProviderFormProps) => a.row === b.row && a.fetched === b.fetched && a.fetching === b.fetching;
const FORMS = { default: memo(DefaultProviderForm, sameFormData), guide: memo(GuidedProviderForm, sameFormData) };

export function ModelSection(props: ModelSectionProps) {
  const { client, view, setView, expanded, setExpanded, setStatus, setError } = props;
  const labels = useLabels();
  // Model lists fetched in this visit, per provider id; they last as long as the panel.
  const [fetched, setFetched] = useState<Record<string, string[]>>({});
  const [fetchingId, setFetchingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [balanceOpen, setBalanceOpen] = useState(false);

  const patchRow = (id: string, patch: Partial<ProviderRow>) =>
    setView((v) => ({ ...v, rows: v.rows.map((r) => (r.id === id ? { ...r, ...patch } : r)) }));

  const addPreset = (presetId: string) => {
    const preset = PROVIDER_PRESETS.find((p) => p.id === presetId)!;
    const row = rowFromPreset(preset, presetName(preset, labels));
    setView((v) => ({ rows: [...v.rows, row], defaultId: v.defaultId ?? row.id }));
    setExpanded((s) => new Set(s).add(row.id));
  };

  const fetchModels = async (row: ProviderRow) => {
    setError(null);
    setStatus(null);
    setFetchingId(row.id);
    try {
      const key = row.apiKey.trim();
      const answer = await client.nodeLlmModels<{ models?: unknown; nonChat?: unknown; modelMeta?: unknown }>({
        baseURL: row.baseURL.trim(),
        ...(key ? { apiKey: key } : {}),
        providerId: row.id,
      });
      const models = Array.isArray(answer?.models) ? answer.models.filter((m): m is string => typeof m === 'string') : [];
      setFetched((f) => ({ ...f, [row.id]: models }));
      if (models.length === 0) {
        setStatus({ kind: 'err', text: labels.configRefreshEmpty });
        return;
      }
      setView((v) => ({ ...v, rows: v.rows.map((r) => (r.id === row.id ? applyFetchedModels(r, answer ?? {}) : r)) }));
      setStatus({ kind: 'ok', text: `${labels.configRefresh} ✓ ${models.length}` });
    } catch (e) {
      setStatus({ kind: 'err', text: errorLabel(labels, e) });
    } finally {
      setFetchingId(null);
    }
  };

  const refreshBuiltin = async () => {
    setRefreshing(true);
    setError(null);
    try {
      const answer = await client.refreshBuiltinLlm<{ ok?: boolean; reason?: string; view?: unknown }>();
      if (!answer?.ok) {
        setStatus({ kind: 'err', text: answer?.reason || labels.nsBuiltinUnavailable });
        return;
      }
      if (answer.view) {
        const next = llmViewOf(answer.view);
        setView(() => next);
        props.onSaved?.(next);
        setExpanded(() => new Set(next.rows.filter((r) => !r.hasApiKey).map((r) => r.id)));
      }
      setStatus({ kind: 'ok', text: labels.nsBuiltinRefreshed });
      props.onLlmChanged?.();
    } catch (e) {
      setError(errorLabel(labels, e));
    } finally {
      setRefreshing(false);
    }
  };

  const save = async () => {
    setSaving(true);
    setStatus(null);
    try {
      await client.updateNodeLlm(savePayload(view.rows, view.defaultId));
      setView((v) => ({ ...v, rows: afterSave(v.rows) }));
      // Edits made while the save ran stay unsaved.
      props.onSaved?.({ ...view, rows: afterSave(view.rows) });
      setStatus({ kind: 'ok', text: labels.configSaved, saved: true });
      props.onChanged?.();
      props.onLlmChanged?.();
    } catch (e) {
      setStatus({ kind: 'err', text: errorLabel(labels, e) });
    } finally {
      setSaving(false);
    }
  };

  // The forms, the heads and the preset bar reach this render's handlers through one ref and one object for
  // the section's life: they render again only when their own row (or the labels) change, not on every key
  // typed into a form.
  const latest = useRef({ view, patchRow, fetchModels, setView, setExpanded, addPreset, refreshBuiltin, save });
  latest.current = { view, patchRow, fetchModels, setView, setExpanded, addPreset, refreshBuiltin, save };
  // A form's fields hand their typing over at rest: a save or a fetch takes it first, and then acts on the
  // state drawn with it (this ref's next value), whether or not the field lost the focus to get here.
  const withTypedText = (act: () => void) => {
    flushSync(flushTypedText);
    act();
  };
  const headActions = useRef<CardHeadActions>({
    toggle: (id) =>
      latest.current.setExpanded((s) => {
        const next = new Set(s);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    makeDefault: (id) => latest.current.setView((v) => ({ ...v, defaultId: id })),
    remove: (id) => latest.current.setView((v) => removeRow(v, id)),
    openBalance: () => setBalanceOpen(true),
    refreshBuiltin: () => void latest.current.refreshBuiltin(),
  }).current;
  const addPresetNow = useCallback((presetId: string) => latest.current.addPreset(presetId), []);

  return (
    <div className="cq-ns-section" data-section="llm">
      <div className="cq-ns-head">
        <b>{formatLabel(labels.nsLlmCount, { n: view.rows.length }, labels.lang)}</b>
        <span className="cq-muted">{labels.nsLlmNodeHint}</span>
      </div>
      <PresetBar onAdd={addPresetNow} />
      {view.rows.length === 0 && (
        <div className="cq-ns-empty cq-muted">
          <div>{labels.nsProvidersEmpty}</div>
          <div>{labels.nsBuiltinConnectHint}</div>
        </div>
      )}
      {view.rows.map((row) => {
        const open = expanded.has(row.id);
        const isDefault = view.defaultId === row.id;
        const Form = FORMS[props.providerForm];
        return (
          <div key={row.id} className={'cq-ns-card' + (isDefault ? ' cq-ns-card-default' : '')} data-provider={row.id}>
            <ProviderCardHead row={row} open={open} isDefault={isDefault} refreshing={refreshing} actions={headActions} />
            {open && (
              <Form
                row={row}
                fetched={fetched[row.id] ?? null}
                fetching={fetchingId === row.id}
                onChange={(patch) => latest.current.patchRow(row.id, patch)}
                onFetch={() =>
                  withTypedText(() => {
                    const current = latest.current.view.rows.find((r) => r.id === row.id);
                    if (current) void latest.current.fetchModels(current);
                  })
                }
              />
            )}
          </div>
        );
      })}
      {props.statusNode}
      <div className="cq-ns-actions">
        <ConsoleButton variant="primary" className="cq-ns-save" disabled={saving} onClick={() => withTypedText(() => void latest.current.save())}>
          {saving ? labels.saving : labels.save}
        </ConsoleButton>
      </div>
      {balanceOpen && (
        <LlmBalanceDialog
          client={client}
          onTopup={props.onOpenTopup ? (amount) => props.onOpenTopup!(amount, () => setBalanceOpen(false)) : undefined}
          onClose={() => setBalanceOpen(false)}
        />
      )}
    </div>
  );
}
