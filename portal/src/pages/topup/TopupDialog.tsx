// The one dialog that pays money into the account's wallet: an amount and a payment option, an order on
// the Hub, its QR code, and a wait for the Hub to report the order paid; then the opener takes over.

import QRCode from 'qrcode';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { listBillingChannels, syncOrder, topupApiService } from '../../lib/hub/billingApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { BillingChannel } from '../../lib/hub/types';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Modal } from '../../ui/widgets/Modal';
import { useStillOpen } from '../../ui/widgets/useStillOpen';
import { cx } from '../../ui/widgets/cx';
import { formatYuan } from './formatYuan';
import { goToPaymentPage } from './paymentPage';
import { PayBrandMark } from './PayBrandMark';
import { isPaymentPageAddress, payOptionsFrom, TOPUP_DEFAULT_AMOUNT, TOPUP_MAX_YUAN, TOPUP_MIN_YUAN, TOPUP_PRESETS, topupAmount, type PayOption } from './topupModel';
import './topup.css';

export const ORDER_POLL_MS = 3000;

export interface TopupDialogProps {
  /** The user dismissed the dialog. */
  onClose: () => void;
  /** The top-up is finished (or the user asks to see the result): the opener closes the dialog and reloads. */
  onDone: () => void;
  /** Amount to start with, in yuan. */
  initialAmount?: string;
}

interface ShownOrder {
  qr: string;
  id: string;
  amount: number;
  channel: PayOption['channel'];
}

const CHANNEL_LABEL_KEYS: Readonly<Record<PayOption['channel'], string>> = {
  any: 'ws.vyaiChannelAny',
  wechat: 'ws.vyaiChannelWechat',
  alipay: 'ws.vyaiChannelAlipay',
};

/** An answer the dialog cannot act on; shown as the Hub failing. */
function unusableAnswer(): Error & { code: string } {
  return Object.assign(new Error('unusable payment answer'), { code: 'server' });
}

