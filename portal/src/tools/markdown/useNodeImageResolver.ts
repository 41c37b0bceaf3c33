// Images of a Markdown preview that point into the project, read through the node. SVG is handed over as
// a data: URL: an object URL would be of the app's own origin, and an SVG opened from it could run script
// there.

import { useCallback, useEffect, useMemo, useRef } from 'react';
import type { NodeClient } from '../../lib/node/types';
import { imageMimeFor } from '../../ui/common';
import type { ImageResolver } from '../../ui/markdown';
import { folderOf, isLocalRef, resolveProjectPath } from './projectPath';
import { createReadCache, PREVIEW_MAX_BYTES } from './readCache';

export interface NodeImageSource {
  client?: NodeClient | null;
  projectId?: string | null;
  /** The Markdown file's workspace path; its folder is where relative images start. */
  path?: string | null;
}

function base64ToBytes(base64: string): Uint8Array<ArrayBuffer> {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function useNodeImageResolver({ client, projectId, path }: NodeImageSource): ImageResolver {
  const folder = folderOf(path ?? '');

  const cache = useMemo(() => {
    if (!client || !projectId) return null;
    let live = true;
    const urls: string[] = [];
    const read = async (file: string): Promise<string | null> => {
      try {
        const info = (await client.readFile(projectId, file)) as { size?: number };
        if (typeof info?.size === 'number' && info.size > PREVIEW_MAX_BYTES) return null;
        const data = (await client.downloadFile(projectId, file)) as { base64?: string };
        if (!live || typeof data?.base64 !== 'string') return null;
        const type = imageMimeFor(file) ?? 'application/octet-stream';
        if (type === 'image/svg+xml') return `data:${type};base64,${data.base64}`;
        const url = URL.createObjectURL(new Blob([base64ToBytes(data.base64)], { type }));
        urls.push(url);
        return url;
      } catch {
        return null;
      }
    };
    const c = createReadCache(read, 4);
    return {
      get: c.get,
      end: () => {
        live = false;
        c.clear();
        for (const url of urls) URL.revokeObjectURL(url);
      },
    };
  }, [client, projectId, folder]);

  // A new project or folder (and unmounting) lets go of everything the last one read. The release waits a
  // task so a mount that follows at once (strict mode, a moved tab) keeps its cache.
  const pendingEnd = useRef<{ cache: typeof cache; timer: ReturnType<typeof setTimeout> } | null>(null);
  useEffect(() => {
    if (pendingEnd.current?.cache === cache) {
      clearTimeout(pendingEnd.current.timer);
      pendingEnd.current = null;
    }
    return () => {
      const timer = setTimeout(() => cache?.end(), 0);
      pendingEnd.current = { cache, timer };
    };
  }, [cache]);

  return useCallback<ImageResolver>(
    (src) => {
      if (!cache || !isLocalRef(src)) return undefined;
      const file = resolveProjectPath(src, folder);
      return file === null ? null : cache.get(file);
    },
    [cache, folder],
  );
}
