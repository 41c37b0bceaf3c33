// The dialog that creates a scheduled task or changes one: when to run, what to run, where to run. It
// works on the editor form alone and sends the whole rule on save; devices, groups and projects come
// from what the workspace page has already loaded.

import { useMemo, useState, type ReactNode } from 'react';
import { punctuation, useErrorText, useI18n } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Fleet } from '../../lib/hub/types';
import { createSchedule, updateSchedule } from '../../lib/hub/workApi';
import { Button, cx, Modal, Select, useStillOpen } from '../../ui/widgets';
import type { WorkspaceDevice } from '../workspace/workspaceModel';
import {
  browserTimeZone,
  buildCronExpr,
  describeCron,
  describeEvery,
  EMPTY_SCHEDULE_FORM,
  formToSchedule,
  INTERVAL_PRESETS,
  isScheduleFormValid,
  isValidCronExpr,
  listTimeZoneOptions,
  scheduleToForm,
  WEEKDAY_ORDER,
  withCron,
  zoneLabel,
  type CronForm,
  type CronFreq,
  type Schedule,
  type ScheduleForm,
} from './scheduleRules';

export interface ScheduleEditorProps {
  initial?: Schedule | null;
  fleets: Fleet[];
  nodesOf: WorkspaceDevice[];
  onClose: () => void;
  onSaved: () => Promise<void> | void;
}

const FREQS: CronFreq[] = ['minutely', 'hourly', 'daily', 'weekly', 'monthly', 'yearly', 'custom'];
const FREQ_KEYS: Record<CronFreq, string> = {
  minutely: 'sched.freqMinutely',
  hourly: 'sched.freqHourly',
  daily: 'sched.freqDaily',
  weekly: 'sched.freqWeekly',
  monthly: 'sched.freqMonthly',
  yearly: 'sched.freqYearly',
  custom: 'sched.freqCustom',
};
const MODES = [
  ['auto', 'sched.modeAuto'],
  ['interactive', 'sched.modeInteractive'],
  ['plan', 'sched.modePlan'],
  ['discuss', 'sched.modeDiscuss'],
] as const;
const pad2 = (n: number) => String(n).padStart(2, '0');
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

function initialForm(initial: Schedule | null | undefined): ScheduleForm {
  if (!initial) return { ...EMPTY_SCHEDULE_FORM, tz: browserTimeZone() };
  const form = scheduleToForm(initial);
  // An interval switched to a calendar should start in the user's own zone, not the stored default.
  return initial.trigger.kind === 'cron' ? form : { ...form, tz: browserTimeZone() };
}

/** Each project once, named by the first device that reports it, sorted by name. */
export function projectChoices(devices: readonly WorkspaceDevice[]): Array<{ id: string; name: string }> {
  const byId = new Map<string, string>();
  for (const d of devices) for (const p of d.projects ?? []) if (!byId.has(p.id)) byId.set(p.id, p.name);
  const collator = new Intl.Collator();
  return [...byId].map(([id, name]) => ({ id, name })).sort((a, b) => collator.compare(a.name, b.name));
}

function Labelled({ label, note, hint, children }: { label: ReactNode; note?: ReactNode; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="field">
      <span className="field-label">
        {label}
        {note != null && <span className="sched-label-note">{note}</span>}
      </span>
      {children}
      {hint != null && <span className="field-hint">{hint}</span>}
    </div>
  );
}