export function TopupDialog({ onClose, onDone, initialAmount }: TopupDialogProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [amountText, setAmountText] = useState(() => initialAmount?.trim() || TOPUP_DEFAULT_AMOUNT);
  const [channels, setChannels] = useState<BillingChannel[]>([]);
  const [loadFailed, setLoadFailed] = useState(false);
  const [selected, setSelected] = useState<PayOption['channel'] | ''>('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [order, setOrder] = useState<ShownOrder | null>(null);

  // The latest callback the opener gave, not the one current when the order was shown.
  const onDoneRef = useRef(onDone);
  onDoneRef.current = onDone;
  // Set once the dialog is dismissed or the order is finished: nothing acts after that.
  const finished = useRef(false);
  const stillOpen = useStillOpen();
  // An answer for a dialog the user closed (or that went away) is dropped: no redirect, no opener call.
  const dropped = () => finished.current || !stillOpen();

  useEffect(() => {
    const token = getHubToken();
    if (!token) return;
    let alive = true;
    listBillingChannels(getHubBaseUrl(), token).then(
      (list) => {
        if (!alive) return;
        setChannels(Array.isArray(list) ? list : []);
        setLoadFailed(false);
      },
      () => {
        if (!alive) return;
        setChannels([]);
        setLoadFailed(true);
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  const options = useMemo(() => payOptionsFrom(channels), [channels]);
  useEffect(() => {
    if (options.length === 0) setSelected('');
    else if (!options.some((o) => o.channel === selected)) setSelected(options[0].channel);
  }, [options, selected]);

  const amount = topupAmount(amountText);
  const canPay = amount !== null && !busy && options.length > 0;

  const close = useCallback(() => {
    finished.current = true;
    onClose();
  }, [onClose]);

  const pay = async () => {
    const option = options.find((o) => o.channel === selected) ?? options[0];
    const token = getHubToken();
    if (!token || amount === null || !option) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await topupApiService(getHubBaseUrl(), token, { amountYuan: amount, provider: option.provider, channel: option.channel });
      if (dropped()) return;
      if (answer?.qrContent) {
        const qr = await QRCode.toDataURL(answer.qrContent, { width: 220, margin: 1 });
        if (dropped()) return;
        setOrder({ qr, id: answer.order.id, amount, channel: option.channel });
      } else if (answer?.redirectUrl) {
        if (!isPaymentPageAddress(answer.redirectUrl, window.location.href)) throw unusableAnswer();
        goToPaymentPage(answer.redirectUrl);
      } else {
        onDoneRef.current();
      }
    } catch (e) {
      if (!dropped()) setError(e ?? new Error(String(e)));
    } finally {
      if (stillOpen()) setBusy(false);
    }
  };

  // Polls the shown order until it is paid or the dialog goes away. A tick is skipped while the previous
  // request is still out, so slow answers never pile up requests.
  const orderId = order?.id;
  useEffect(() => {
    if (!orderId) return;
    let inFlight = false;
    let stopped = false;
    const timer = window.setInterval(() => {
      const token = getHubToken();
      if (stopped || finished.current || inFlight || !token) return;
      inFlight = true;
      syncOrder(getHubBaseUrl(), token, orderId)
        .then(
          (answer) => {
            if (stopped || finished.current || answer?.paid !== true) return;
            finished.current = true;
            window.clearInterval(timer);
            onDoneRef.current();
          },
          () => {},
        )
        .finally(() => {
          inFlight = false;
        });
    }, ORDER_POLL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [orderId]);

  const refresh = () => {
    if (!order) return;
    const token = getHubToken();
    if (token) void syncOrder(getHubBaseUrl(), token, order.id).catch(() => {});
    if (finished.current) return;
    finished.current = true;
    onDoneRef.current();
  };

  return (
    <Modal title={t('ws.vyaiTopupTitle')} icon="tag" className="modal-topup" onClose={close}>
      {order ? (
        <div className="topup-qr-view">
          <div className="topup-due-label muted">{t('ws.vyaiPayAmount')}</div>
          <div className="topup-due">{formatYuan(order.amount)}</div>
          <div className="topup-qr-box">
            <img src={order.qr} width={220} height={220} alt="QR" />
          </div>
          <p className="topup-scan">
            {t(order.channel === 'any' ? 'ws.vyaiScan' : order.channel === 'alipay' ? 'ws.vyaiScanAlipay' : 'ws.vyaiScanWechat')}
          </p>
          <p className="topup-order">
            {t('ws.vyaiOrder')} <span className="topup-order-id">{order.id}</span>
          </p>
          <p className="topup-paid-hint muted">{t('ws.vyaiPaidHint')}</p>
          <div className="modal-actions topup-actions">
            <Button variant="ghost" onClick={close}>
              {t('common.close')}
            </Button>
            <Button variant="success" onClick={refresh}>
              <Icon name="refresh" size={14} />
              {t('ws.vyaiRefresh')}
            </Button>
          </div>
        </div>
      ) : (
        <div className="topup-form">
          <div className="topup-amount">
            <span className="topup-amount-sign" aria-hidden="true">
              ¥
            </span>
            <input
              type="number"
              className="topup-amount-input"
              aria-label={t('ws.vyaiAmount')}
              min={TOPUP_MIN_YUAN}
              max={TOPUP_MAX_YUAN}
              step={0.01}
              placeholder={TOPUP_DEFAULT_AMOUNT}
              inputMode="decimal"
              value={amountText}
              onChange={(e) => setAmountText(e.target.value)}
            />
          </div>
          <p className="topup-hint muted">{t('ws.vyaiAmountHint')}</p>
          <div className="topup-presets">
            {TOPUP_PRESETS.map((p) => (
              <button
                key={p}
                type="button"
                className={cx('topup-preset', amountText === String(p) && 'on')}
                aria-pressed={amountText === String(p)}
                onClick={() => setAmountText(String(p))}
              >
                ¥{p}
              </button>
            ))}
          </div>
          {options.length > 0 ? (
            <div className="topup-options-block">
              <div className="topup-options-label" id="topup-options-label">
                {t('ws.vyaiProvider')}
              </div>
              <div className="topup-options" role="radiogroup" aria-labelledby="topup-options-label">
                {options.map((o) => (
                  <button
                    key={o.channel}
                    type="button"
                    role="radio"
                    aria-checked={o.channel === selected}
                    data-provider={o.provider}
                    className={cx('topup-option', o.channel === selected && 'on')}
                    onClick={() => setSelected(o.channel)}
                  >
                    {o.channel !== 'any' && <PayBrandMark brand={o.channel} />}
                    <span className="topup-option-text">{t(CHANNEL_LABEL_KEYS[o.channel])}</span>
                  </button>
                ))}
              </div>
            </div>
          ) : (
            <p className="notice notice-warn topup-no-channel">{t(loadFailed ? 'ws.vyaiChannelLoadFailed' : 'ws.vyaiNoChannel')}</p>
          )}
          {error != null && <p className="notice notice-err topup-error">{errorText(error)}</p>}
          <div className="modal-actions topup-actions">
            <Button variant="ghost" onClick={close}>
              {t('common.cancel')}
            </Button>
            <Button variant="success" className="topup-pay" disabled={!canPay} onClick={() => void pay()}>
              <Icon name="play" size={14} />
              {busy ? t('common.submitting') : amount !== null ? t('ws.vyaiPay') + ' ' + formatYuan(amount) : t('ws.vyaiPay')}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
