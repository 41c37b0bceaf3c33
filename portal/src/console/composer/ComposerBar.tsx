// The bar under the composer's field: the provider, model and mode selectors, the attach buttons, the
// context meter and the run buttons (stop, continue, Send).
import { memo, type RefObject } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { formatTokenCount } from '../../ui/common/formatters';
import { providerDisplayName } from '../../ui/common/providerName';
import { composerControls, type ComposerProps } from '../chat/composerContract';
import { AttachMenu } from './AttachMenu';
import { meterFigures, meterWindow } from './contextMeter';
import { normalizeMode, PERMISSION_MODES, type LlmProvider, type PermissionMode } from './llmChoice';
import { modelOptions, type ModelSource } from './llmCommands';

export const OPEN_LLM_SETTINGS = '__open_llm_settings__';

/** What the bar's controls do; read at the time of the click, always the composer's latest. */
export interface BarActions {
  send(): void;
  changeMode(mode: PermissionMode): void;
  chooseProvider(id: string): void;
  chooseModel(model: string): void;
  openLlmSettings(): void;
  uploadFiles(files: File[]): void;
  uploadFolder(files: File[]): void;
  interrupt(): void;
  resume(): void;
}

export interface ComposerBarProps {
  providerId: string;
  providers: LlmProvider[];
  model: string;
  modelSource: ModelSource | null;
  mode: PermissionMode;
  busyWith: 'send' | 'command' | 'upload' | null;
  connected: boolean;
  /** Send is enabled. */
  canSend: boolean;
  status: ComposerProps['status'];
  contextUsage: ComposerProps['contextUsage'];
  actions: RefObject<BarActions>;
}

/**
 * The bar shows nothing the text changes but Send's state: it renders again only when one of its
 * properties changes, so a keystroke renders the field's part of the composer alone.
 */
export const ComposerBar = memo(function ComposerBar(props: ComposerBarProps) {
  const labels = useLabels();
  const act = () => props.actions.current!;
  const contextUsage = props.contextUsage;
  const contextWindow = meterWindow(props.modelSource?.modelMeta, props.model);
  const meter = contextUsage && contextWindow ? meterFigures(contextUsage.used, contextWindow.tokens) : null;
  // "~" marks a figure that is only estimated: the usage by the node, the window by the model table.
  const meterTexts = {
    used: (contextUsage?.estimated ? '~' : '') + formatTokenCount(contextUsage?.used ?? 0),
    total: (contextWindow?.fromApi ? '' : '~') + formatTokenCount(contextWindow?.tokens ?? 0),
    estimated: !!contextUsage?.estimated || !contextWindow?.fromApi,
  };
  const controls = composerControls(props.status);
  const modeLabels: Record<PermissionMode, string> = {
    auto: labels.modeAuto,
    interactive: labels.modeInteractive,
    plan: labels.modePlan,
    discuss: labels.modeDiscuss,
  };
  return (
    <div className="cq-composer-bar">
      <select
        className="cq-provider-select"
        aria-label={labels.llmConfig}
        value={props.providerId}
        onChange={(e) => (e.target.value === OPEN_LLM_SETTINGS ? act().openLlmSettings() : act().chooseProvider(e.target.value))}
      >
        <option value="">{labels.workspaceDefault}</option>
        {props.providers.map((p) => (
          <option key={p.id} value={p.id}>
            {providerDisplayName(p, labels.builtinModelName)}
            {p.global ? ` · ${labels.globalScope}` : ''}
            {p.hasApiKey ? '' : ` (${labels.noApiKey})`}
          </option>
        ))}
        <option value={OPEN_LLM_SETTINGS}>⚙ {labels.llmConfigure}…</option>
      </select>
      <select className="cq-model-select" aria-label={labels.cmdModel} value={props.model} onChange={(e) => act().chooseModel(e.target.value)}>
        {modelOptions(props.modelSource, props.model, labels.nonChatModel).map((m) => (
          <option key={m.id} value={m.id}>
            {m.label}
          </option>
        ))}
      </select>
      <select
        className="cq-mode-select"
        aria-label={labels.modeLabel}
        title={labels.modeHint}
        value={props.mode}
        onChange={(e) => act().changeMode(normalizeMode(e.target.value))}
      >
        {PERMISSION_MODES.map((m) => (
          <option key={m} value={m}>
            {modeLabels[m]}
          </option>
        ))}
      </select>
      <AttachMenu disabled={props.busyWith === 'upload' || !props.connected} onFiles={(files) => act().uploadFiles(files)} onFolder={(files) => act().uploadFolder(files)} />
      {props.busyWith === 'upload' && <span className="cq-muted">{labels.ftUploading}</span>}
      {meter && (
        <span
          className={`cq-ctx-meter cq-ctx-${meter.level}`}
          title={labels.ctxUsageTip
            .replace('{used}', meterTexts.used)
            .replace('{total}', meterTexts.total)
            .replace('{pct}', String(meter.percent))
            .replace('{estimated}', meterTexts.estimated ? labels.ctxUsageEstimated : '')}
          aria-label={`${labels.ctxUsage} ${meterTexts.used}/${meterTexts.total} ${meter.percent}%`}
        >
          <span className="cq-ctx-bar" style={{ width: `${meter.fill}%` }} />
          {meterTexts.used}/{meterTexts.total} {meter.percent}%
        </span>
      )}
      <span className="cq-composer-run">
        {controls.running && <span className="cq-muted" data-testid="composer-running">{labels.running}</span>}
        {controls.canStop && (
          <button
            type="button"
            className="cq-btn cq-small cq-danger"
            data-action="interrupt"
            title={controls.waiting ? labels.stopTask : labels.interrupt}
            aria-label={controls.waiting ? labels.stopTask : labels.interrupt}
            onClick={() => act().interrupt()}
          >
            <Icon name="stop" size={13} />
          </button>
        )}
        {controls.canResume && (
          <button type="button" className="cq-btn cq-small" data-action="resume" onClick={() => act().resume()}>
            <Icon name="play" size={13} />
            {labels.resume}
          </button>
        )}
        <button
          type="button"
          className="cq-btn cq-small cq-primary"
          data-action="send"
          title={!props.connected ? labels.notConnected : controls.running ? labels.steerPlaceholder : labels.send}
          disabled={!props.canSend}
          onClick={() => act().send()}
        >
          <Icon name="send" size={13} />
          {labels.send}
        </button>
      </span>
    </div>
  );
});