export function ScheduleEditor({ initial, fleets, nodesOf, onClose, onSaved }: ScheduleEditorProps) {
  const { t, lang } = useI18n();
  const errorText = useErrorText();
  const [form, setForm] = useState<ScheduleForm>(() => initialForm(initial));
  // What the editor opened with: closing it after a change asks first.
  const [opened] = useState(() => JSON.stringify(form));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const stillOpen = useStillOpen();
  const [zones] = useState(() => listTimeZoneOptions());
  const projects = useMemo(() => projectChoices(nodesOf), [nodesOf]);

  const set = (patch: Partial<ScheduleForm>) => setForm((f) => ({ ...f, ...patch }));
  const setCron = (patch: Partial<CronForm>) => setForm((f) => withCron(f, { ...f.cron, ...patch }));
  const setFreq = (freq: CronFreq) =>
    setForm((f) => {
      if (freq !== 'custom') return withCron(f, { ...f.cron, freq });
      const text = f.expr.trim() || buildCronExpr(f.cron);
      return { ...f, expr: text, cron: { ...f.cron, freq: 'custom', custom: text } };
    });
  const toggle = (list: readonly number[], value: number) =>
    list.includes(value) ? list.filter((v) => v !== value) : [...list, value].sort((a, b) => a - b);
  const tick = (list: readonly string[], id: string) => (list.includes(id) ? list.filter((v) => v !== id) : [...list, id]);

  const valid = isScheduleFormValid(form);
  const selectCommon = { searchable: true, searchPlaceholder: t('common.search'), emptyText: t('common.noMatch') };

  const save = async () => {
    const token = getHubToken();
    if (!token || saving) return;
    setSaving(true);
    setError('');
    try {
      const rule = formToSchedule(form);
      if (initial) await updateSchedule(getHubBaseUrl(), token, initial.id, rule);
      else await createSchedule(getHubBaseUrl(), token, rule);
      // Closed meanwhile: the answer is not acted on.
      if (!stillOpen()) return;
      await onSaved();
      onClose();
    } catch (e) {
      if (stillOpen()) setError(errorText(e));
    } finally {
      if (stillOpen()) setSaving(false);
    }
  };

  const zoneOptions = useMemo(() => {
    const tz = form.tz.trim();
    const extra = tz && !zones.some((z) => z.value === tz) ? [{ value: tz, label: zoneLabel(tz) }] : [];
    return [...extra, ...zones];
  }, [zones, form.tz]);

  const isAi = form.actionKind === 'ai';
  const projectOptions = useMemo(() => {
    const known = projects.some((p) => p.id === form.projectId);
    return [
      ...(isAi ? [] : [{ value: '', label: t('sched.projectNone') }]),
      ...(form.projectId && !known ? [{ value: form.projectId, label: form.projectId }] : []),
      ...projects.map((p) => ({ value: p.id, label: p.name + punctuation(lang).aside(p.id) })),
    ];
  }, [projects, form.projectId, isAi, t, lang]);

  const everyNumber = Number(form.everyMinutes);
  const freq = form.cron.freq;

  return (
    <Modal title={initial ? t('sched.edit') : t('sched.new')} icon={initial ? 'edit' : 'plus'} onClose={onClose} dirty={JSON.stringify(form) !== opened} className="sched-editor">
      {error && <div className="msg-err">{error}</div>}
      <label className="field">
        <span className="field-label">{t('sched.name')}</span>
        <input name="name" autoFocus value={form.name} placeholder={t('sched.namePlaceholder')} onChange={(e) => set({ name: e.target.value })} />
      </label>

      <section className="sched-block" data-section="when">
        <div className="sched-block-title">{t('sched.sectionWhen')}</div>
        <div className="sched-seg" role="group" aria-label={t('sched.trigger')}>
          {(['cron', 'every'] as const).map((kind) => (
            <button
              key={kind}
              type="button"
              className={cx(form.triggerKind === kind && 'on')}
              aria-pressed={form.triggerKind === kind}
              onClick={() => set({ triggerKind: kind })}
            >
              {t(kind === 'cron' ? 'sched.modeCalendar' : 'sched.modeInterval')}
            </button>
          ))}
        </div>

        {form.triggerKind === 'cron' ? (
          <>
            <Labelled label={t('sched.freq')}>
              <Select title={t('sched.freq')} value={freq} onChange={setFreq} options={FREQS.map((f) => ({ value: f, label: t(FREQ_KEYS[f]) }))} {...selectCommon} />
            </Labelled>
            {freq === 'hourly' && (
              <Labelled label={t('sched.minuteField')}>
                <Select
                  title={t('sched.minuteField')}
                  value={form.cron.minute}
                  onChange={(minute) => setCron({ minute })}
                  options={range(0, 59).map((m) => ({ value: m, label: pad2(m) }))}
                  {...selectCommon}
                />
              </Labelled>
            )}
            {['daily', 'weekly', 'monthly', 'yearly'].includes(freq) && (
              <label className="field">
                <span className="field-label">{t('sched.time')}</span>
                <input
                  type="time"
                  name="time"
                  value={`${pad2(form.cron.hour)}:${pad2(form.cron.minute)}`}
                  onChange={(e) => {
                    const m = /^(\d{1,2}):(\d{1,2})/.exec(e.target.value);
                    if (m) setCron({ hour: Number(m[1]), minute: Number(m[2]) });
                  }}
                />
              </label>
            )}
            {freq === 'weekly' && (
              <Labelled label={t('sched.weekdays')} hint={t('sched.weekdaysHint')}>
                <div className="sched-chips" data-chips="weekdays">
                  {WEEKDAY_ORDER.map((d) => (
                    <button
                      key={d}
                      type="button"
                      className={cx('sched-chip', form.cron.weekdays.includes(d) && 'on')}
                      aria-pressed={form.cron.weekdays.includes(d)}
                      onClick={() => setForm((f) => withCron(f, { ...f.cron, weekdays: toggle(f.cron.weekdays, d) }))}
                    >
                      {t(`sched.wd${d}`)}
                    </button>
                  ))}
                </div>
              </Labelled>
            )}
            {freq === 'monthly' && (
              <Labelled label={t('sched.monthDays')} hint={t('sched.monthDaysHint')}>
                <div className="sched-chips sched-day-chips" data-chips="monthDays">
                  {range(1, 31).map((d) => (
                    <button
                      key={d}
                      type="button"
                      className={cx('sched-chip', form.cron.monthDays.includes(d) && 'on')}
                      aria-pressed={form.cron.monthDays.includes(d)}
                      onClick={() => setForm((f) => withCron(f, { ...f.cron, monthDays: toggle(f.cron.monthDays, d) }))}
                    >
                      {d}
                    </button>
                  ))}
                </div>
              </Labelled>
            )}
            {freq === 'yearly' && (
              <Labelled label={t('sched.yearDate')}>
                <div className="sched-year-row">
                  <Select
                    title={t('sched.monthLabel')}
                    value={form.cron.month}
                    onChange={(month) => setCron({ month })}
                    options={range(1, 12).map((n) => ({ value: n, label: t('sched.monthValue', { n }) }))}
                    {...selectCommon}
                  />
                  <Select
                    title={t('sched.dayLabel')}
                    value={form.cron.day}
                    onChange={(day) => setCron({ day })}
                    options={range(1, 31).map((n) => ({ value: n, label: t('sched.dayValue', { n }) }))}
                    {...selectCommon}
                  />
                </div>
              </Labelled>
            )}
            {freq === 'custom' && (
              <label className="field">
                <span className="field-label">{t('sched.expr')}</span>
                <input
                  name="expr"
                  className="sched-mono"
                  spellCheck={false}
                  placeholder="0 9 * * 1-5"
                  value={form.cron.custom}
                  onChange={(e) => setCron({ custom: e.target.value })}
                />
                <span className="field-hint">{t('sched.exprHint')}</span>
              </label>
            )}
            <Labelled label={t('sched.tz')} hint={t('sched.tzHint')}>
              <Select title={t('sched.tz')} value={form.tz} onChange={(tz) => set({ tz })} options={zoneOptions} {...selectCommon} searchPlaceholder={t('sched.tzSearch')} />
            </Labelled>
            <div className="sched-preview">
              {t('sched.preview', { text: describeCron(form.cron, t) })} <code className="sched-mono">{form.expr}</code>
            </div>
            {!isValidCronExpr(form.expr) && <div className="msg-err">{t('sched.customInvalid')}</div>}
          </>
        ) : (
          <>
            <label className="field">
              <span className="field-label">{t('sched.everyMinutes')}</span>
              <input type="number" name="everyMinutes" min={1} value={form.everyMinutes} onChange={(e) => set({ everyMinutes: e.target.value })} />
              <span className="field-hint">{t('sched.everyHint')}</span>
            </label>
            <div className="sched-chips sched-presets">
              {INTERVAL_PRESETS.map((m) => (
                <button
                  key={m}
                  type="button"
                  className={cx('sched-chip', everyNumber === m && 'on')}
                  aria-pressed={everyNumber === m}
                  onClick={() => set({ everyMinutes: String(m) })}
                >
                  {describeEvery(m, t)}
                </button>
              ))}
            </div>
          </>
        )}
      </section>

      <section className="sched-block" data-section="what">
        <div className="sched-block-title">{t('sched.sectionWhat')}</div>
        <Labelled label={t('sched.action')}>
          <Select
            title={t('sched.action')}
            value={form.actionKind}
            onChange={(actionKind) => set({ actionKind })}
            options={[
              { value: 'script' as const, label: t('sched.actionScript') },
              { value: 'ai' as const, label: t('sched.actionAi') },
            ]}
            {...selectCommon}
          />
        </Labelled>
        {projects.length > 0 ? (
          <Labelled
            label={t('sched.project')}
            note={t(isAi ? 'sched.required' : 'sched.optional')}
            hint={t(isAi ? 'sched.projectAiHint' : 'sched.projectScriptHint')}
          >
            <Select
              title={t('sched.project')}
              value={isAi && !form.projectId ? null : form.projectId}
              onChange={(projectId) => set({ projectId })}
              placeholder={t(isAi ? 'sched.projectPick' : 'sched.projectNone')}
              options={projectOptions}
              {...selectCommon}
              searchPlaceholder={t('sched.projectSearch')}
            />
          </Labelled>
        ) : (
          <label className="field">
            <span className="field-label">{t('sched.projectId')}</span>
            <input name="projectId" className="sched-mono" placeholder="p_xxxx" value={form.projectId} onChange={(e) => set({ projectId: e.target.value })} />
            <span className="field-hint">{t('sched.projectIdHint')}</span>
          </label>
        )}
        {isAi ? (
          <>
            <label className="field">
              <span className="field-label">{t('sched.prompt')}</span>
              <textarea name="prompt" rows={5} placeholder={t('sched.promptPlaceholder')} value={form.prompt} onChange={(e) => set({ prompt: e.target.value })} />
            </label>
            <Labelled label={t('sched.mode')} hint={t(form.mode === 'auto' ? 'sched.modeAutoHint' : 'sched.modeManualHint')}>
              <Select title={t('sched.mode')} value={form.mode} onChange={(mode) => set({ mode })} options={MODES.map(([value, key]) => ({ value, label: t(key) }))} {...selectCommon} />
            </Labelled>
            <Labelled label={t('sched.sessionMode')} hint={t(form.sessionMode === 'reuse' ? 'sched.sessionReuseHint' : 'sched.sessionNewHint')}>
              <Select
                title={t('sched.sessionMode')}
                value={form.sessionMode}
                onChange={(sessionMode) => set({ sessionMode })}
                options={[
                  { value: 'reuse' as const, label: t('sched.sessionReuse') },
                  { value: 'new' as const, label: t('sched.sessionNew') },
                ]}
                {...selectCommon}
              />
            </Labelled>
          </>
        ) : (
          <label className="field">
            <span className="field-label">{t('sched.command')}</span>
            <textarea name="command" rows={4} className="sched-mono" spellCheck={false} placeholder="git pull --ff-only" value={form.command} onChange={(e) => set({ command: e.target.value })} />
            <span className="field-hint">{t('sched.commandHint')}</span>
          </label>
        )}
      </section>

      <section className="sched-block" data-section="where">
        <div className="sched-block-title">{t('sched.sectionWhere')}</div>
        <Labelled label={t('sched.target')} hint={t('sched.targetHint')}>
          <Select
            title={t('sched.target')}
            value={form.targetMode}
            onChange={(targetMode) => set({ targetMode })}
            options={[
              { value: 'all' as const, label: t('sched.targetAll') },
              { value: 'nodes' as const, label: t('sched.targetNodes') },
              { value: 'fleets' as const, label: t('sched.targetFleets') },
            ]}
            {...selectCommon}
          />
        </Labelled>
        {form.targetMode === 'nodes' && (
          <div className="sched-picker" data-picker="nodes">
            {nodesOf.length === 0 && <div className="muted">{t('sched.noNodes')}</div>}
            {nodesOf.map((n) => (
              <label key={n.nodeId} className="sched-pick">
                <input type="checkbox" value={n.nodeId} checked={form.nodeIds.includes(n.nodeId)} onChange={() => setForm((f) => ({ ...f, nodeIds: tick(f.nodeIds, n.nodeId) }))} />
                <span>{n.label || n.nodeId}</span>
                <small className="sched-mono muted">{n.nodeId}</small>
                {!n.online && <small className="muted">({t('common.offline')})</small>}
              </label>
            ))}
          </div>
        )}
        {form.targetMode === 'fleets' && (
          <div className="sched-picker" data-picker="fleets">
            {fleets.length === 0 && <div className="muted">{t('sched.noNodes')}</div>}
            {fleets.map((g) => (
              <label key={g.id} className="sched-pick">
                <input type="checkbox" value={g.id} checked={form.fleetIds.includes(g.id)} onChange={() => setForm((f) => ({ ...f, fleetIds: tick(f.fleetIds, g.id) }))} />
                <span>{g.name}</span>
                <small className="muted">{t('sched.targetCount', { n: g.nodeCount })}</small>
              </label>
            ))}
          </div>
        )}
      </section>

      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.cancel')}</Button>
        <Button variant="primary" disabled={saving || !valid} onClick={() => void save()}>
          {saving ? t('common.submitting') : t(initial ? 'common.save' : 'common.create')}
        </Button>
      </div>
    </Modal>
  );
}
