// The desktop download manifest, asked for once per visit: from the Hub that serves this page, else from
// the download site. Every caller shares the one answer, a missing one included.

import { DOWNLOADS_URL, isDesktopManifest, type DesktopManifest } from './installModel';

type Extract = (body: unknown) => unknown;

const SOURCES: ReadonlyArray<{ url: () => string; extract: Extract }> = [
  // In a browser the Hub serves the web app, so its own origin reaches the Hub; no token is needed.
  { url: () => window.location.origin + '/api/hub/downloads/desktop', extract: (body) => (body as { data?: unknown } | null)?.data },
  { url: () => DOWNLOADS_URL + '/desktop.json', extract: (body) => body },
];

async function fromSource(url: string, extract: Extract): Promise<DesktopManifest | null> {
  try {
    const res = await fetch(url, { headers: { Accept: 'application/json' } });
    if (!res.ok) return null;
    const manifest = extract(await res.json());
    return isDesktopManifest(manifest) ? manifest : null;
  } catch {
    return null;
  }
}

export async function fetchDesktopManifest(): Promise<DesktopManifest | null> {
  for (const source of SOURCES) {
    const manifest = await fromSource(source.url(), source.extract);
    if (manifest) return manifest;
  }
  return null;
}

let shared: Promise<DesktopManifest | null> | null = null;

export function getDesktopManifest(): Promise<DesktopManifest | null> {
  shared ??= fetchDesktopManifest();
  return shared;
}

/** Forgets the shared answer, as a new visit would. For tests. */
export function forgetDesktopManifest(): void {
  shared = null;
}
