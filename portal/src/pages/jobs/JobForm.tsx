// The form that queues a batch: kind, default device and project, the task lines, then the time limit or
// the permission mode, and the priority.

import { useId, useMemo } from 'react';
import { punctuation, useI18n } from '../../i18n';
import type { FleetNode } from '../../lib/hub/types';
import { Button } from '../../ui/widgets/Button';
import { isJobFormValid, splitJobLines, TIMEOUT_LIMIT_S, type JobForm, type JobKind, type JobMode } from './jobLines';

const MODES: ReadonlyArray<[JobMode, string]> = [
  ['auto', 'sched.modeAuto'],
  ['interactive', 'sched.modeInteractive'],
  ['plan', 'sched.modePlan'],
  ['discuss', 'sched.modeDiscuss'],
];

export interface JobFormProps {
  form: JobForm;
  onChange: (patch: Partial<JobForm>) => void;
  devices: readonly FleetNode[];
  submitting: boolean;
  onSubmit: () => void;
}

export function JobFormFields({ form, onChange, devices, submitting, onSubmit }: JobFormProps) {
  const { t, lang } = useI18n();
  const listId = useId();
  const lineCount = useMemo(() => splitJobLines(form.lines).length, [form.lines]);
  const valid = useMemo(() => isJobFormValid(form), [form]);
  const chosen = devices.find((d) => d.nodeId === form.nodeId);
  const projectIds = useMemo(
    () => (chosen?.projects ?? []).map((p) => p.id).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
    [chosen],
  );

  return (
    <form
      className="job-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (valid && !submitting) onSubmit();
      }}
    >
      <div className="job-form-row">
        <label className="field">
          <span className="field-label">{t('jobs.kind')}</span>
          <select name="kind" value={form.kind} onChange={(e) => onChange({ kind: e.target.value as JobKind })}>
            <option value="script">{t('jobs.kindScript')}</option>
            <option value="ai">{t('jobs.kindAi')}</option>
          </select>
        </label>
        <label className="field">
          <span className="field-label">{t('jobs.node')}</span>
          <select name="nodeId" value={form.nodeId} onChange={(e) => onChange({ nodeId: e.target.value, projectId: '' })}>
            <option value="">{t('jobs.selectNode')}</option>
            {devices.map((d) => (
              <option key={d.nodeId} value={d.nodeId}>
                {(d.label || d.nodeId) + (d.online ? '' : punctuation(lang).aside(t('common.offline')))}
              </option>
            ))}
          </select>
          <span className="field-hint">{t('jobs.nodeHint')}</span>
        </label>
        <label className="field">
          <span className="field-label">{t('jobs.project')}</span>
          <input
            name="projectId"
            value={form.projectId}
            placeholder="p_xxxx"
            list={listId}
            autoComplete="off"
            onChange={(e) => onChange({ projectId: e.target.value })}
          />
          <datalist id={listId}>
            {projectIds.map((id) => (
              <option key={id} value={id} />
            ))}
          </datalist>
          <span className="field-hint">{t(projectIds.length === 0 ? 'jobs.projectHintEmpty' : 'jobs.projectHint')}</span>
        </label>
      </div>

      <label className="field">
        <span className="field-label">
          {t('jobs.tasks')}
          {lineCount > 0 && ' · ' + t('jobs.count', { n: lineCount })}
        </span>
        <textarea
          name="lines"
          rows={6}
          spellCheck={false}
          value={form.lines}
          placeholder={t(form.kind === 'ai' ? 'jobs.aiPlaceholder' : 'jobs.scriptPlaceholder')}
          onChange={(e) => onChange({ lines: e.target.value })}
        />
        <span className="field-hint">{t('jobs.tasksHint')}</span>
        <span className="field-hint">{t('jobs.overrideHint')}</span>
      </label>

      <div className="job-form-row">
        {form.kind === 'script' ? (
          <label className="field">
            <span className="field-label">{t('jobs.timeout')}</span>
            <input
              name="timeoutSeconds"
              type="number"
              min={1}
              max={TIMEOUT_LIMIT_S}
              step={1}
              value={form.timeoutSeconds}
              onChange={(e) => onChange({ timeoutSeconds: e.target.value })}
            />
            <span className="field-hint">{t('jobs.timeoutHint')}</span>
          </label>
        ) : (
          <label className="field">
            <span className="field-label">{t('jobs.mode')}</span>
            <select name="mode" value={form.mode} onChange={(e) => onChange({ mode: e.target.value as JobMode })}>
              {MODES.map(([mode, key]) => (
                <option key={mode} value={mode}>
                  {t(key)}
                </option>
              ))}
            </select>
            <span className="field-hint">{t(form.mode === 'auto' ? 'sched.modeAutoHint' : 'sched.modeManualHint')}</span>
          </label>
        )}
        <label className="field">
          <span className="field-label">{t('jobs.priority')}</span>
          <input
            name="priority"
            type="number"
            min={-100}
            max={100}
            step={1}
            value={form.priority}
            onChange={(e) => onChange({ priority: e.target.value })}
          />
          <span className="field-hint">{t('jobs.priorityHint')}</span>
        </label>
      </div>

      <div className="job-submit">
        <Button type="submit" variant="primary" disabled={submitting || !valid}>
          {submitting ? t('common.submitting') : t('jobs.submit', { n: lineCount })}
        </Button>
        <span className="muted">{t('jobs.submitHint')}</span>
      </div>
    </form>
  );
}
