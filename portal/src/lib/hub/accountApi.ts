import { buildQuery, hubRequest } from './request';
import type { HubPins, HubUser } from './types';

// Sign-in, account and pins. The sign-in operations carry no token.

export type Credentials =
  | { email: string; password: string }
  | { phone: string; password: string }
  | { phone: string; code: string };

export const authLogin = (base: string, credentials: Credentials) =>
  hubRequest<{ token: string; autoRegistered?: boolean }>(base, null, '/api/hub/auth/login', { method: 'POST', body: credentials });

export const authRegister = (base: string, body: Record<string, unknown>) =>
  hubRequest<{ token: string }>(base, null, '/api/hub/auth/register', { method: 'POST', body });

export const getCaptcha = (base: string) =>
  hubRequest<{ captchaId: string; svg: string }>(base, null, '/api/hub/auth/captcha');

export const sendSmsCode = (base: string, body: Record<string, unknown>) =>
  hubRequest<{ debugCode?: string } | null>(base, null, '/api/hub/auth/sms/send', { method: 'POST', body });

export const getCodeStatus = (base: string, clientId?: string) =>
  hubRequest<{ captchaRequired: boolean }>(base, null, '/api/hub/auth/code/status' + buildQuery({ clientId }));

export const sendEmailCode = (base: string, body: Record<string, unknown>) =>
  hubRequest<{ debugCode?: string } | null>(base, null, '/api/hub/auth/email/send', { method: 'POST', body });

export const resetPassword = (base: string, body: Record<string, unknown>) =>
  hubRequest<unknown>(base, null, '/api/hub/auth/password/reset', { method: 'POST', body });

export const changePassword = (base: string, token: string, body: Record<string, unknown>) =>
  hubRequest<{ token?: string } | null>(base, token, '/api/hub/auth/password', { method: 'POST', body });

export const getMe = (base: string, token: string) => hubRequest<HubUser>(base, token, '/api/hub/me');

export const updateMe = (base: string, token: string, patch: { nickname?: string; avatar?: string | null }) =>
  hubRequest<unknown>(base, token, '/api/hub/me', { method: 'PATCH', body: patch });

export const getPins = (base: string, token: string) => hubRequest<HubPins>(base, token, '/api/hub/pins');

export const savePins = (base: string, token: string, pins: HubPins) =>
  hubRequest<HubPins>(base, token, '/api/hub/pins', { method: 'PUT', body: pins });

