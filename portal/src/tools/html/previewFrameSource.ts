// Where a preview frame gets its document. In a browser the frame takes the page as `srcdoc`, sealed in
// a page of our own under the preview's policy (see sealedPreviewDocument). In the
// desktop a srcdoc frame would run under the app page's own content policy, which allows none of the
// previewed page's scripts; there the document goes to the shell, which answers a one-time address of an
// origin of its own, served with the preview's policy (scripts only, no network, sandboxed). Each mount
// of the frame asks for a new address, since an address is served once.

import { useEffect, useMemo, useState } from 'react';
import { shellInvoke } from '../../lib/desktop/env';
import { sealedPreviewDocument } from './previewPolicy';

export const STORE_PREVIEW_COMMAND = 'store_html_preview';

export type PreviewFrameSource = { srcDoc: string } | { src: string } | null;

/** The address the shell keeps `html` under; null outside the desktop or when the shell refuses it. */
export async function desktopPreviewAddress(html: string): Promise<string | null> {
  const invoke = shellInvoke();
  if (!invoke) return null;
  try {
    const answer = (await invoke(STORE_PREVIEW_COMMAND, { html })) as { url?: unknown } | null;
    return typeof answer?.url === 'string' ? answer.url : null;
  } catch (err) {
    console.warn('[html-preview]', STORE_PREVIEW_COMMAND, err);
    return null;
  }
}

/**
 * The frame's source for `srcdoc`, renewed whenever `generation` changes (a reload). Null while the
 * desktop's address is on its way. Should the shell refuse the document, the frame falls back to srcdoc:
 * the page shows, only its scripts stay off.
 */
export function usePreviewFrameSource(srcdoc: string, generation: number): PreviewFrameSource {
  const inDesktop = shellInvoke() !== null;
  // The source follows the page in the same render. Held as plain state set by an effect, the frame would
  // first mount on the previous page (an empty one the first time) and then navigate to the real one.
  const browserSource = useMemo(() => (inDesktop ? null : { srcDoc: sealedPreviewDocument(srcdoc) }), [srcdoc, inDesktop]);
  const [answered, setAnswered] = useState<{ srcdoc: string; generation: number; source: PreviewFrameSource } | null>(null);
  useEffect(() => {
    // An empty page shows no frame, so there is nothing to ask the shell for.
    if (!inDesktop || !srcdoc) return;
    let live = true;
    desktopPreviewAddress(srcdoc).then((url) => {
      if (live) setAnswered({ srcdoc, generation, source: url ? { src: url } : { srcDoc: sealedPreviewDocument(srcdoc) } });
    });
    return () => {
      live = false;
    };
  }, [srcdoc, generation, inDesktop]);
  if (browserSource) return browserSource;
  return answered && answered.srcdoc === srcdoc && answered.generation === generation ? answered.source : null;
}
