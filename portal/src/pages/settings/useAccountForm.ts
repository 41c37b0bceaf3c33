// The account tab's state, held by the page so that it survives switching tabs: the nickname field, the
// avatar picked for cropping, and one busy flag and message shared by the nickname and avatar saves.

import { useEffect, useState, type ChangeEvent, type FormEvent } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { setAvatar } from '../../lib/desktop';
import { updateMe } from '../../lib/hub/accountApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { avatarFileProblem, type Message } from './accountModel';

export interface AccountForm {
  nickname: string;
  setNickname: (value: string) => void;
  busy: boolean;
  message: Message;
  pendingFile: File | null;
  saveNickname: (e: FormEvent) => Promise<void>;
  pickFile: (e: ChangeEvent<HTMLInputElement>) => void;
  /** A JPEG data URL to store, or null to remove the avatar. */
  saveAvatar: (value: string | null) => Promise<void>;
  closeCrop: () => void;
}

export function useAccountForm(user: HubUser | null, refresh: () => Promise<void>): AccountForm {
  const { t } = useI18n();
  const errorText = useErrorText();
  const currentNickname = user?.nickname ?? '';
  const [nickname, setNickname] = useState(currentNickname);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [pendingFile, setPendingFile] = useState<File | null>(null);

  useEffect(() => setNickname(currentNickname), [currentNickname]);

  const saveNickname = async (e: FormEvent) => {
    e.preventDefault();
    const token = getHubToken();
    if (!token) return;
    setBusy(true);
    setMessage(null);
    try {
      await updateMe(getHubBaseUrl(), token, { nickname: nickname.trim() });
      await refresh();
      setMessage({ kind: 'ok', text: t('settings.nicknameSaved') });
    } catch (err) {
      setMessage({ kind: 'err', text: errorText(err) });
    } finally {
      setBusy(false);
    }
  };

  const pickFile = (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    // Emptied every time, so that picking the same file again is a change too.
    input.value = '';
    if (!file) return;
    const problem = avatarFileProblem(file);
    if (problem) setMessage({ kind: 'err', text: t(problem) });
    else setPendingFile(file);
  };

  const saveAvatar = async (value: string | null) => {
    const token = getHubToken();
    if (!token) return;
    setBusy(true);
    setMessage(null);
    try {
      await updateMe(getHubBaseUrl(), token, { avatar: value });
      setAvatar(value);
      await refresh();
      setMessage({ kind: 'ok', text: t(value ? 'settings.avatarSaved' : 'settings.avatarRemoved') });
    } catch (err) {
      setMessage({ kind: 'err', text: errorText(err) });
    } finally {
      setBusy(false);
    }
  };

  return { nickname, setNickname, busy, message, pendingFile, saveNickname, pickFile, saveAvatar, closeCrop: () => setPendingFile(null) };
}
