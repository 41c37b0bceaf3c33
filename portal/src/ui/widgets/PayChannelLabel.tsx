import { punctuation, useI18n } from '../../i18n';

const CHANNEL_KEYS: Readonly<Record<string, string>> = { wechat: 'pay.wechat', alipay: 'pay.alipay' };

/** The payment provider of an order, with the channel in parentheses (as the language writes them) for the aggregator "vypay". */
export function PayChannelLabel({ provider, channel }: { provider?: string | null; channel?: string | null }) {
  const { t, lang } = useI18n();
  if (!provider) return <span className="pay-channel muted">—</span>;
  const known = (id: string | null | undefined) =>
    id && Object.prototype.hasOwnProperty.call(CHANNEL_KEYS, id) ? CHANNEL_KEYS[id] : null;
  const providerKey = known(provider);
  let text = providerKey ? t(providerKey) : provider;
  const channelKey = provider === 'vypay' ? known(channel) : null;
  if (channelKey) text = provider + punctuation(lang).aside(t(channelKey));
  return <span className="pay-channel">{text}</span>;
}
