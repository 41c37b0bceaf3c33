// The first run of a node without a usable model: the choice between the hosted models (after signing
// in) and the user's own provider key, then that choice's step.

import { useEffect, useState } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import type { NodeClient } from '../../lib/node';
import { anyProviderHasKey } from '../chat/useModelCheck';
import { hostedSummary, isCloudChoicePending, openTopup, setCloudChoicePending, type HostedSummary } from './hostedStep';
import './onboarding.css';

export interface OnboardingDialogProps {
  client: NodeClient;
  /** The node's id: the pending choice is kept per node. */
  clientId: string;
  cloudLoggedIn: boolean;
  /** Some provider already has a key: starting is allowed whatever the hosted step says. */
  modelReady: boolean;
  /** Opens the sign-in; absent where signing in is not possible. */
  onOpenLogin?: () => void;
  /** Opens the node's model provider settings. */
  onOpenLlmSettings?: () => void;
  /** Changes whenever the model settings may have changed: the providers with a key are counted again. */
  llmCheckKey?: unknown;
  onDone: () => void;
}

type Step = 'choice' | 'hosted' | 'own';

export function OnboardingDialog(props: OnboardingDialogProps) {
  const { client, clientId, cloudLoggedIn } = props;
  const labels = useLabels();
  const [step, setStep] = useState<Step>(() => (isCloudChoicePending(clientId) && cloudLoggedIn ? 'hosted' : 'choice'));
  const [choice, setChoice] = useState<'hosted' | 'own'>('hosted');

  const finish = () => {
    setCloudChoicePending(clientId, false);
    props.onDone();
  };
  const toOwn = () => {
    setCloudChoicePending(clientId, false);
    setStep('own');
  };
  const onContinue = () => {
    if (choice === 'own') return toOwn();
    if (!cloudLoggedIn) {
      setCloudChoicePending(clientId, true);
      if (props.onOpenLogin) return props.onOpenLogin();
    }
    setStep('hosted');
  };

  return (
    <div className="cq-onboard" data-testid="onboarding" data-step={step}>
      <section className="cq-onboard-card" role="region" aria-labelledby="cq-onboard-title">
        <h2 id="cq-onboard-title" className="cq-onboard-title">
          {labels.onboardTitle}
        </h2>
        <p className="cq-onboard-subtitle">{labels.onboardSubtitle}</p>
        {step === 'choice' && (
          <>
            <div className="cq-onboard-options" role="radiogroup" aria-label={labels.onboardTitle}>
              <OptionCard
                selected={choice === 'hosted'}
                icon="globe"
                title={labels.onboardCloud}
                hint={labels.onboardCloudHint}
                tag={labels.onboardRecommended}
                note={props.onOpenLogin ? undefined : labels.onboardNoLogin}
                value="hosted"
                onSelect={() => setChoice('hosted')}
              />
              <OptionCard selected={choice === 'own'} icon="settings" title={labels.onboardOwn} hint={labels.onboardOwnHint} value="own" onSelect={() => setChoice('own')} />
            </div>
            <div className="cq-onboard-actions">
              <ConsoleButton variant="primary" data-action="continue" onClick={onContinue}>
                {choice === 'hosted' && !cloudLoggedIn ? labels.onboardContinueLogin : labels.onboardContinue}
              </ConsoleButton>
            </div>
          </>
        )}
        {step === 'hosted' && (
          <HostedStep client={client} loggedIn={cloudLoggedIn} modelReady={props.modelReady} onOpenLogin={props.onOpenLogin} onUseOwn={toOwn} onStart={finish} />
        )}
        {step === 'own' && (
          <OwnStep
            client={client}
            llmCheckKey={props.llmCheckKey}
            onOpenLlmSettings={props.onOpenLlmSettings}
            onCancel={() => {
              setCloudChoicePending(clientId, false);
              setStep('choice');
            }}
            onFinish={finish}
          />
        )}
      </section>
    </div>
  );
}

function OptionCard(props: { selected: boolean; icon: string; title: string; hint: string; tag?: string; note?: string; value: string; onSelect: () => void }) {
  return (
    <button type="button" role="radio" aria-checked={props.selected} className={'cq-onboard-option' + (props.selected ? ' is-selected' : '')} data-option={props.value} onClick={props.onSelect}>
      <Icon name={props.icon} size={20} />
      <span className="cq-onboard-option-text">
        <span className="cq-onboard-option-title">
          {props.title}
          {props.tag && <span className="cq-tag cq-onboard-tag">{props.tag}</span>}
        </span>
        <span className="cq-muted">{props.hint}</span>
        {props.note && <span className="cq-onboard-note">{props.note}</span>}
      </span>
    </button>
  );
}

