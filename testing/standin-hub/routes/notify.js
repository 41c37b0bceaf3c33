import { badRequest, fail, intParam, notFound } from '../http.js';
import { deliverWebhook } from '../notify-webhook.js';
import { sendMail } from '../smtp-client.js';

// Notifications, their event stream and the user's notification channels. A test notification really goes
// out: a webhook is POSTed to its URL and a mail is sent over SMTP through the account's own sender, else
// the Hub's default one (config `defaultSmtp`); SMS and WeChat have no gateway here and say so.

export const DEFAULT_NOTIFY_SETTINGS = {
  enabled: false,
  events: { approval: true, question: true, completed: true, error: true },
  channels: [],
  cooldownSeconds: 300,
  digestSeconds: 300,
};

export const MAX_NOTIFY_CHANNELS = 5;
const CHANNEL_TYPES = ['email', 'sms', 'wechat', 'webhook'];

const notificationView = ({ id, type, title, body, link, createdAt, readAt }) => ({ id, ...(type ? { type } : {}), title, body, link, createdAt, readAt });

export function registerNotifyRoutes(r, hub) {
  const s = hub.store;
  const mine = (user) => s.notifications.filter((n) => n.userId === user.id).sort((a, b) => b.createdAt.localeCompare(a.createdAt));

  r.get('/notifications', ({ user, query }) => {
    const list = mine(user);
    return { items: list.slice(0, intParam(query, 'limit', 50, 1, 200)).map(notificationView), unread: list.filter((n) => !n.readAt).length };
  });

  r.post('/notifications/read', ({ user, body = {} }) => {
    const now = new Date().toISOString();
    const ids = body.all === true ? null : Array.isArray(body.ids) ? body.ids.map(String) : badRequest('需要 all 或 ids');
    for (const n of mine(user)) if (!n.readAt && (!ids || ids.includes(n.id))) n.readAt = now;
    return null;
  });

  r.get('/notifications/stream', ({ user, req, res }) => {
    hub.openNotificationStream(user.id, req, res);
    return hub.RAW;
  });

  const settingsOf = (user) => s.notifySettings.get(user.id) ?? structuredClone(DEFAULT_NOTIFY_SETTINGS);

  const ownSmtp = (user) => s.smtp.get(user.id) ?? null;
  const availableFor = (user) => ({ email: !!(ownSmtp(user) || hub.config.defaultSmtp), sms: false, wechat: false, webhook: true });

  r.get('/notify/settings', ({ user }) => ({
    settings: settingsOf(user),
    available: availableFor(user),
    planAllows: user.plan !== 'free',
    alertsEnabled: true,
    maxChannels: MAX_NOTIFY_CHANNELS,
  }));

  r.put('/notify/settings', ({ user, body }) => {
    if (!body || typeof body !== 'object' || !Array.isArray(body.channels)) badRequest('设置格式不正确');
    if (user.plan === 'free') fail(402, 'subscription_required', '需要付费套餐');
    if (body.channels.length > MAX_NOTIFY_CHANNELS) badRequest('通知渠道过多');
    for (const c of body.channels) {
      if (!c || typeof c.id !== 'string' || !CHANNEL_TYPES.includes(c.type) || typeof c.config !== 'object' || !c.config) badRequest('通知渠道格式不正确');
    }
    s.notifySettings.set(user.id, structuredClone(body));
    return { settings: body };
  });

  const deliver = async (user, channel, message) => {
    const config = channel.config ?? {};
    if (channel.type === 'webhook') return deliverWebhook(config, message);
    if (channel.type === 'email') {
      const own = ownSmtp(user);
      const server = own ?? hub.config.defaultSmtp;
      if (!server) throw new Error('未配置发件邮箱');
      const from = (own ? own.from || own.user : server.from || server.user) || 'notify@hub.standin';
      const prefix = typeof config.subjectPrefix === 'string' && config.subjectPrefix ? config.subjectPrefix + ' ' : '';
      await sendMail(server, { from, to: String(config.to ?? '').trim(), subject: prefix + message.title, text: message.text });
      return;
    }
    throw new Error('服务端未配置该渠道');
  };

  r.post('/notify/test', async ({ user }) => {
    const sentAt = new Date().toISOString();
    const message = { event: 'test', title: '测试通知', text: '这是一条来自 VYAgent 的测试通知，收到即表示渠道可用。', sentAt };
    const channels = settingsOf(user).channels.filter((c) => c.enabled !== false);
    const results = await Promise.all(
      channels.map(async (c) => {
        try {
          await deliver(user, c, message);
          return { channelId: c.id, type: c.type, ok: true };
        } catch (e) {
          return { channelId: c.id, type: c.type, ok: false, error: e instanceof Error ? e.message : String(e) };
        }
      }),
    );
    s.notifyEvents.unshift({ id: s.nextId('ne'), userId: user.id, title: message.title, createdAt: sentAt });
    return { results };
  });

  r.get('/notify/events', ({ user, query }) => ({
    items: s.notifyEvents.filter((e) => e.userId === user.id).slice(0, intParam(query, 'limit', 50, 1, 200)).map(({ id, title, createdAt }) => ({ id, title, createdAt })),
  }));

  const smtpView = (user) => {
    const c = s.smtp.get(user.id);
    return c ? { host: c.host, port: c.port, secure: c.secure, user: c.user, from: c.from, hasPass: !!c.pass } : null;
  };
  r.get('/notify/smtp', ({ user }) => ({ smtp: smtpView(user), serverConfigured: !!hub.config.defaultSmtp, editable: user.plan !== 'free' }));
  r.put('/notify/smtp', ({ user, body = {} }) => {
    if (user.plan === 'free') fail(402, 'subscription_required', '需要付费套餐');
    const port = Number(body.port);
    if (!body.host || !Number.isInteger(port) || port < 1 || port > 65535) badRequest('SMTP 配置不正确');
    const prev = s.smtp.get(user.id);
    // Leaving the password out keeps the stored one; it is never answered back.
    s.smtp.set(user.id, { host: String(body.host), port, secure: !!body.secure, user: body.user ?? '', from: body.from ?? '', pass: body.pass ?? prev?.pass ?? '' });
    return { smtp: smtpView(user) };
  });
  r.delete('/notify/smtp', ({ user }) => {
    s.smtp.delete(user.id);
    return { smtp: null, serverConfigured: !!hub.config.defaultSmtp };
  });

  r.get('/notify/preview', ({ user }) => {
    if (hub.config.notifyPreview === false) notFound('预览不可用');
    const nodeCount = s.nodes.filter((n) => n.ownerId === user.id).length;
    return { subject: '[VYAgent] 任务需要你的处理', text: `你有 ${nodeCount} 台设备。这是一封示例通知。`, nodeCount };
  });
}
