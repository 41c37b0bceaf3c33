// The signed-in Hub user for every page: sign-in, registration, sign-out, periodic refreshes, the reaction
// to a session the Hub refuses, and the automatic link of the local node after sign-in.

import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { setAvatar } from '../../lib/desktop';
import { authLogin, authRegister, getMe, type Credentials } from '../../lib/hub/accountApi';
import { isAuthFailure, setAuthFailureHandler } from '../../lib/hub/request';
import { getHubBaseUrl, getHubToken, saveHubSession, setHubBaseUrl, setHubToken } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { navigate } from '../../context/router';
import { AuthContext, type AuthValue, type LinkIssue, type RegisterBody, type SessionNotice } from '../../context/auth/authContext';
import { autoLinkLocalNode, linkLocalNodeNow, normalizeHubUrl, type LinkResult } from './localNodeLink';

export const AUTH_REFRESH_MS = 60_000;

const sameUser = (a: HubUser | null, b: HubUser | null): boolean => a === b || JSON.stringify(a) === JSON.stringify(b);

const noticeFor = (code: string | undefined): SessionNotice =>
  code === 'account_disabled' || code === 'account_deleted' ? code : 'unauthorized';

function tokenOf(answer: { token?: unknown } | null | undefined): string {
  const token = answer?.token;
  if (typeof token !== 'string' || token === '') throw new Error('Hub 未返回登录凭证');
  return token;
}

export function AuthProvider({ children }: { children?: ReactNode }) {
  const [user, setUser] = useState<HubUser | null>(null);
  const [loading, setLoading] = useState(true);
  const [sessionNotice, setSessionNotice] = useState<SessionNotice | null>(null);
  const [linkIssue, setLinkIssue] = useState<LinkIssue | null>(null);
  const [linkVersion, setLinkVersion] = useState(0);

  const applyLink = useCallback((result: LinkResult) => {
    setLinkIssue(result.ok || !result.reason ? null : result.code === undefined ? { reason: result.reason } : { reason: result.reason, code: result.code });
    if (result.ok && !result.skipped) setLinkVersion((v) => v + 1);
  }, []);

  const refresh = useCallback(async () => {
    const token = getHubToken();
    if (!token) {
      setUser(null);
      setAvatar(null);
      return;
    }
    try {
      const me = await getMe(getHubBaseUrl(), token);
      // An answer for a session that ended meanwhile must not sign the user back in.
      if (getHubToken() !== token || !me || typeof me !== 'object') return;
      setUser((prev) => (sameUser(prev, me) ? prev : me));
      setAvatar(typeof me.avatar === 'string' && me.avatar ? me.avatar : null);
    } catch (e) {
      if (!isAuthFailure(e) || getHubToken() !== token) return;
      setHubToken(null);
      setUser(null);
      setAvatar(null);
    }
  }, []);

  useEffect(() => {
    setAuthFailureHandler(({ code }) => {
      if (!getHubToken()) return;
      setHubToken(null);
      setUser(null);
      setLinkIssue(null);
      setAvatar(null);
      setSessionNotice(noticeFor(code));
      navigate('/login');
    });
    let mounted = true;
    void refresh().finally(() => {
      if (mounted) setLoading(false);
    });
    return () => {
      mounted = false;
      setAuthFailureHandler(null);
    };
  }, [refresh]);

  useEffect(() => {
    if (!user) {
      setLinkIssue(null);
      return;
    }
    const token = getHubToken();
    if (!token) return;
    let current = true;
    void autoLinkLocalNode(getHubBaseUrl(), token).then((result) => {
      if (current) applyLink(result);
    });
    return () => {
      current = false;
    };
  }, [user, applyLink]);

  const signedIn = user !== null;
  useEffect(() => {
    if (!signedIn) return;
    const timer = setInterval(() => void refresh(), AUTH_REFRESH_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible') void refresh();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [signedIn, refresh]);

  const retryLink = useCallback(async () => {
    const token = getHubToken();
    if (token) applyLink(await linkLocalNodeNow(getHubBaseUrl(), token));
  }, [applyLink]);

  const signIn = useCallback(
    async (hubUrl: string | undefined, account: string | undefined, call: (base: string) => Promise<{ token?: unknown } | null>) => {
      const base = normalizeHubUrl(hubUrl ?? getHubBaseUrl());
      setHubBaseUrl(base);
      const answer = await call(base);
      const token = tokenOf(answer);
      saveHubSession(base, token, account);
      setSessionNotice(null);
      applyLink(await linkLocalNodeNow(base, token));
      await refresh();
      return answer;
    },
    [applyLink, refresh],
  );

  const login = useCallback(
    async (credentials: Credentials, hubUrl?: string) => {
      const account = 'email' in credentials ? credentials.email : credentials.phone;
      const answer = (await signIn(hubUrl, account, (base) => authLogin(base, credentials))) as { autoRegistered?: unknown };
      return { autoRegistered: answer?.autoRegistered === true };
    },
    [signIn],
  );

  const register = useCallback(
    async (body: RegisterBody, hubUrl?: string) => {
      const account = 'email' in body ? body.email : body.phone;
      await signIn(hubUrl, account, (base) => authRegister(base, body));
    },
    [signIn],
  );

  const logout = useCallback(() => {
    // The local node stays linked: signing out of this page does not take the device off the account.
    setHubToken(null);
    setUser(null);
    setLinkIssue(null);
    setSessionNotice(null);
    setAvatar(null);
  }, []);

  const clearSessionNotice = useCallback(() => setSessionNotice(null), []);

  const value = useMemo<AuthValue>(
    () => ({ user, loading, sessionNotice, clearSessionNotice, linkIssue, linkVersion, refresh, retryLink, login, register, logout }),
    [user, loading, sessionNotice, clearSessionNotice, linkIssue, linkVersion, refresh, retryLink, login, register, logout],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export { useAuth } from '../../context/auth/authContext';