function HostedStep(props: { client: NodeClient; loggedIn: boolean; modelReady: boolean; onOpenLogin?: () => void; onUseOwn: () => void; onStart: () => void }) {
  const labels = useLabels();
  const [summary, setSummary] = useState<HostedSummary | null>(null);
  useEffect(() => {
    let live = true;
    const call = <T,>(f: () => Promise<T>) => Promise.resolve().then(f);
    void Promise.allSettled([call(() => props.client.refreshBuiltinLlm()), call(() => props.client.getLlmBalance())]).then(([refresh, balance]) => {
      if (live) setSummary(hostedSummary(refresh, balance, labels));
    });
    return () => {
      live = false;
    };
    // Asked once per visit of the step.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.client]);

  if (!summary) {
    return (
      <div className="cq-onboard-loading" role="status">
        <span aria-hidden="true">…</span> {labels.onboardLoading}
      </div>
    );
  }
  return (
    <>
      <dl className="cq-onboard-summary" data-ready={summary.ready}>
        <dt>{labels.onboardModelLabel}</dt>
        <dd data-field="model">
          {summary.ready ? [summary.name, summary.model].filter(Boolean).join(' · ') : labels.onboardCloudUnavailable}
          {summary.failure && summary.failure !== labels.onboardCloudUnavailable && <div className="cq-onboard-reason">{summary.failure}</div>}
        </dd>
        <dt>{labels.onboardBalanceLabel}</dt>
        <dd data-field="balance">
          {summary.amount ?? '—'}
          {summary.topupUrl && (
            <button type="button" className="cq-link-btn cq-onboard-topup" title={labels.onboardTopupHint} onClick={() => openTopup(summary.topupUrl)}>
              {labels.onboardTopup}
            </button>
          )}
          {summary.amount === null && <div className="cq-onboard-reason">{summary.balanceNote}</div>}
        </dd>
      </dl>
      <div className="cq-onboard-actions">
        {!summary.ready && !props.loggedIn && props.onOpenLogin && <ConsoleButton onClick={props.onOpenLogin}>{labels.onboardRelogin}</ConsoleButton>}
        {!summary.ready && (
          <ConsoleButton data-action="use-own" onClick={props.onUseOwn}>
            {labels.onboardUseOwn}
          </ConsoleButton>
        )}
        <ConsoleButton variant="primary" data-action="start" disabled={!summary.ready && !props.modelReady} onClick={props.onStart}>
          {labels.onboardStart}
        </ConsoleButton>
      </div>
    </>
  );
}

function OwnStep(props: { client: NodeClient; llmCheckKey?: unknown; onOpenLlmSettings?: () => void; onCancel: () => void; onFinish: () => void }) {
  const labels = useLabels();
  const [keyed, setKeyed] = useState(0);
  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(() => props.client.getNodeLlm<{ providers?: Array<{ hasApiKey?: boolean }> }>())
      .then((answer) => {
        if (!live || anyProviderHasKey(answer) === null) return;
        setKeyed((answer.providers ?? []).filter((p) => p?.hasApiKey === true).length);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [props.client, props.llmCheckKey]);
  return (
    <>
      <button type="button" className="cq-onboard-settings" data-action="model-settings" onClick={props.onOpenLlmSettings}>
        <Icon name="settings" size={18} />
        <span>{formatLabel(labels.onboardModelSettings, { n: keyed }, labels.lang)}</span>
        <Icon name="chevronRight" size={16} />
      </button>
      <p className="cq-muted cq-onboard-hint">{labels.onboardModelSettingsHint}</p>
      <div className="cq-onboard-actions">
        <ConsoleButton onClick={props.onCancel}>{labels.cancel}</ConsoleButton>
        <ConsoleButton variant="primary" data-action="finish" disabled={keyed === 0} title={keyed === 0 ? labels.onboardSaveFirst : undefined} onClick={props.onFinish}>
          {labels.onboardFinish}
        </ConsoleButton>
      </div>
    </>
  );
}
