import { forwardRef, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { typesetPendingMath } from './lazyMath';
import { mathPlugin, mayContainMath, onMathReady } from './mathSupport';
import { loadRemoteImage } from './remoteImages';
import { renderMarkdown } from './renderMarkdown';
import { useThrottledText } from './useThrottledText';

/** Turns an image address of a message into a displayable one: undefined leaves it, null drops it. */
export type ImageResolver = (src: string) => undefined | null | string | Promise<string | null>;

export interface MarkdownViewProps {
  text: string;
  className?: string;
  resolveImage?: ImageResolver;
  streaming?: boolean;
}

const BLANK_GIF = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
const handledImages = new WeakSet<HTMLImageElement>();

function applyResolved(img: HTMLImageElement, url: string | null) {
  img.classList.remove('cq-img-loading');
  if (url) {
    img.src = url;
  } else {
    img.removeAttribute('src');
    img.classList.add('cq-img-failed');
  }
}

function resolveImages(root: HTMLElement, resolve: ImageResolver) {
  for (const img of Array.from(root.querySelectorAll('img'))) {
    if (handledImages.has(img)) continue;
    handledImages.add(img);
    const result = resolve(img.getAttribute('src') ?? '');
    if (result === undefined) continue;
    if (result === null || typeof result === 'string') {
      applyResolved(img, result);
      continue;
    }
    img.classList.add('cq-img-loading');
    img.src = BLANK_GIF;
    result.then(
      (url) => img.isConnected && applyResolved(img, url),
      () => img.isConnected && applyResolved(img, null),
    );
  }
}

function findTarget(root: HTMLElement, id: string): Element | null {
  for (const el of Array.from(root.querySelectorAll('[id]'))) if (el.id === id) return el;
  return document.getElementById(id);
}

/** Rendered Markdown: the only element of the console whose content is set from this renderer's markup. */
export const MarkdownView = forwardRef<HTMLDivElement, MarkdownViewProps>(function MarkdownView(
  { text, className, resolveImage, streaming = false },
  forwarded,
) {
  const own = useRef<HTMLDivElement | null>(null);
  const shown = useThrottledText(text, streaming);
  const [mathVersion, setMathVersion] = useState(0);
  const wantsMath = mayContainMath(shown);

  // A text with math rendered before KaTeX arrived renders again once it is there.
  useEffect(() => {
    if (!wantsMath || mathPlugin()) return;
    return onMathReady(() => setMathVersion((v) => v + 1));
  }, [wantsMath]);

  // mathVersion is a dependency on purpose: the same text renders differently once math has loaded.
  const html = useMemo(() => renderMarkdown(shown, { deferMath: true }), [shown, mathVersion]);
  const resolveRef = useRef(resolveImage);
  resolveRef.current = resolveImage;
  // Remote images the user chose to load stay loaded when the text renders again (a streamed reply).
  const loadedRemote = useRef(new Set<string>());

  useLayoutEffect(() => {
    const el = own.current;
    if (!el) return;
    el.innerHTML = html;
    for (const button of Array.from(el.querySelectorAll<HTMLElement>('.cq-md-remote-img'))) {
      if (loadedRemote.current.has(button.dataset.src ?? '')) handledImages.add(loadRemoteImage(button));
    }
    if (resolveRef.current) resolveImages(el, resolveRef.current);
    return typesetPendingMath(el);
  }, [html]);

  const setRef = useCallback(
    (el: HTMLDivElement | null) => {
      own.current = el;
      if (typeof forwarded === 'function') forwarded(el);
      else if (forwarded) forwarded.current = el;
    },
    [forwarded],
  );

  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const remote = (e.target as Element).closest?.<HTMLElement>('.cq-md-remote-img');
    if (remote && own.current?.contains(remote)) {
      // Loads this one image only; it may sit inside a link, which must not open as well.
      e.preventDefault();
      loadedRemote.current.add(remote.dataset.src ?? '');
      handledImages.add(loadRemoteImage(remote));
      return;
    }
    const link = (e.target as Element).closest?.('a');
    const href = link?.getAttribute('href');
    if (!link || !href || !href.startsWith('#') || !own.current) return;
    e.preventDefault();
    let id = href.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch {
      // A malformed escape: look the id up as written.
    }
    findTarget(own.current, id)?.scrollIntoView?.({ block: 'start' });
  };

  return <div ref={setRef} className={className ? 'cq-md ' + className : 'cq-md'} onClick={onClick} />;
});
