// The admin console's site tab: the community QR codes the public website shows, each with a name, an image
// and a switch that shows or hides it.

import { useCallback, useEffect, useState, type ChangeEvent } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import {
  adminCreateCommunityQr,
  adminDeleteCommunityQr,
  adminListCommunityQrs,
  adminUpdateCommunityQr,
} from '../../../lib/hub/adminApi';
import { getHubBaseUrl, getHubToken } from '../../../lib/hub/session';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { ConfirmDialog } from '../../../ui/widgets/ConfirmDialog';
import { Icon } from '../../../ui/widgets/Icon';
import { Modal } from '../../../ui/widgets/Modal';
import { PageSkeleton } from '../../../ui/widgets/PageSkeleton';
import { readQrImage, SITE_QR_ACCEPT, SITE_QR_PRESETS } from './qrImage';
import '../wallet/money.css';
import '../pricing/pricing.css';
import './site.css';

export interface CommunityQr {
  id: string;
  name: string;
  dataUrl: string;
  /** false hides the code on the website; absent counts as shown. */
  online?: boolean;
  updatedAt?: string;
}

interface AddEntry {
  id: string;
  name: string;
  dataUrl: string;
}

type QrPatch = { name: string } | { dataUrl: string } | { online: boolean };

const NAME_MAX = 40;
/** The running mark while a new code is being added. */
const NEW = 'new';

const isShown = (qr: CommunityQr) => qr.online !== false;

// The website's staff read this line, so it follows the browser's own settings rather than the console's language.
function updatedText(value: string | undefined): string {
  if (!value) return '-';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? value : d.toLocaleString();
}

