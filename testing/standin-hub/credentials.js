import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

// Gateway credentials: the bytes a client sends in AUTH are "<base64url JSON>.<base64url HMAC>", signed
// with the stand-in's own secret, carrying the scope (node ids) and the expiry.

export function createCredentialIssuer(secret = randomBytes(32)) {
  let generation = 0;
  const sign = (text) => createHmac('sha256', secret).update(text).digest('base64url');

  return {
    /** Answers {auth (Base64 of the AUTH bytes), scope, expires}. */
    issue({ userId, scope, ttlMs, kind }) {
      const claims = { kind, sub: userId, scope, gen: generation, iat: Date.now(), exp: Date.now() + ttlMs, jti: randomBytes(6).toString('hex') };
      const body = Buffer.from(JSON.stringify(claims)).toString('base64url');
      const bytes = Buffer.from(body + '.' + sign(body));
      return { auth: bytes.toString('base64'), scope, expires: claims.exp };
    },

    /** Checks AUTH bytes: {ok: true, claims} or {ok: false, error}. */
    verify(bytes) {
      const text = Buffer.from(bytes).toString('utf8');
      const dot = text.indexOf('.');
      if (dot <= 0) return { ok: false, error: '凭据格式非法' };
      const body = text.slice(0, dot);
      const want = Buffer.from(sign(body));
      const got = Buffer.from(text.slice(dot + 1));
      if (want.length !== got.length || !timingSafeEqual(want, got)) return { ok: false, error: '凭据签名无效' };
      let claims;
      try {
        claims = JSON.parse(Buffer.from(body, 'base64url').toString('utf8'));
      } catch {
        return { ok: false, error: '凭据格式非法' };
      }
      if (claims.exp <= Date.now()) return { ok: false, error: '凭据已过期' };
      if (claims.gen !== generation) return { ok: false, error: '凭据已过期' };
      return { ok: true, claims };
    },

    /** Makes every credential issued so far count as expired (a test's "the credential ran out"). */
    expireAll() {
      generation += 1;
    },
  };
}
