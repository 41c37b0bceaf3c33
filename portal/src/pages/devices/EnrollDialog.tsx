// The enrollment dialog: pick a group, ask the Hub for a code, show it with the three link commands; or show
// a group's manual pairing details. The tab owns the state so that its error block and top-up hint follow.

import { useI18n } from '../../i18n';
import type { EnrollmentCode, Fleet, FleetPairing } from '../../lib/hub/types';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { KeyValue } from '../../ui/widgets/KeyValue';
import { Modal } from '../../ui/widgets/Modal';
import { Select } from '../../ui/widgets/Select';
import { shareDate } from '../workspace/NodeCard';
import { CommandsRefused } from './CommandsRefused';
import { CopyText } from './CopyText';
import { enrollCommands, type EnrollCommands } from './enrollCommands';

export interface EnrollState {
  open: boolean;
  fleetId: string;
  code: EnrollmentCode | null;
  pairing: FleetPairing | null;
  busy: boolean;
}

export const CLOSED_ENROLL: EnrollState = { open: false, fleetId: '', code: null, pairing: null, busy: false };

/** The first named group, else the first group, else none. */
export function preselectedGroup(fleets: readonly Fleet[]): string {
  return (fleets.find((f) => !f.ungrouped) ?? fleets[0])?.id ?? '';
}

export const COMMAND_ROWS: ReadonlyArray<[keyof EnrollCommands, string]> = [
  ['hot', 'deviceGroup.byHot'],
  ['serve', 'deviceGroup.byServe'],
  ['docker', 'deviceGroup.byDocker'],
];

export interface EnrollDialogProps {
  fleets: Fleet[];
  state: EnrollState;
  hubBase: string;
  error: string;
  topupHint: boolean;
  onSelect: (fleetId: string) => void;
  onGenerate: () => void;
  onPairing: () => void;
  onRegenerate: () => void;
  onTopup: () => void;
  onClose: () => void;
}

function Mono({ children }: { children: string }) {
  return <code className="dv-mono">{children}</code>;
}

export function EnrollDialog(p: EnrollDialogProps) {
  const { t, locale } = useI18n();
  const { state, fleets } = p;
  const named = fleets.filter((f) => !f.ungrouped);
  const hasUngrouped = fleets.some((f) => f.ungrouped);
  const selected = fleets.find((f) => f.id === state.fleetId);
  const built = state.code ? enrollCommands(p.hubBase, state.code.code) : null;
  const expires = state.code?.expiresAt ? shareDate(state.code.expiresAt, locale) : '-';

  return (
    <Modal title={t('deviceGroup.enrollmentTitle')} icon="plus" onClose={p.onClose} className="dv-enroll">
      {p.error && <div className="msg-err">{p.error}</div>}
      {p.topupHint && (
        <Button variant="primary" size="small" onClick={p.onTopup}>
          {t('wsNodes.goTopup')}
        </Button>
      )}
      {state.code ? (
        <div className="dv-enroll-code" data-testid="enroll-code-view">
          <KeyValue k={t('deviceGroup.code')} v={<span className="dv-inline"><Mono>{state.code.code}</Mono><CopyText text={state.code.code} /></span>} />
          <KeyValue k={t('deviceGroup.expiresAt')} v={expires} />
          <KeyValue k={t('deviceGroups.name')} v={selected?.name ?? '-'} />
          <div className="notice">{t('wsNodes.enrollHint')}</div>
          {/* A code or Hub address that could break out of a shell line is never offered for pasting. */}
          {built && !built.ok && <CommandsRefused refused={built.refused} hubBase={p.hubBase} />}
          {built?.ok &&
            COMMAND_ROWS.map(([kind, key]) => (
              <div key={kind} className="dv-cmd" data-cmd={kind}>
                <div className="muted dv-cmd-label">{t(key)}</div>
                <pre className="dv-cmd-text">{built.commands[kind]}</pre>
                {kind === 'hot' && <div className="muted dv-cmd-hint">{t('deviceGroup.byHotHint')}</div>}
                <div className="dv-cmd-copy">
                  <CopyText text={built.commands[kind]} />
                </div>
              </div>
            ))}
          <div className="modal-actions">
            <Button onClick={p.onRegenerate}>{t('wsNodes.regenerate')}</Button>
            <Button variant="primary" onClick={p.onClose}>
              {t('common.close')}
            </Button>
          </div>
        </div>
      ) : (
        <div className="dv-enroll-select" data-testid="enroll-select-view">
          {fleets.length === 0 ? (
            <div className="notice">{t('wsNodes.noGroup')}</div>
          ) : named.length === 0 ? (
            <div className="notice">{t('wsNodes.enrollUngrouped')}</div>
          ) : (
            <div className="field">
              <span className="field-label">{t('wsNodes.selectGroup')}</span>
              <Select
                className="dv-full"
                value={state.fleetId || null}
                options={(hasUngrouped ? fleets : named).map((f) => ({ value: f.id, label: f.name + ' (' + f.id + ')' }))}
                onChange={p.onSelect}
              />
            </div>
          )}
          {state.pairing && (
            <div className="dv-pairing" data-testid="pairing">
              <KeyValue
                k={t('cloud.gateway')}
                v={state.pairing.gatewayUrl ? <span className="dv-inline"><Mono>{state.pairing.gatewayUrl}</Mono><CopyText text={state.pairing.gatewayUrl} /></span> : '-'}
              />
              <KeyValue k="Fleet Token" v={<span className="dv-inline"><Mono>{state.pairing.fleetToken}</Mono><CopyText text={state.pairing.fleetToken} /></span>} />
              <KeyValue k="Fleet Secret" v={<span className="dv-inline"><Mono>{state.pairing.fleetSecret}</Mono><CopyText text={state.pairing.fleetSecret} /></span>} />
              <div className="notice">{t('deviceGroup.pairingNotice')}</div>
            </div>
          )}
          <div className="modal-actions">
            {fleets.length > 0 && (
              <Button variant="ghost" size="small" disabled={state.busy} onClick={p.onPairing}>
                {t('wsNodes.pairingLink')}
              </Button>
            )}
            <Button onClick={p.onClose}>{t('common.cancel')}</Button>
            <Button variant="primary" disabled={state.busy || !state.fleetId} onClick={p.onGenerate}>
              <Icon name="plus" size={13} /> {t('deviceGroup.genEnrollment')}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
