// Images attached to user messages, read back from the node once per chat and path. The cache is capped
// (oldest out first) so that a long session full of screenshots cannot grow the page without bound.

import type { NodeClient } from '../../../lib/node';
import type { SessionAttachment } from '../../session/records';

export const IMAGE_CACHE_LIMIT = 200;

const cache = new Map<string, string>();
const reading = new Map<string, Promise<string>>();

const keyOf = (sessionId: string, path: string) => sessionId + '\u0000' + path;

/** The cached data URL of an attachment image, if it was read before. */
export function cachedAttachmentImage(sessionId: string, path: string): string | undefined {
  return cache.get(keyOf(sessionId, path));
}

function remember(key: string, url: string): void {
  cache.delete(key);
  cache.set(key, url);
  while (cache.size > IMAGE_CACHE_LIMIT) cache.delete(cache.keys().next().value!);
}

/** The image as a data URL; reads of the same image in progress are shared. */
export function readAttachmentImage(
  client: NodeClient,
  projectId: string,
  sessionId: string,
  attachment: SessionAttachment,
): Promise<string> {
  const key = keyOf(sessionId, attachment.path);
  const hit = cache.get(key);
  if (hit !== undefined) return Promise.resolve(hit);
  const running = reading.get(key);
  if (running) return running;
  const read = client
    .readSessionAttachment<{ mimeType?: string; base64?: string }>(projectId, sessionId, attachment.path)
    .then((answer) => {
      if (!answer || typeof answer.base64 !== 'string') throw new Error('empty attachment');
      const type = typeof answer.mimeType === 'string' && answer.mimeType !== '' ? answer.mimeType : attachment.mimeType;
      const url = 'data:' + type + ';base64,' + answer.base64;
      remember(key, url);
      return url;
    })
    .finally(() => reading.delete(key));
  reading.set(key, read);
  return read;
}

/** "512 B", "1.5 KB", "2.0 MB". */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
