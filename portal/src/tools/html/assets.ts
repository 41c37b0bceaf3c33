// What the preview of a page may take from the project: text files inlined as text, media and fonts as
// data: URLs. Everything else is left out.

import type { NodeClient } from '../../lib/node/types';
import { createReadCache, PREVIEW_MAX_BYTES, type ReadCache } from '../markdown/readCache';
import { extensionOf } from '../viewers/fileKind';

export const TEXT_EXTENSIONS = new Set(['css', 'js', 'mjs', 'cjs', 'json', 'txt', 'map', 'xml']);

export const DATA_URL_TYPES: Readonly<Record<string, string>> = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', jfif: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', svg: 'image/svg+xml', ico: 'image/x-icon', avif: 'image/avif', woff: 'font/woff',
  woff2: 'font/woff2', ttf: 'font/ttf', otf: 'font/otf', eot: 'application/vnd.ms-fontobject', mp4: 'video/mp4',
  webm: 'video/webm', ogv: 'video/ogg', mp3: 'audio/mpeg', wav: 'audio/wav', m4a: 'audio/mp4', ogg: 'audio/ogg',
  vtt: 'text/vtt',
};

export type Asset = { kind: 'text'; text: string } | { kind: 'data'; url: string } | null;

/** Reads one workspace path for the preview; null when it is missing, too large or of no usable type. */
export type AssetReader = (path: string) => Promise<Asset>;

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export function nodeAssetCache(client: NodeClient, projectId: string): ReadCache<Asset> {
  return createReadCache<Asset>(async (path) => {
    try {
      const ext = extensionOf(path);
      const isText = TEXT_EXTENSIONS.has(ext);
      if (!isText && !own(DATA_URL_TYPES, ext)) return null;
      const file = (await client.readFile(projectId, path)) as { size?: number; content?: string };
      if (typeof file?.size === 'number' && file.size > PREVIEW_MAX_BYTES) return null;
      if (isText) return typeof file?.content === 'string' ? { kind: 'text', text: file.content } : null;
      const data = (await client.downloadFile(projectId, path)) as { base64?: string };
      return typeof data?.base64 === 'string' ? { kind: 'data', url: `data:${DATA_URL_TYPES[ext]};base64,${data.base64}` } : null;
    } catch {
      return null;
    }
  }, 4);
}
