// The authentication context's shape and its hook; the provider lives in AuthProvider.tsx.

import { createContext, useContext } from 'react';
import type { Credentials } from '../../lib/hub/accountApi';
import type { HubUser } from '../../lib/hub/types';

/** Why the frame signed the user out: shown once on the sign-in page. */
export type SessionNotice = 'unauthorized' | 'account_disabled' | 'account_deleted';

/** The last automatic or retried link of the local node that failed with a reason. */
export interface LinkIssue {
  reason: string;
  code?: string;
}

/** A registration by e-mail or by phone. */
export type RegisterBody =
  | { email: string; password: string; emailCode: string; nickname?: string }
  | { phone: string; password: string; code: string; nickname?: string };

export interface AuthValue {
  user: HubUser | null;
  /** True until the first refresh after mounting has finished. */
  loading: boolean;
  sessionNotice: SessionNotice | null;
  clearSessionNotice: () => void;
  linkIssue: LinkIssue | null;
  /** Successful (not skipped) links since the page loaded; the local console remounts on it. */
  linkVersion: number;
  refresh: () => Promise<void>;
  retryLink: () => Promise<void>;
  /** Rejects with the Hub's refusal; the sign-in page shows it. */
  login: (credentials: Credentials, hubUrl?: string) => Promise<{ autoRegistered: boolean }>;
  register: (body: RegisterBody, hubUrl?: string) => Promise<void>;
  logout: () => void;
}

export const AuthContext = createContext<AuthValue | null>(null);

export function useAuth(): AuthValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth 必须在 AuthProvider 内使用');
  return value;
}
