import { escapeHtml } from './highlight';

// Images from other hosts are not loaded by themselves. An agent steered by a page it read could put
// the user's data into an image address; loading it would send that data to the page's host without
// anyone seeing it. Such an image renders as a button naming the host (the full address as its
// tooltip), and only a click loads it. Images the page serves itself (project files resolved through
// the node, attachments, data: and blob: addresses) show as they are.

/** Where an address with no page behind it (rendering outside a browser) is taken to be. */
const DETACHED_BASE = 'https://page.invalid/';

function pageBase(): string {
  return typeof document !== 'undefined' && document.baseURI ? document.baseURI : DETACHED_BASE;
}

/**
 * The host an image address would be fetched from, when that is another host reached over http(s);
 * null for everything the page loads from itself. The address is resolved the way the browser will
 * resolve the `src` attribute, so protocol-relative and backslash forms are judged by where they lead.
 */
export function remoteImageHost(src: string, base: string = pageBase()): string | null {
  let url: URL;
  let page: URL;
  try {
    page = new URL(base);
    url = new URL(src, page);
  } catch {
    return null; // the browser cannot fetch an address it cannot parse either
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  return url.origin === page.origin ? null : url.host;
}

const attr = (value: string) => escapeHtml(value).replace(/"/g, '&quot;');

const PICTURE_ICON =
  '<svg class="cq-md-remote-img-icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">' +
  '<rect x="1.5" y="2.5" width="13" height="11" rx="1.5" fill="none" stroke="currentColor"/>' +
  '<circle cx="5.5" cy="6" r="1.3" fill="currentColor"/>' +
  '<path d="M2 12.5l4-4 3 3 2-2 3.5 3.5" fill="none" stroke="currentColor"/></svg>';

/** The button that stands for a remote image; `src` is the address as the renderer normalised it. */
export function remoteImagePlaceholder(src: string, host: string, alt: string, title: string | null): string {
  return (
    `<button type="button" class="cq-md-remote-img" data-src="${attr(src)}" data-alt="${attr(alt)}"` +
    (title ? ` data-title="${attr(title)}"` : '') +
    ` title="${attr(src)}">${PICTURE_ICON}` +
    (alt ? `<span class="cq-md-remote-img-alt">${escapeHtml(alt)}</span>` : '') +
    `<span class="cq-md-remote-img-host">${escapeHtml(host)}</span></button>`
  );
}

/** Replaces a placeholder with the image it stands for, as the renderer would have written it. */
export function loadRemoteImage(button: HTMLElement): HTMLImageElement {
  const img = button.ownerDocument.createElement('img');
  img.setAttribute('src', button.dataset.src ?? '');
  img.setAttribute('alt', button.dataset.alt ?? '');
  if (button.dataset.title) img.setAttribute('title', button.dataset.title);
  button.replaceWith(img);
  return img;
}
