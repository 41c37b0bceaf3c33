// Downloading a workspace file: by a streaming link when the node gives one, else as one Base64 answer.

import type { FileLink } from '../../lib/node/types';
import { baseName } from './fileKind';

/** What the node's error says when a file is too large for one frame (the node's own Chinese text). */
export const FRAME_LIMIT_TEXT = '超过单帧传输上限';

/** The texts a failed download is told with, in the user's language (labels `downloadHttpFailed`, `frameLimitHint`). */
export interface DownloadTexts {
  /** With "{status}" for the HTTP status. */
  httpFailed: string;
  frameLimitHint: string;
}

export interface DownloadDeps {
  path: string;
  streamUrl: () => Promise<FileLink | null>;
  fetchLink: (url: string) => Promise<{ ok: boolean; status: number; blob: () => Promise<Blob> }>;
  downloadBase64: () => Promise<{ name?: string; base64: string }>;
  saveBlob: (name: string, blob: Blob) => Promise<void>;
  saveBase64: (name: string, base64: string) => Promise<void>;
  warn: (message: string) => void;
  texts: DownloadTexts;
}

/** The outcome the viewer shows: nothing on success, else the error line. */
export type DownloadResult = { ok: true; via: 'link' | 'base64' } | { ok: false; message: string };

class LinkHttpError extends Error {
  constructor(readonly status: number, text: string) {
    super(text.replace('{status}', String(status)));
  }
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function downloadErrorText(message: string, texts: DownloadTexts): string {
  return message.includes(FRAME_LIMIT_TEXT) ? `${message}\n${texts.frameLimitHint}` : message;
}

export async function downloadWorkspaceFile(deps: DownloadDeps): Promise<DownloadResult> {
  const name = baseName(deps.path);
  let link: FileLink | null = null;
  try {
    link = await deps.streamUrl();
  } catch (e) {
    deps.warn(`[file] ${deps.path} 下载取流式地址失败，回退整文件下载：${messageOf(e)}`);
  }
  if (link) {
    try {
      const res = await deps.fetchLink(link.url);
      if (!res.ok) throw new LinkHttpError(res.status, deps.texts.httpFailed);
      await deps.saveBlob(name, await res.blob());
      return { ok: true, via: 'link' };
    } catch (e) {
      // The node refused this file (4xx): a whole-file download would be refused as well.
      if (e instanceof LinkHttpError && e.status >= 400 && e.status < 500) return { ok: false, message: e.message };
    }
  }
  try {
    const file = await deps.downloadBase64();
    await deps.saveBase64(file.name || name, file.base64);
    return { ok: true, via: 'base64' };
  } catch (e) {
    return { ok: false, message: downloadErrorText(messageOf(e), deps.texts) };
  }
}
