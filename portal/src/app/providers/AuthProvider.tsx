// Stand-in for the authentication context until the Hub sign-in lands: nobody is signed in and nothing is
// loading, so the frame shows the signed-out pages and the boot splash goes at once.

import { createContext, useContext, type ReactNode } from 'react';

export interface AuthUser {
  role?: string | null;
  [key: string]: unknown;
}

export interface AuthValue {
  user: AuthUser | null;
  loading: boolean;
}

const SIGNED_OUT: AuthValue = { user: null, loading: false };
const AuthContext = createContext<AuthValue | null>(null);

export function AuthProvider({ children }: { children?: ReactNode }) {
  return <AuthContext.Provider value={SIGNED_OUT}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth 必须在 AuthProvider 内使用');
  return value;
}
