// The account's task notification settings: which task events alert, over which channels, with cooldown,
// digest and quiet hours, and the account's own mail sender. The card keeps the Hub's record as answered,
// edits it in place and sends it back whole; it checks channels and sender before anything is sent, saves
// the sender first, then the settings, then reads back what the server can deliver. The delivery itself
// is the Hub's: the card sends a test, shows the mail a user would get, and lists the latest alerts.

import { useEffect, useMemo, useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import {
  deleteSmtpSettings,
  getNotifyPreview,
  getNotifySettings,
  getSmtpSettings,
  listNotifyEvents,
  saveNotifySettings,
  saveSmtpSettings,
  sendTestNotification,
} from '../../../lib/hub/notifyApi';
import { getHubBaseUrl, getHubToken } from '../../../lib/hub/session';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { cx } from '../../../ui/widgets/cx';
import { ChannelBox, CHANNEL_TYPE_KEYS } from './ChannelBox';
import {
  blockingText,
  channelAvailable,
  channelErrors,
  channelTarget,
  DEFAULT_NOTIFY_SETTINGS,
  DEFAULT_SMTP_FORM,
  INITIAL_AVAILABILITY,
  newNotifyChannel,
  NOTIFY_CHANNEL_TYPES,
  QUIET_PLACEHOLDER,
  quietHoursText,
  secondsFromInput,
  smtpFormFrom,
  smtpSaveBody,
  validateSmtpForm,
  withQuietHours,
  type NotifyAvailability,
  type NotifyChannel,
  type NotifyEvents,
  type NotifySettings,
  type SmtpForm,
  type SmtpSettings,
} from './notifyModel';
import { SmtpSection } from './SmtpSection';
import './notify.css';

interface SettingsAnswer {
  settings?: NotifySettings | null;
  available?: Partial<NotifyAvailability>;
  planAllows?: boolean;
  alertsEnabled?: boolean;
  maxChannels?: number;
}
interface SmtpAnswer {
  smtp?: SmtpSettings | null;
  serverConfigured?: boolean;
  editable?: boolean;
}
type Notice = { kind: 'ok' | 'warn' | 'err'; text: string };
type TestResult = { channelId: string; type: string; ok: boolean; error?: string };
type Preview = { subject: string; text: string; nodeCount: number };
type RecentItem = { id: string; title: string; createdAt: string };

const NOTICE_MARK = { ok: '✓ ', warn: '! ', err: '✗ ' } as const;
const EVENT_KEYS: Array<[keyof NotifyEvents, string]> = [
  ['approval', 'notifyCard.evApproval'],
  ['question', 'notifyCard.evQuestion'],
  ['completed', 'notifyCard.evCompleted'],
  ['error', 'notifyCard.evError'],
];

const errorCode = (e: unknown) => (e && typeof e === 'object' ? (e as { code?: unknown }).code : undefined);
const localTime24 = () => new Date().toLocaleTimeString(undefined, { hourCycle: 'h23' });
const localDateTime = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString();
};

