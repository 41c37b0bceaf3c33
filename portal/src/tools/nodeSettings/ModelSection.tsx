// The model section of the node settings: one card per provider with its form, the preset buttons,
// the default choice, the built-in model's balance and refresh, and the save.

import { memo, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { providerDisplayName } from '../../ui/common';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { LlmBalanceDialog } from '../llm/LlmBalanceDialog';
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

  const handlers = useRef({ patchRow, fetchModels });
  handlers.current = { patchRow, fetchModels };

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
      setStatus({ kind: 'ok', text: labels.configSaved });
      props.onChanged?.();
      props.onLlmChanged?.();
    } catch (e) {
      setStatus({ kind: 'err', text: errorLabel(labels, e) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="cq-ns-section" data-section="llm">
      <div className="cq-ns-head">
        <b>{formatLabel(labels.nsLlmCount, { n: view.rows.length }, labels.lang)}</b>
        <span className="cq-muted">{labels.nsLlmNodeHint}</span>
      </div>
      <div className="cq-ns-presets">
        <span className="cq-muted">{labels.nsAddProvider}</span>
        {PROVIDER_PRESETS.map((p) => (
          <ConsoleButton key={p.id} size="sm" data-preset={p.id} title={p.baseURL || labels.presetNoEndpoint} onClick={() => addPreset(p.id)}>
            <Icon name="plus" size={12} />
            {presetName(p, labels)}
          </ConsoleButton>
        ))}
      </div>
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
            <div className="cq-ns-card-head">
              <button
                type="button"
                className="cq-ns-toggle"
                aria-expanded={open}
                onClick={() => setExpanded((s) => {
                  const next = new Set(s);
                  if (!next.delete(row.id)) next.add(row.id);
                  return next;
                })}
              >
                <Icon name={open ? 'chevronDown' : 'chevronRight'} size={14} />
                <span className="cq-ns-card-name">{providerDisplayName(row, labels.builtinModelName) || labels.nsUnnamed}</span>
                <span className="cq-muted cq-ns-card-model">{row.model}</span>
              </button>
              {row.global ? (
                <>
                  <span className="cq-ns-badge">{labels.nsGlobal}</span>
                  <span className="cq-muted cq-ns-hint">{labels.nsGlobalHint}</span>
                </>
              ) : (
                <>
                  {row.builtin && <span className="cq-ns-badge">{labels.nsBuiltin}</span>}
                  <ConsoleButton size="sm" className="cq-ns-default" disabled={isDefault} onClick={() => setView((v) => ({ ...v, defaultId: row.id }))}>
                    {isDefault ? labels.nsDefault : labels.nsSetDefault}
                  </ConsoleButton>
                  {row.builtin ? (
                    <>
                      <ConsoleButton size="sm" className="cq-ns-balance" onClick={() => setBalanceOpen(true)}>
                        {labels.llmBalanceTitle}
                      </ConsoleButton>
                      <ConsoleButton size="sm" className="cq-ns-builtin-refresh" disabled={refreshing} title={labels.nsBuiltinHint} onClick={() => void refreshBuiltin()}>
                        {refreshing ? labels.nsRefreshing : labels.nsBuiltinRefresh}
                      </ConsoleButton>
                    </>
                  ) : (
                    <ConsoleButton size="sm" variant="ghost" className="cq-ns-delete" aria-label={labels.delete} title={labels.delete} onClick={() => setView((v) => removeRow(v, row.id))}>
                      <Icon name="trash" size={13} />
                    </ConsoleButton>
                  )}
                </>
              )}
            </div>
            {open && (
              <Form
                row={row}
                fetched={fetched[row.id] ?? null}
                fetching={fetchingId === row.id}
                onChange={(patch) => handlers.current.patchRow(row.id, patch)}
                onFetch={() => void handlers.current.fetchModels(row)}
              />
            )}
          </div>
        );
      })}
      {props.statusNode}
      <div className="cq-ns-actions">
        <ConsoleButton variant="primary" className="cq-ns-save" disabled={saving} onClick={() => void save()}>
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
