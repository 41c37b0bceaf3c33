import { randomBytes, randomInt } from 'node:crypto';
import { badRequest, fail } from '../http.js';
import { addAudit, checkPassword, hashPassword, ungroupedFleet } from '../store.js';
import { SENDS_BEFORE_CAPTCHA, WRONG_GUESSES_PER_CODE, codeSubjects, noteEndedCode, noteSend, noteSuccess, sendsToday, waitMs } from '../code-limits.js';

// Sign-in, registration, verification codes and captchas. Within the test suite codes are answered as
// `debugCode`, so tests can complete the flows. A development run answers no code (anyone who reaches its port
// could take one for a seeded account's phone and sign in without its password): it prints the code on its
// own terminal, where the developer who started it reads it, as a text message would reach only the phone.

const CODE_TTL_MS = 5 * 60_000;
// Sends from one client id before its code status asks for a captcha (the sign-in page shows the field
// ahead of time); sends to one phone number or e-mail require one too, whatever the client id.
const CAPTCHA_AFTER_SENDS = 3;

// What a caller typed, quoted with every control and direction character escaped: it reaches the
// developer's terminal with no sequence of its own.
const shown = (value) =>
  JSON.stringify(String(value)).replace(/[\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));

const findBy = (s, field, value) => (value ? s.users.find((u) => u[field] === value && u.status !== 'purged') : null);

export function issueToken(s, user) {
  const token = 'tok_' + randomBytes(18).toString('base64url');
  s.tokens.set(token, user.id);
  return token;
}

function checkUsable(user) {
  if (user.status === 'disabled') fail(403, 'account_disabled', '该账号已被封禁');
  if (user.status === 'deleted') fail(403, 'account_deleted', '该账号已注销');
}

// The Hub's own clock (a test may set it off, as for the gateway's time stamps).
const hubNow = (hub) => Date.now() + (hub.config.clockSkewMs ?? 0);

function refuseWhileWaiting(hub, subjects) {
  const wait = waitMs(hub.store, subjects, hubNow(hub));
  if (wait > 0) fail(429, 'too_many_attempts', `验证码错误次数过多，请 ${Math.ceil(wait / 1000)} 秒后重新获取`);
}

// A wrong guess costs the code one of its few guesses; the last one ends it, and the phone number, e-mail
// and account it belongs to wait before the next code.
function takeCode(hub, key, code, purposes) {
  const s = hub.store;
  const now = hubNow(hub);
  const subjects = codeSubjects(s, key);
  refuseWhileWaiting(hub, subjects);
  const entry = s.codes.get(key);
  if (!entry || !purposes.includes(entry.purpose)) fail(400, 'sms_code_invalid', '验证码错误');
  if (entry.expiresAt < now) {
    s.codes.delete(key);
    fail(400, 'sms_code_expired', '验证码已过期');
  }
  if (String(code ?? '') !== entry.code) {
    entry.wrongGuesses = (entry.wrongGuesses ?? 0) + 1;
    if (entry.wrongGuesses < WRONG_GUESSES_PER_CODE) fail(400, 'sms_code_invalid', '验证码错误');
    s.codes.delete(key);
    noteEndedCode(s, subjects, now);
    fail(400, 'sms_code_expired', '验证码错误次数过多，已失效，请重新获取');
  }
  s.codes.delete(key);
  noteSuccess(s, subjects, now);
}

function checkCaptcha(hub, body, subjects, now) {
  const s = hub.store;
  const clientId = String(body.clientId ?? '');
  const sends = s.codeSends.get(clientId) ?? 0;
  const required = hub.config.captchaAlways || sends >= CAPTCHA_AFTER_SENDS || sendsToday(s, subjects, now) >= SENDS_BEFORE_CAPTCHA;
  if (!required) return;
  if (!body.captchaId || !body.captcha) fail(400, 'captcha_required', '请填写图形验证码');
  const want = s.captchas.get(String(body.captchaId));
  s.captchas.delete(String(body.captchaId));
  if (!want || want.toLowerCase() !== String(body.captcha).toLowerCase()) fail(400, 'captcha_invalid', '图形验证码错误');
}

function sendCode(hub, key, purpose, body) {
  const s = hub.store;
  const now = hubNow(hub);
  const subjects = codeSubjects(s, key);
  refuseWhileWaiting(hub, subjects);
  checkCaptcha(hub, body, subjects, now);
  const code = String(randomInt(100000, 1000000));
  s.codes.set(key, { code, purpose, expiresAt: now + CODE_TTL_MS, wrongGuesses: 0 });
  const clientId = String(body.clientId ?? '');
  s.codeSends.set(clientId, (s.codeSends.get(clientId) ?? 0) + 1);
  noteSend(s, subjects, now);
  if (hub.config.testControls) return { debugCode: code };
  console.log(`standin-hub: verification code for ${shown(key)} (${shown(purpose)}): ${code}`);
  return {};
}

function createAccount(hub, fields, source) {
  const s = hub.store;
  const user = {
    id: s.nextId('u'), email: fields.email ?? null, phone: fields.phone ?? null, nickname: fields.nickname || null,
    avatar: null, plan: 'free', planExpiresAt: null, role: 'user', status: 'active', createdAt: new Date().toISOString(),
    walletCents: 0, passwordHash: fields.password ? hashPassword(fields.password) : null,
  };
  s.users.push(user);
  ungroupedFleet(s, user.id);
  s.registerAttempts.unshift({ id: s.nextId('ra'), ts: user.createdAt, source, email: user.email, phone: user.phone, nickname: user.nickname, success: true, errorCode: null, errorMessage: null, ip: '127.0.0.1', userAgent: 'stand-in' });
  return user;
}