export function NotifySettingsCard() {
  const { t } = useI18n();
  const errorText = useErrorText();

  const [loaded, setLoaded] = useState(false);
  const [settings, setSettings] = useState<NotifySettings>(DEFAULT_NOTIFY_SETTINGS);
  const [savedSettings, setSavedSettings] = useState(() => JSON.stringify(DEFAULT_NOTIFY_SETTINGS));
  const [quietText, setQuietText] = useState('');
  const [available, setAvailable] = useState<NotifyAvailability>(INITIAL_AVAILABILITY);
  const [planAllows, setPlanAllows] = useState(true);
  const [alertsEnabled, setAlertsEnabled] = useState(true);
  const [maxChannels, setMaxChannels] = useState(8);

  const [smtp, setSmtp] = useState<SmtpSettings | null>(null);
  const [form, setForm] = useState<SmtpForm>(DEFAULT_SMTP_FORM);
  const [savedForm, setSavedForm] = useState(() => JSON.stringify(DEFAULT_SMTP_FORM));
  const [serverConfigured, setServerConfigured] = useState(false);
  const [editable, setEditable] = useState(false);
  const [smtpSupported, setSmtpSupported] = useState(true);

  const [recent, setRecent] = useState<RecentItem[]>([]);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [results, setResults] = useState<TestResult[] | null>(null);

  const [preview, setPreview] = useState<Preview | null>(null);
  const [previewOpen, setPreviewOpen] = useState(false);
  const [previewLoading, setPreviewLoading] = useState(false);
  const [previewAvailable, setPreviewAvailable] = useState(true);

  const takeSettings = (next: NotifySettings | null | undefined) => {
    const record = next ?? DEFAULT_NOTIFY_SETTINGS;
    setSettings(record);
    setSavedSettings(JSON.stringify(record));
    setQuietText(quietHoursText(record.quietHours));
  };
  const takeAvailability = (answer: SettingsAnswer) => {
    setAvailable({ ...INITIAL_AVAILABILITY, ...answer.available });
    if (typeof answer.alertsEnabled === 'boolean') setAlertsEnabled(answer.alertsEnabled);
  };

  // The three reads at mount, one after another; the card shows once they are done.
  useEffect(() => {
    const alive = { current: true };
    const token = getHubToken();
    if (!token) return;
    const base = getHubBaseUrl();
    void (async () => {
      try {
        const answer = (await getNotifySettings<SettingsAnswer>(base, token)) ?? {};
        if (!alive.current) return;
        takeSettings(answer.settings);
        takeAvailability(answer);
        if (typeof answer.planAllows === 'boolean') setPlanAllows(answer.planAllows);
        if (typeof answer.maxChannels === 'number') setMaxChannels(answer.maxChannels);
        setNotice(null);
      } catch (e) {
        if (alive.current) setNotice({ kind: 'err', text: errorText(e) });
      }
      try {
        const answer = (await getSmtpSettings<SmtpAnswer>(base, token)) ?? {};
        if (!alive.current) return;
        const stored = answer.smtp ?? null;
        const next = smtpFormFrom(stored);
        setSmtp(stored);
        setServerConfigured(!!answer.serverConfigured);
        setEditable(!!answer.editable);
        setForm(next);
        setSavedForm(JSON.stringify(next));
      } catch {
        // A Hub without the sender endpoints: the section stays, locked.
        if (!alive.current) return;
        setEditable(false);
        setSmtpSupported(false);
      }
      try {
        const answer = await listNotifyEvents(base, token, 10);
        if (alive.current) setRecent(answer?.items ?? []);
      } catch {
        // The recent alerts are a courtesy; the card works without them.
      }
      if (alive.current) setLoaded(true);
    })();
    return () => {
      alive.current = false;
    };
    // Once per mount: the translation functions change with the language, the record must not reload then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const errors = useMemo(() => channelErrors(settings), [settings]);
  const smtpError = form.host.trim() ? validateSmtpForm(form) : null;
  const blocking = blockingText({ settings, planAllows, smtpSupported, smtpError, errors });
  const settingsChanged = JSON.stringify(settings) !== savedSettings;
  const senderChanged = smtpSupported && form.host.trim() !== '' && JSON.stringify(form) !== savedForm;
  const unsaved = settingsChanged || senderChanged;
  const channels = settings.channels ?? [];

  const update = (patch: Partial<NotifySettings>) => setSettings((s) => ({ ...s, ...patch }));
  const setChannels = (fn: (list: NotifyChannel[]) => NotifyChannel[]) => setSettings((s) => ({ ...s, channels: fn(s.channels ?? []) }));

  const runTest = async (base: string, token: string, record: NotifySettings) => {
    if (!record.enabled) {
      setNotice({ kind: 'warn', text: t('notifyCard.enableFirst') });
      return;
    }
    try {
      const answer = await sendTestNotification(base, token);
      const list = answer?.results ?? [];
      setResults(list);
      const failed = list.filter((r) => !r.ok).length;
      if (failed === 0) {
        const firstMail = (record.channels ?? []).find((c) => c.type === 'email');
        const to = firstMail ? String(firstMail.config?.to ?? '') : '';
        setNotice({ kind: 'ok', text: to ? t('notifyCard.testSentTo', { to }) : t('notifyCard.testAllOk') });
      } else {
        setNotice({ kind: 'err', text: t('notifyCard.channelsFailed', { n: failed, total: list.length }) });
      }
      // A mail went out: the next preview should be drawn afresh.
      if (list.some((r) => r.ok && r.type === 'email')) setPreview(null);
    } catch (e) {
      setNotice({ kind: 'err', text: errorText(e) });
    }
  };

  const save = async (andTest: boolean) => {
    const token = getHubToken();
    if (!token) return;
    if (blocking) {
      setNotice({ kind: 'err', text: t(blocking) });
      return;
    }
    const base = getHubBaseUrl();
    const record = settings;
    setBusy(true);
    setNotice(null);
    setResults(null);
    try {
      if (senderChanged) {
        const answer = await saveSmtpSettings<SmtpAnswer>(base, token, smtpSaveBody(form));
        const cleared = { ...form, pass: '' };
        setSmtp(answer?.smtp ?? null);
        setForm(cleared);
        setSavedForm(JSON.stringify(cleared));
      }
      const saved = await saveNotifySettings<NotifySettings>(base, token, record);
      takeSettings(saved?.settings ?? record);
      const again = (await getNotifySettings<SettingsAnswer>(base, token)) ?? {};
      takeAvailability(again);
      setNotice({ kind: 'ok', text: t('notifyCard.savedAt', { time: localTime24() }) });
    } catch (e) {
      setNotice({ kind: 'err', text: errorText(e) });
      setBusy(false);
      return;
    }
    if (andTest) await runTest(base, token, record);
    setBusy(false);
  };

  const clearSender = async () => {
    const token = getHubToken();
    if (!token) return;
    setBusy(true);
    try {
      const answer = await deleteSmtpSettings<SmtpAnswer>(getHubBaseUrl(), token);
      setSmtp(answer?.smtp ?? null);
      if (typeof answer?.serverConfigured === 'boolean') setServerConfigured(answer.serverConfigured);
      setForm(DEFAULT_SMTP_FORM);
      setSavedForm(JSON.stringify(DEFAULT_SMTP_FORM));
      setNotice({ kind: 'ok', text: t('notifyCard.savedAt', { time: localTime24() }) });
    } catch (e) {
      setNotice({ kind: 'err', text: errorText(e) });
    }
    setBusy(false);
  };

  const togglePreview = async () => {
    if (previewOpen) {
      setPreviewOpen(false);
      return;
    }
    setPreviewOpen(true);
    if (preview) return;
    const token = getHubToken();
    if (!token) return;
    setPreviewLoading(true);
    try {
      const answer = await getNotifyPreview(getHubBaseUrl(), token);
      setPreview({ subject: answer?.subject ?? '', text: answer?.text ?? '', nodeCount: answer?.nodeCount ?? 0 });
    } catch (e) {
      setPreviewAvailable(false);
      setPreviewOpen(false);
      const code = errorCode(e);
      if (code === 'not_found') setNotice({ kind: 'warn', text: t('notifyCard.previewStaleServer') });
      else if (code !== 'unauthorized') setNotice({ kind: 'err', text: errorText(e) });
    }
    setPreviewLoading(false);
  };

  if (!loaded) return null;

  const emailAvailable = (type: NotifyChannel['type']) => channelAvailable(type, available, serverConfigured, !!smtp);
  const addDisabled = busy || channels.length >= maxChannels;

  return (
    <Card title={t('notifyCard.title')} icon="bell" className="notify-card">
      <p className="muted notify-hint">{t('notifyCard.desc')}</p>
      {!alertsEnabled && <div className="notice notice-warn">{t('notifyCard.unavailable')}</div>}
      {!planAllows && <div className="notice notice-warn">{t('notifyCard.planBlocked')}</div>}
      {notice && (
        <div className={cx('notice', 'notice-' + notice.kind)} role="status" aria-live="polite" data-notice={notice.kind}>
          {NOTICE_MARK[notice.kind] + notice.text}
        </div>
      )}
      {unsaved && !busy && <div className="notice notice-warn notify-unsaved">{t('notifyCard.unsaved')}</div>}

      <label className="notify-check notify-master">
        <input
          type="checkbox"
          name="enabled"
          checked={!!settings.enabled}
          disabled={busy}
          onChange={(e) => {
            const enabled = e.target.checked;
            setSettings((s) => ({
              ...s,
              enabled,
              channels: enabled && (s.channels ?? []).length === 0 ? [newNotifyChannel('email')] : s.channels,
            }));
          }}
        />
        {t('notifyCard.enabled')}
      </label>

      <div className="notify-section-title">{t('notifyCard.events')}</div>
      <div className="notify-events">
        {EVENT_KEYS.map(([key, label]) => (
          <label key={key} className="notify-check">
            <input
              type="checkbox"
              name={'ev-' + key}
              checked={!!settings.events?.[key]}
              disabled={busy}
              onChange={(e) => update({ events: { ...settings.events, [key]: e.target.checked } })}
            />
            {t(label)}
          </label>
        ))}
      </div>

      <div className="notify-section-title">{t('notifyCard.channels')}</div>
      {channels.length === 0 && <p className="muted notify-hint">{t('notifyCard.noChannels')}</p>}
      <div className="notify-channels">
        {channels.map((ch, i) => (
          <ChannelBox
            key={ch.id + ':' + i}
            channel={ch}
            error={errors.get(ch.id)}
            available={emailAvailable(ch.type)}
            busy={busy}
            onChange={(next) => setChannels((list) => list.map((c, j) => (j === i ? next : c)))}
            onDelete={() => setChannels((list) => list.filter((_, j) => j !== i))}
          />
        ))}
      </div>
      <div className="notify-add">
        {NOTIFY_CHANNEL_TYPES.map((type) => (
          <Button
            key={type}
            size="small"
            data-add={type}
            disabled={addDisabled}
            onClick={() => setChannels((list) => [...list, newNotifyChannel(type)])}
          >
            {'+ ' + t(CHANNEL_TYPE_KEYS[type])}
          </Button>
        ))}
      </div>

      <div className="notify-row notify-times">
        <label className="field notify-w150">
          <span className="field-label">{t('notifyCard.cooldown')}</span>
          <input
            name="cooldownSeconds"
            type="number"
            min={0}
            max={86400}
            value={settings.cooldownSeconds ?? 300}
            disabled={busy}
            onChange={(e) => update({ cooldownSeconds: secondsFromInput(e.target.value) })}
          />
        </label>
        <label className="field notify-w150">
          <span className="field-label">{t('notifyCard.digest')}</span>
          <input
            name="digestSeconds"
            type="number"
            min={0}
            max={86400}
            value={settings.digestSeconds ?? 300}
            disabled={busy}
            onChange={(e) => update({ digestSeconds: secondsFromInput(e.target.value) })}
          />
          <span className="field-hint">{t('notifyCard.digestHint')}</span>
        </label>
        <label className="field notify-w190">
          <span className="field-label">{t('notifyCard.quiet')}</span>
          <input
            name="quietHours"
            value={quietText}
            placeholder={QUIET_PLACEHOLDER}
            disabled={busy}
            onChange={(e) => {
              setQuietText(e.target.value);
              setSettings((s) => withQuietHours(s, e.target.value));
            }}
          />
          <span className="field-hint">{t('notifyCard.quietHint')}</span>
        </label>
      </div>

      <SmtpSection
        form={form}
        onChange={setForm}
        stored={smtp}
        supported={smtpSupported}
        editable={editable}
        serverConfigured={serverConfigured}
        error={smtpSupported ? smtpError : null}
        busy={busy}
        onClear={() => void clearSender()}
      />

      <div className="notify-actions">
        <Button variant="primary" disabled={busy} onClick={() => void save(false)}>
          {t('notifyCard.saveAll')}
        </Button>
        <Button variant="accent" disabled={busy || channels.length === 0} onClick={() => void save(true)}>
          {t('notifyCard.saveAndTest')}
        </Button>
      </div>

      {results && (
        <div className="notify-results">
          <div className="notify-section-title">{t('notifyCard.testResults')}</div>
          {results.map((r, i) => {
            const ch = channels.find((c) => c.id === r.channelId);
            const target = ch ? channelTarget(ch) : '';
            const typeKey = CHANNEL_TYPE_KEYS[r.type as NotifyChannel['type']];
            return (
              <div key={r.channelId + ':' + i} className={cx('notify-result', r.ok ? 'notify-result-ok' : 'notify-result-err')} data-channel={r.channelId}>
                {(r.ok ? '✓' : '✗') + ' ' + (typeKey ? t(typeKey) : r.type)}
                {target && ' · ' + target}
                {!r.ok && ' — ' + (r.error || t('cloud.opFailed'))}
              </div>
            );
          })}
        </div>
      )}

      {previewAvailable && (
        <div className="notify-preview-block">
          <Button variant="ghost" size="small" className="notify-preview-toggle" onClick={() => void togglePreview()}>
            {t(previewOpen ? 'notifyCard.previewHide' : 'notifyCard.previewShow')}
          </Button>
          {previewOpen &&
            (previewLoading || !preview ? (
              <p className="muted">{t('notifyCard.previewLoading')}</p>
            ) : (
              <div className="notify-preview-body">
                <div className="field-label">{t('notifyCard.preview')}</div>
                <div className="msg-ok notify-preview-subject">{preview.subject}</div>
                <pre className="notify-preview">{preview.text}</pre>
                {preview.nodeCount === 0 && <p className="muted notify-hint">{t('notifyCard.previewEmpty')}</p>}
              </div>
            ))}
        </div>
      )}

      <div className="notify-section-title">{t('notifyCard.recent')}</div>
      {recent.length === 0 ? (
        <p className="muted notify-hint">{t('notifyCard.recentEmpty')}</p>
      ) : (
        <ul className="notify-recent">
          {recent.map((item) => (
            <li key={item.id}>{item.title + ' · ' + localDateTime(item.createdAt)}</li>
          ))}
        </ul>
      )}
    </Card>
  );
}
