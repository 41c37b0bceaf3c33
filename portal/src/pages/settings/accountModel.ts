// Small rules of the account and password tabs, kept apart from the components so they read as tables.

import type { HubUser } from '../../lib/hub/types';

/** 10 MiB: larger photos are refused before the crop dialog has to decode them. */
export const AVATAR_MAX_FILE_BYTES = 10 * 1024 * 1024;
export const NICKNAME_MAX_LENGTH = 32;
export const RESEND_SECONDS = 60;

type AvatarUser = Pick<HubUser, 'nickname' | 'email' | 'phone'>;

/** The letter shown without an avatar: of the nickname, else the e-mail, else the phone, else "U". */
export function avatarLetter(user: AvatarUser | null | undefined): string {
  const source = user?.nickname || user?.email || user?.phone || 'U';
  return (Array.from(source)[0] ?? 'U').toUpperCase();
}

/** Why a picked file cannot become an avatar (its dictionary key), or null when it may be cropped. */
export function avatarFileProblem(file: Pick<File, 'type' | 'size'>): 'settings.avatarBadType' | 'settings.avatarTooLarge' | null {
  if (!file.type.startsWith('image/')) return 'settings.avatarBadType';
  if (file.size > AVATAR_MAX_FILE_BYTES) return 'settings.avatarTooLarge';
  return null;
}

export const hasPhone = (user: Pick<HubUser, 'phone'> | null | undefined): boolean => !!user?.phone;

/** Only an explicit false counts as "no password yet": an older Hub may not send the member at all. */
export const passwordNotSet = (user: Pick<HubUser, 'passwordSet'> | null | undefined): boolean => user?.passwordSet === false;

export interface PasswordFields {
  oldPassword: string;
  newPassword: string;
  confirm: string;
  code: string;
}

/** The password form may be sent: with a phone the SMS code replaces the old password. */
export function passwordFormComplete(withPhone: boolean, f: PasswordFields): boolean {
  if (f.newPassword === '' || f.confirm === '') return false;
  return withPhone ? f.code !== '' : f.oldPassword !== '';
}

/** The request body: `code` for a user with a phone, `oldPassword` otherwise, never both. */
export function passwordChangeBody(withPhone: boolean, f: PasswordFields): Record<string, string> {
  return withPhone ? { newPassword: f.newPassword, code: f.code } : { newPassword: f.newPassword, oldPassword: f.oldPassword };
}

export type Message = { kind: 'ok' | 'err'; text: string } | null;

export const errorCodeOf = (e: unknown): string | undefined => {
  const code = e && typeof e === 'object' ? (e as { code?: unknown }).code : undefined;
  return typeof code === 'string' ? code : undefined;
};