function logFailedRegister(s, body, code, message) {
  s.registerAttempts.unshift({ id: s.nextId('ra'), ts: new Date().toISOString(), source: 'form', email: body.email ?? null, phone: body.phone ?? null, nickname: body.nickname ?? null, success: false, errorCode: code, errorMessage: message, ip: '127.0.0.1', userAgent: 'stand-in' });
}

export function registerAuthRoutes(r, hub) {
  const s = hub.store;
  const open = { auth: false };

  r.get('/auth/captcha', () => {
    const captchaId = s.nextId('cap');
    const text = randomBytes(3).toString('hex').slice(0, 4);
    s.captchas.set(captchaId, text);
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="36"><text x="10" y="26" font-size="22" data-code="${text}">${text}</text></svg>`;
    return { captchaId, svg };
  }, open);

  r.get('/auth/code/status', ({ query }) => {
    const sends = s.codeSends.get(query.get('clientId') ?? '') ?? 0;
    return { captchaRequired: !!hub.config.captchaAlways || sends >= CAPTCHA_AFTER_SENDS };
  }, open);

  r.post('/auth/sms/send', ({ body = {} }) => {
    const phone = String(body.phone ?? '');
    if (!/^1[3-9]\d{9}$/.test(phone)) badRequest('手机号格式不正确');
    const purpose = body.purpose;
    if (!['login', 'register', 'reset'].includes(purpose)) badRequest('未知用途');
    const exists = !!findBy(s, 'phone', phone);
    if (purpose === 'register' && exists) fail(409, 'phone_exists', '该手机号已注册');
    if (purpose === 'reset' && !exists) fail(404, 'phone_not_found', '该手机号未注册');
    return sendCode(hub, phone, purpose, body);
  }, open);

  r.post('/auth/email/send', ({ body = {} }) => {
    const email = String(body.email ?? '').trim().toLowerCase();
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) badRequest('邮箱格式不正确');
    const exists = !!findBy(s, 'email', email);
    if (body.purpose === 'register' && exists) fail(409, 'email_exists', '邮箱已注册');
    if (body.purpose === 'reset' && !exists) fail(404, 'email_not_found', '该邮箱未注册');
    return sendCode(hub, email, body.purpose, body);
  }, open);

  r.post('/auth/register', ({ body = {} }) => {
    const password = String(body.password ?? '');
    try {
      if (password.length < 6) badRequest('密码至少 6 位');
      let user;
      if (body.email) {
        const email = String(body.email).trim().toLowerCase();
        if (findBy(s, 'email', email)) fail(409, 'email_exists', '邮箱已注册');
        takeCode(hub, email, body.emailCode, ['register']);
        user = createAccount(hub, { email, password, nickname: body.nickname }, 'form');
      } else if (body.phone) {
        const phone = String(body.phone);
        if (findBy(s, 'phone', phone)) fail(409, 'phone_exists', '该手机号已注册');
        takeCode(hub, phone, body.code, ['register']);
        user = createAccount(hub, { phone, password, nickname: body.nickname }, 'form');
      } else {
        badRequest('缺少邮箱或手机号');
      }
      return { token: issueToken(s, user) };
    } catch (e) {
      logFailedRegister(s, body, e.code ?? 'error', e.message);
      throw e;
    }
  }, open);

  r.post('/auth/login', ({ body = {} }) => {
    if (body.phone && body.code !== undefined) {
      const phone = String(body.phone);
      takeCode(hub, phone, body.code, ['login', 'register']);
      let user = findBy(s, 'phone', phone);
      let autoRegistered = false;
      if (!user) {
        user = createAccount(hub, { phone }, 'auto_login');
        autoRegistered = true;
      }
      checkUsable(user);
      return { token: issueToken(s, user), autoRegistered };
    }
    const user = body.email ? findBy(s, 'email', String(body.email).trim().toLowerCase()) : findBy(s, 'phone', String(body.phone ?? ''));
    if (!user || !checkPassword(user.passwordHash, body.password)) fail(401, 'invalid_credentials', '账号或密码错误');
    checkUsable(user);
    return { token: issueToken(s, user), autoRegistered: false };
  }, open);

  r.post('/auth/password/reset', ({ body = {} }) => {
    const key = body.email ? String(body.email).trim().toLowerCase() : String(body.phone ?? '');
    const user = body.email ? findBy(s, 'email', key) : findBy(s, 'phone', key);
    if (!user) fail(404, body.email ? 'email_not_found' : 'phone_not_found', '账号未注册');
    if (String(body.newPassword ?? '').length < 6) badRequest('密码至少 6 位');
    takeCode(hub, key, body.code, ['reset']);
    user.passwordHash = hashPassword(String(body.newPassword));
    return null;
  }, open);

  // Under auth/ but bound to the session: the token is checked here, without the sign-out meaning.
  r.post('/auth/password', ({ body = {}, user }) => {
    if (String(body.newPassword ?? '').length < 6) badRequest('密码至少 6 位');
    if (body.code !== undefined) takeCode(hub, user.phone ?? user.email, body.code, ['reset']);
    else if (user.passwordHash && !checkPassword(user.passwordHash, body.oldPassword ?? '')) fail(400, 'invalid_credentials', '原密码错误');
    user.passwordHash = hashPassword(String(body.newPassword));
    for (const [t, id] of s.tokens) if (id === user.id) s.tokens.delete(t);
    addAudit(s, user, 'password.change');
    return { token: issueToken(s, user) };
  }, { auth: true });
}
