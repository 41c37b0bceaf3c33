// Test notifications over a webhook: the payload in the convention the channel's format names, POSTed as
// JSON. Generic carries the fields; OneBot sends a QQ private or group message; WeCom, DingTalk and
// Feishu robots take a text message.

const TIMEOUT_MS = 10_000;

export function webhookPayload(config, message) {
  const content = message.title + '\n' + message.text;
  switch (config.format || 'generic') {
    case 'onebot': {
      const group = config.targetType === 'group';
      const target = Number(config.target);
      const id = Number.isSafeInteger(target) ? target : String(config.target ?? '');
      return group ? { message_type: 'group', group_id: id, message: content } : { message_type: 'private', user_id: id, message: content };
    }
    case 'wecom':
    case 'dingtalk':
      return { msgtype: 'text', text: { content } };
    case 'feishu':
      return { msg_type: 'text', content: { text: content } };
    default:
      return { event: message.event, title: message.title, text: message.text, sentAt: message.sentAt };
  }
}

/** Resolves when the receiver answered 2xx; rejects with the reason otherwise. */
export async function deliverWebhook(config, message) {
  const url = String(config.url ?? '').trim();
  if (!/^https?:\/\//i.test(url)) throw new Error('Webhook 需为 http(s) 地址');
  const res = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json; charset=utf-8', 'User-Agent': 'vyagent-hub-standin' },
    body: JSON.stringify(webhookPayload(config, message)),
    signal: AbortSignal.timeout(TIMEOUT_MS),
  });
  await res.arrayBuffer().catch(() => undefined);
  if (!res.ok) throw new Error('Webhook 返回 HTTP ' + res.status);
}
