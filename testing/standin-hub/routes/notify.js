import { badRequest, fail, intParam, notFound } from '../http.js';

// Notifications, their event stream and the user's notification channels.

export const DEFAULT_NOTIFY_SETTINGS = {
  enabled: true,
  events: { approval: true, question: true, completed: true, error: true },
  channels: [],
  cooldownSeconds: 300,
  digestSeconds: 0,
};

const notificationView = ({ id, title, body, link, createdAt, readAt }) => ({ id, title, body, link, createdAt, readAt });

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

  r.get('/notify/settings', ({ user }) => ({
    settings: settingsOf(user),
    available: { email: true, sms: true, wechat: false, webhook: true },
    planAllows: user.plan !== 'free',
    alertsEnabled: true,
    maxChannels: 5,
  }));

  r.put('/notify/settings', ({ user, body }) => {
    if (!body || typeof body !== 'object' || !Array.isArray(body.channels)) badRequest('设置格式不正确');
    if (body.channels.length > 5) badRequest('通知渠道过多');
    s.notifySettings.set(user.id, body);
    return { settings: body };
  });

  r.post('/notify/test', ({ user }) => {
    const results = settingsOf(user).channels.map((c) => ({
      channelId: c.id, type: c.type, ok: c.enabled !== false, ...(c.enabled === false ? { error: '渠道未启用' } : {}),
    }));
    s.notifyEvents.unshift({ id: s.nextId('ne'), userId: user.id, title: '测试通知', createdAt: new Date().toISOString() });
    return { results };
  });

  r.get('/notify/events', ({ user, query }) => ({
    items: s.notifyEvents.filter((e) => e.userId === user.id).slice(0, intParam(query, 'limit', 50, 1, 200)).map(({ id, title, createdAt }) => ({ id, title, createdAt })),
  }));

  const smtpView = (user) => {
    const c = s.smtp.get(user.id);
    return c ? { host: c.host, port: c.port, secure: c.secure, user: c.user, from: c.from, hasPass: !!c.pass } : null;
  };
  r.get('/notify/smtp', ({ user }) => ({ smtp: smtpView(user), serverConfigured: true, editable: user.plan !== 'free' }));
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
    return { smtp: null, serverConfigured: true };
  });

  r.get('/notify/preview', ({ user }) => {
    if (hub.config.notifyPreview === false) notFound('预览不可用');
    const nodeCount = s.nodes.filter((n) => n.ownerId === user.id).length;
    return { subject: '[VYAgent] 任务需要你的处理', text: `你有 ${nodeCount} 台设备。这是一封示例通知。`, nodeCount };
  });
}
