// The two forms of one provider row: the default form of the settings panel and the guided form of the
// onboarding, which leads from the key to the model list. Both edit the row through `onChange`; their text
// fields hand typing over once it rests (HeldTextInput), so a key does not draw the whole dialog.

import { memo, useId, useState } from 'react';
import { DEFAULT_CONTEXT_WINDOW, formatTokenCount, resolveContextWindow } from '../../ui/common';
import { punctuation } from '../../i18n';
import { formatLabel, useLabels, type ConsoleLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { HeldTextInput } from '../../ui/widgets/HeldTextInput';
import { SteadyText } from '../../ui/widgets/SteadyText';
import { TextInput } from '../../ui/widgets/TextInput';
import {
  capabilitiesFor,
  DEFAULT_PROVIDER_TIMEOUT_SECONDS,
  MODEL_CAPABILITIES,
  offersReasoning,
  timeoutFieldText,
  timeoutFromField,
  toggleCapability,
  type ApiMode,
  type ProviderRow,
  type ReasoningEffort,
} from './providers';

export interface ProviderFormProps {
  row: ProviderRow;
  /** The models fetched for this row in this visit, if any. */
  fetched: string[] | null;
  fetching: boolean;
  onChange: (patch: Partial<ProviderRow>) => void;
  onFetch: () => void;
}

type RowFieldProps = Pick<ProviderFormProps, 'row' | 'onChange'>;

/**
 * A field that reads only `keys` of its row, drawn again only when one of them changes: a key typed into
 * the model does not draw the name, endpoint, key and further fields again. Its change handler may be an
 * earlier one: every handler of a row patches that row through the section's latest state.
 */
function drawnOn(field: (props: RowFieldProps) => JSX.Element | null, keys: readonly (keyof ProviderRow)[]) {
  return memo(field, (a, b) => keys.every((k) => a.row[k] === b.row[k]));
}

const KEY_MASK = '••••••••••••';
const CAP_LABEL: Record<string, keyof ConsoleLabels> = { text: 'capText', image: 'capImage', audio: 'capAudio', video: 'capVideo' };

function Field({ label, title, children, className }: { label: string; title?: string; children: React.ReactNode; className?: string }) {
  return (
    <div className={'cq-ns-field' + (className ? ' ' + className : '')}>
      <span className="cq-ns-label" title={title}>
        {label}
      </span>
      <div className="cq-ns-control">{children}</div>
    </div>
  );
}

/**
 * The model's context window. It follows the typed model a moment after the typing rests, so its line is kept
 * while no model is typed: the fields below stay where the user is about to click.
 */
function ContextHint({ row }: { row: ProviderRow }) {
  const labels = useLabels();
  const window = resolveContextWindow(row.modelMeta, row.model);
  const p = punctuation(labels.lang);
  const text = (tokens: number, estimated: boolean) =>
    p.labelled(labels.contextWindow, formatTokenCount(tokens)) + (estimated ? p.aside(labels.contextWindowEstimated) : '');
  // Without a model, a text of the same kind holds the place.
  const shown = window ? text(window.tokens, !window.fromApi) : text(DEFAULT_CONTEXT_WINDOW, true);
  return <SteadyText className="cq-muted cq-ns-hint" texts={[shown]} shown={window ? 0 : null} />;
}

function Capabilities({ row, onChange }: Pick<ProviderFormProps, 'row' | 'onChange'>) {
  const labels = useLabels();
  const model = row.model.trim();
  const caps = capabilitiesFor(row.modelMeta, model);
  const locked = !model || row.global;
  return (
    <Field label={labels.modelCapabilities}>
      <div className="cq-ns-caps">
        {MODEL_CAPABILITIES.map((cap) => (
          <label key={cap} className="cq-ns-check">
            <input
              type="checkbox"
              data-cap={cap}
              checked={caps.includes(cap)}
              disabled={cap === 'text' || locked}
              onChange={(e) => onChange({ modelMeta: toggleCapability(row.modelMeta, model, cap, e.target.checked) })}
            />
            {labels[CAP_LABEL[cap]!]}
          </label>
        ))}
      </div>
      {/* Its hint changes as a model is typed: the place is kept for the longer one. */}
      <SteadyText
        className="cq-muted cq-ns-hint"
        texts={row.global ? [labels.modelCapabilitiesReadOnly] : [labels.modelCapabilitiesNeedModel, labels.modelCapabilitiesHint]}
        shown={row.global || !model ? 0 : 1}
      />
    </Field>
  );
}

const NameField = drawnOn(function NameField({ row, onChange }: RowFieldProps) {
  const labels = useLabels();
  return (
    <Field label={labels.nsProviderName}>
      <HeldTextInput name="providerName" aria-label={labels.nsProviderName} value={row.name} readOnly={row.global} onText={(name) => onChange({ name })} />
    </Field>
  );
}, ['name', 'global']);

const EndpointField = drawnOn(function EndpointField({ row, onChange }: RowFieldProps) {
  const labels = useLabels();
  const locked = row.global || row.builtin;
  return (
    <Field label={labels.nsProviderBaseUrl}>
      <HeldTextInput
        name="baseURL"
        value={row.baseURL}
        readOnly={locked}
        title={row.builtin ? labels.nsBuiltinLocked : undefined}
        placeholder="https://api.example.com/v1"
        onText={(baseURL) => onChange({ baseURL })}
      />
    </Field>
  );
}, ['baseURL', 'global', 'builtin']);

const ReasoningField = drawnOn(function ReasoningField({ row, onChange }: RowFieldProps) {
  const labels = useLabels();
  if (!offersReasoning(row)) return null;
  return (
    <Field label={labels.reasoningEffort}>
      <select
        name="reasoningEffort"
        aria-label={labels.reasoningEffort}
        value={row.reasoningEffort ?? ''}
        onChange={(e) => onChange({ reasoningEffort: (e.target.value || null) as ReasoningEffort | null })}
      >
        <option value="">{labels.reasoningDefault}</option>
        <option value="low">{labels.reasoningLow}</option>
        <option value="medium">{labels.reasoningMedium}</option>
        <option value="high">{labels.reasoningHigh}</option>
      </select>
    </Field>
  );
}, ['type', 'global', 'reasoningEffort']);

/** The key: a fixed mask while a stored key is kept (or for the built-in model), else a password input. */
const KeyInput = drawnOn(function KeyInput({ row, onChange }: RowFieldProps) {
  const labels = useLabels();
  if (row.builtin) {
    return (
      <span className="cq-ns-key-mask" title={labels.nsBuiltinLocked}>
        {KEY_MASK} <span className="cq-muted">{labels.nsBuiltinLocked}</span>
      </span>
    );
  }
  if (row.hasApiKey && !row.keyEditing) {
    return (
      <span className="cq-ns-key-mask">
        {KEY_MASK} <span className="cq-muted">{labels.nsKeyHidden}</span>
        <ConsoleButton size="sm" className="cq-ns-key-replace" onClick={() => onChange({ keyEditing: true })}>
          {labels.nsKeyReplace}
        </ConsoleButton>
      </span>
    );
  }
  return (
    <HeldTextInput
      type="password"
      name="apiKey"
      autoComplete="new-password"
      value={row.apiKey}
      placeholder={row.hasApiKey ? labels.nsKeyReplacePlaceholder : 'sk-xxxxxxxxxxxxxxxx'}
      onText={(apiKey) => onChange({ apiKey })}
    />
  );
}, ['builtin', 'hasApiKey', 'keyEditing', 'apiKey']);

const FurtherFields = drawnOn(function FurtherFields({ row, onChange }: RowFieldProps) {
  const labels = useLabels();
  const [timeoutText, setTimeoutText] = useState(() => timeoutFieldText(row.timeoutMs));
  return (
    <>
      {!row.builtin && (
        <Field label={labels.llmNoApiKey} title={labels.llmNoApiKeyHint}>
          <label className="cq-ns-check">
            <input type="checkbox" name="noApiKey" checked={row.noApiKey} onChange={(e) => onChange({ noApiKey: e.target.checked })} />
            {labels.llmNoApiKeyHint}
          </label>
        </Field>
      )}
      <Field label={labels.llmTimeout + punctuation(labels.lang).aside(labels.llmTimeoutUnit)} title={labels.llmTimeoutHint}>
        <input
          type="number"
          name="timeout"
          min={1}
          max={1800}
          step={1}
          value={timeoutText}
          placeholder={String(DEFAULT_PROVIDER_TIMEOUT_SECONDS)}
          onChange={(e) => {
            setTimeoutText(e.target.value);
            onChange({ timeoutMs: timeoutFromField(e.target.value) });
          }}
        />
      </Field>
      {!row.builtin && (
        <Field label={labels.llmApiMode} title={labels.llmApiModeHint}>
          <select name="apiMode" aria-label={labels.llmApiMode} value={row.apiMode ?? 'auto'} onChange={(e) => onChange({ apiMode: (e.target.value || 'auto') as ApiMode })}>
            <option value="auto">{labels.llmApiModeAuto}</option>
            <option value="responses">{labels.llmApiModeResponses}</option>
            <option value="chat">{labels.llmApiModeChat}</option>
          </select>
        </Field>
      )}
    </>
  );
}, ['builtin', 'noApiKey', 'apiMode']);

function NonChatHint({ row }: { row: ProviderRow }) {
  const labels = useLabels();
  if (row.nonChat.length === 0) return null;
  return <div className="cq-muted cq-ns-hint">{formatLabel(labels.nonChatCount, { n: row.nonChat.length }, labels.lang)}</div>;
}

export function DefaultProviderForm({ row, fetched, fetching, onChange, onFetch }: ProviderFormProps) {
  const labels = useLabels();
  const listId = useId();
  const suggestions = fetched ?? row.models;
  return (
    <div className="cq-ns-form" data-form="default">
      <NameField row={row} onChange={onChange} />
      <Field label={labels.nsProviderModel}>
        <div className="cq-ns-inline">
          <HeldTextInput
            name="model"
            list={listId}
            value={row.model}
            readOnly={row.global}
            placeholder={labels.nsRefreshModelHint}
            onText={(model) => onChange({ model })}
          />
          <ConsoleButton size="sm" className="cq-ns-fetch" disabled={row.global || fetching} onClick={onFetch}>
            {fetching ? labels.configFetching : labels.configRefresh}
          </ConsoleButton>
        </div>
        <datalist id={listId}>
          {suggestions.map((id) => {
            const window = row.modelMeta.find((m) => m.id === id)?.contextWindow;
            return (
              <option key={id} value={id}>
                {typeof window === 'number' && window > 0 ? formatTokenCount(window) : undefined}
              </option>
            );
          })}
        </datalist>
        <ContextHint row={row} />
        <NonChatHint row={row} />
      </Field>
      <Capabilities row={row} onChange={onChange} />
      <EndpointField row={row} onChange={onChange} />
      <ReasoningField row={row} onChange={onChange} />
      {!row.global && (
        <>
          <Field label={labels.nsProviderApiKey}>
            <KeyInput row={row} onChange={onChange} />
          </Field>
          <FurtherFields row={row} onChange={onChange} />
        </>
      )}
    </div>
  );
}

export function GuidedProviderForm({ row, fetched, fetching, onChange, onFetch }: ProviderFormProps) {
  const labels = useLabels();
  const [manual, setManual] = useState('');
  const choices = row.models.length > 0 ? row.models : (fetched ?? []);
  const keyOpen = !row.builtin && !(row.hasApiKey && !row.keyEditing) && !row.global;
  const addManual = () => {
    const id = manual.trim();
    if (!id) return;
    onChange({ models: row.models.includes(id) ? row.models : [...row.models, id], model: id });
    setManual('');
  };
  const fetchButton = (
    <ConsoleButton size="sm" className="cq-ns-fetch" disabled={row.global || fetching} onClick={onFetch}>
      {fetching ? labels.configFetching : labels.configRefresh}
    </ConsoleButton>
  );
  return (
    <div className="cq-ns-form" data-form="guide">
      <NameField row={row} onChange={onChange} />
      <EndpointField row={row} onChange={onChange} />
      <Capabilities row={row} onChange={onChange} />
      {!row.global && (
        <Field label={labels.nsProviderApiKey}>
          {keyOpen ? (
            <>
              <div className="cq-ns-inline">
                <KeyInput row={row} onChange={onChange} />
                {fetchButton}
              </div>
              <div className="cq-muted cq-ns-hint">{labels.nsKeyThenRefresh}</div>
            </>
          ) : (
            <div className="cq-ns-inline">
              <KeyInput row={row} onChange={onChange} />
              {fetchButton}
            </div>
          )}
        </Field>
      )}
      <Field label={labels.nsProviderModel}>
        {choices.length === 0 ? (
          <div className="cq-muted">{labels.nsModelPickEmpty}</div>
        ) : (
          <div className="cq-ns-chips" role="radiogroup" aria-label={labels.nsProviderModel}>
            {choices.map((id) => (
              <label key={id} className={'cq-ns-chip' + (row.model === id ? ' cq-active' : '')}>
                <input type="radio" name={'model-' + row.id} value={id} checked={row.model === id} disabled={row.global} onChange={() => onChange({ model: id })} />
                {id}
              </label>
            ))}
          </div>
        )}
        {!row.global && (
          <div className="cq-ns-inline">
            <TextInput
              name="manualModel"
              value={manual}
              placeholder={labels.nsModelManualPlaceholder}
              onChange={(e) => setManual(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                  e.preventDefault();
                  addManual();
                }
              }}
            />
            <ConsoleButton size="sm" className="cq-ns-model-add" disabled={!manual.trim()} onClick={addManual}>
              {labels.nsModelAdd}
            </ConsoleButton>
          </div>
        )}
        <div className="cq-muted cq-ns-hint">{labels.nsModelPickHint}</div>
        <ContextHint row={row} />
      </Field>
      <ReasoningField row={row} onChange={onChange} />
      {!row.global && <FurtherFields row={row} onChange={onChange} />}
    </div>
  );
}