export function AdminSiteTab() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [items, setItems] = useState<CommunityQr[]>([]);
  const [edits, setEdits] = useState<Record<string, string>>({});
  const [loaded, setLoaded] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [info, setInfo] = useState('');
  const [removing, setRemoving] = useState<CommunityQr | null>(null);
  const [adding, setAdding] = useState<AddEntry | null>(null);

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    try {
      const data = await adminListCommunityQrs<CommunityQr>(getHubBaseUrl(), token);
      setItems(data?.items ?? []);
      setEdits({});
      setError('');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setLoaded(true);
    }
  }, [errorText]);

  useEffect(() => {
    void load();
  }, [load]);

  const readImage = (file: File | null | undefined, onSuccess: (dataUrl: string) => void) =>
    readQrImage(file, onSuccess, {
      clearInfo: () => setInfo(''),
      fail: (key) => setError(t(key)),
      clearError: () => setError(''),
    });

  const sendChange = async (qr: CommunityQr, patch: QrPatch, successKey: string) => {
    const token = getHubToken();
    if (!token) return;
    setBusy(qr.id);
    setError('');
    setInfo('');
    try {
      const { item } = await adminUpdateCommunityQr<CommunityQr>(getHubBaseUrl(), token, qr.id, patch);
      setItems((list) => list.map((x) => (x.id === qr.id ? item : x)));
      setInfo(t(successKey));
    } catch (e) {
      setError(errorText(e));
      setEdits((m) => ({ ...m, [qr.id]: qr.name }));
    } finally {
      setBusy(null);
    }
  };

  const commitName = (qr: CommunityQr) => {
    const edited = edits[qr.id];
    if (edited === undefined) return;
    const name = edited.trim();
    if (!name || name === qr.name) {
      setEdits((m) => ({ ...m, [qr.id]: qr.name }));
      return;
    }
    void sendChange(qr, { name }, 'admin.siteQrSaved');
  };

  const replaceImage = (qr: CommunityQr) => (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    readImage(input.files?.[0], (dataUrl) => void sendChange(qr, { dataUrl }, 'admin.siteQrSaved'));
    // Emptied so that choosing the same file again still counts as a change.
    input.value = '';
  };

  const add = async () => {
    if (!adding) return;
    if (!adding.dataUrl) {
      setError(t('admin.siteQrNeedImage'));
      return;
    }
    const token = getHubToken();
    if (!token) return;
    setBusy(NEW);
    setError('');
    setInfo('');
    try {
      // A custom code has no id of its own: the Hub names it.
      const record = { ...(adding.id ? { id: adding.id } : {}), name: adding.name.trim(), dataUrl: adding.dataUrl, online: true };
      const { item } = await adminCreateCommunityQr<CommunityQr>(getHubBaseUrl(), token, record);
      setItems((list) => [...list, item]);
      setAdding(null);
      setInfo(t('admin.siteQrAdded'));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const remove = async (qr: CommunityQr) => {
    setRemoving(null);
    const token = getHubToken();
    if (!token) return;
    setBusy(qr.id);
    setError('');
    setInfo('');
    try {
      await adminDeleteCommunityQr(getHubBaseUrl(), token, qr.id);
      setItems((list) => list.filter((x) => x.id !== qr.id));
      setInfo(t('admin.siteQrRemoved'));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  if (!loaded) return <PageSkeleton />;

  return (
    <div className="admin-pricing adm-money">
      <Card
        title={t('admin.siteQrTitle')}
        icon="image"
        tone="blue"
        extra={
          <Button size="small" variant="ghost" onClick={() => void load()}>
            {t('common.refresh')}
          </Button>
        }
      >
        <p className="muted adm-intro">{t('admin.siteQrIntro')}</p>
        <p className="site-qr-hint">{t('admin.siteQrHint')}</p>
        {error && <div className="banner error" role="alert">{error}</div>}
        {info && <div className="banner info" role="status">{info}</div>}
        <div className="site-qr-presets">
          <span className="muted">{t('admin.siteQrPresets')}</span>
          {SITE_QR_PRESETS.map((p) => (
            <button key={p.id} type="button" className="site-qr-preset" onClick={() => setAdding({ id: p.id, name: p.name, dataUrl: '' })}>
              {'+ ' + p.name}
            </button>
          ))}
          <Button size="small" variant="primary" onClick={() => setAdding({ id: '', name: '', dataUrl: '' })}>
            {t('admin.siteQrAddCustom')}
          </Button>
        </div>
        {items.length === 0 ? (
          <p className="muted site-qr-empty">{t('admin.siteQrEmpty')}</p>
        ) : (
          <ul className="site-qr-list">
            {items.map((qr) => (
              <li key={qr.id} className={'site-qr-row' + (isShown(qr) ? '' : ' is-offline')} data-qr={qr.id}>
                <label className="site-qr-thumb" title={t('admin.siteQrChangeImage')}>
                  <img src={qr.dataUrl} alt={qr.name} />
                  <span className="site-qr-thumb-hint">{t('admin.siteQrChangeImage')}</span>
                  <input type="file" accept={SITE_QR_ACCEPT} hidden onChange={replaceImage(qr)} />
                </label>
                <div className="site-qr-meta">
                  <input
                    className="site-qr-name"
                    value={edits[qr.id] ?? qr.name}
                    placeholder={t('admin.siteQrNamePlaceholder')}
                    maxLength={NAME_MAX}
                    aria-label={t('admin.siteQrName')}
                    onChange={(e) => {
                      const value = e.target.value;
                      setEdits((m) => ({ ...m, [qr.id]: value }));
                    }}
                    onBlur={() => commitName(qr)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') e.currentTarget.blur();
                    }}
                  />
                  <span className="muted site-qr-updated">
                    {t('admin.siteQrUpdatedAt')}: {updatedText(qr.updatedAt)}
                  </span>
                </div>
                <label className="site-qr-online">
                  <input
                    type="checkbox"
                    checked={isShown(qr)}
                    disabled={busy === qr.id}
                    onChange={(e) => void sendChange(qr, { online: e.target.checked }, 'admin.siteQrSaved')}
                  />
                  <span>{isShown(qr) ? t('admin.siteQrOnline') : t('admin.siteQrOffline')}</span>
                </label>
                <Button size="small" variant="danger" disabled={busy === qr.id} onClick={() => setRemoving(qr)}>
                  {t('admin.siteQrRemove')}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </Card>

      {adding && (
        <Modal title={t('admin.siteQrAddTitle')} icon="image" onClose={() => setAdding(null)} className="adm-money site-qr-dialog">
          <label className="field">
            <span className="field-label">{t('admin.siteQrName')}</span>
            <input
              autoFocus
              maxLength={NAME_MAX}
              placeholder={t('admin.siteQrNamePlaceholder')}
              value={adding.name}
              onChange={(e) => {
                const name = e.target.value;
                setAdding((a) => (a ? { ...a, name } : a));
              }}
            />
          </label>
          {/* The tab's banner is hidden behind the dialog, so a refusal is repeated here. */}
          {error && <div className="banner error" role="alert">{error}</div>}
          {adding.dataUrl ? (
            <img className="site-qr-preview" src={adding.dataUrl} alt={adding.name} />
          ) : (
            <p className="muted">{t('admin.siteQrNeedImage')}</p>
          )}
          <div className="admin-actions">
            <label className="btn btn-default site-qr-pick">
              <Icon name="image" size={14} />
              {t('admin.siteQrPick')}
              <input
                type="file"
                accept={SITE_QR_ACCEPT}
                hidden
                onChange={(e) => {
                  const input = e.currentTarget;
                  readImage(input.files?.[0], (dataUrl) => setAdding((a) => (a ? { ...a, dataUrl } : a)));
                  input.value = '';
                }}
              />
            </label>
            <Button variant="primary" disabled={busy === NEW || !adding.name.trim() || !adding.dataUrl} onClick={() => void add()}>
              {busy === NEW ? t('common.submitting') : t('admin.siteQrConfirm')}
            </Button>
            <Button variant="ghost" onClick={() => setAdding(null)}>
              {t('common.cancel')}
            </Button>
          </div>
        </Modal>
      )}

      {removing && (
        <ConfirmDialog
          title={t('admin.siteQrRemove')}
          message={t('admin.siteQrRemoveConfirm', { name: removing.name })}
          confirmText={t('admin.siteQrRemove')}
          cancelText={t('common.cancel')}
          danger
          icon="trash"
          onConfirm={() => void remove(removing)}
          onClose={() => setRemoving(null)}
        />
      )}
    </div>
  );
}
