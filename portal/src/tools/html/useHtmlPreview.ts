// The preview document of an HTML file, rebuilt a moment after the source stops changing.

import { useEffect, useMemo, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node/types';
import { folderOf } from '../markdown/projectPath';
import { nodeAssetCache } from './assets';
import { inlinePage } from './inliner';

export type PreviewStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface HtmlPreviewState {
  srcdoc: string;
  status: PreviewStatus;
  error: string;
  skipped: number;
}

export interface HtmlPreviewOptions {
  client?: NodeClient | null;
  projectId?: string | null;
  path?: string | null;
  source: string;
  enabled: boolean;
  debounceMs?: number;
}

const IDLE: HtmlPreviewState = { srcdoc: '', status: 'idle', error: '', skipped: 0 };

export function isHtmlFile(name: string): boolean {
  return /\.(htm|html|xhtml)$/i.test(name);
}

export function useHtmlPreview({ client, projectId, path, source, enabled, debounceMs = 400 }: HtmlPreviewOptions): HtmlPreviewState {
  const [state, setState] = useState<HtmlPreviewState>(IDLE);
  const folder = folderOf(path ?? '');
  // A new project or folder is a new generation: nothing read for the old one is reused.
  const cache = useMemo(() => (client && projectId ? nodeAssetCache(client, projectId) : null), [client, projectId, folder]);
  useEffect(() => () => cache?.clear(), [cache]);
  const filePath = useRef(path ?? '');
  filePath.current = path ?? '';

  useEffect(() => {
    if (!enabled || !cache) {
      setState(IDLE);
      return;
    }
    let cancelled = false;
    const timer = setTimeout(() => {
      setState((s) => ({ ...s, status: 'loading' }));
      inlinePage(source, filePath.current, cache.get).then(
        (page) => !cancelled && setState({ srcdoc: page.html, status: 'ready', error: '', skipped: page.skipped }),
        (e: unknown) => !cancelled && setState((s) => ({ ...s, status: 'error', error: e instanceof Error ? e.message : String(e) })),
      );
    }, debounceMs);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [enabled, cache, source, debounceMs]);

  return state;
}
