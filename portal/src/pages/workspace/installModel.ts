// The install guide's choices: which computer the browser runs on, which file of the desktop download
// manifest fits it, and where that file lies.

export type Platform = 'windows' | 'macos' | 'linux' | 'mobile' | 'unknown';
export type DownloadKind = 'setup' | 'dmg' | 'deb' | 'rpm' | 'appimage';

export interface DesktopManifest {
  latest?: { version?: string };
  files: Record<string, Record<string, unknown> | undefined>;
}

export interface DownloadOption {
  kind: DownloadKind;
  url: string;
}

export interface DownloadChoice {
  platform: Platform;
  version?: string;
  primary?: DownloadOption;
  alternatives: DownloadOption[];
}

/** The download site: its downloads folder holds the manifest and the files it names by relative path. */
export const DOWNLOAD_SITE = 'https://download.vyagent.example';
export const DOWNLOADS_URL = DOWNLOAD_SITE + '/downloads';
export const DOWNLOAD_PAGE_URL = DOWNLOAD_SITE + '/download/';

export const PLATFORM_LABELS: Partial<Record<Platform, string>> = { windows: 'Windows', macos: 'macOS', linux: 'Linux' };
export const isDesktopPlatform = (p: Platform) => p === 'windows' || p === 'macos' || p === 'linux';

export const DOWNLOAD_KIND_KEYS: Record<DownloadKind, string> = {
  setup: 'install.kindSetup',
  dmg: 'install.kindDmg',
  deb: 'install.kindDeb',
  rpm: 'install.kindRpm',
  appimage: 'install.kindAppImage',
};

export function detectPlatform(userAgent: string, touchPoints = 0): Platform {
  const ua = userAgent.toLowerCase();
  const has = (...words: string[]) => words.some((w) => ua.includes(w.toLowerCase()));
  const mac = has('Macintosh', 'Mac OS X');
  // A tablet that reports itself as a Mac gives itself away by its touch points.
  if (has('Android', 'iPhone', 'iPad', 'iPod') || (mac && touchPoints > 1)) return 'mobile';
  if (has('Windows')) return 'windows';
  if (mac) return 'macos';
  if (has('Linux', 'X11')) return 'linux';
  return 'unknown';
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A manifest is an object whose `files` is an object; anything else is not one. */
export function isDesktopManifest(v: unknown): v is DesktopManifest {
  return isObject(v) && isObject(v.files);
}

/**
 * The absolute URL of a manifest's file value, or null when there is none to offer. Installers are only
 * offered over https: a plain-http link could be swapped on the way for anything, and the user is about to
 * run what it delivers. A relative value lies in the download site's downloads folder.
 */
export function resolveDownloadUrl(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  if (/^https:\/\//i.test(value)) return value;
  if (/^http:\/\//i.test(value)) return null;
  return DOWNLOADS_URL + '/' + value;
}

function option(manifest: DesktopManifest | null | undefined, platformKey: string, member: string, kind: DownloadKind): DownloadOption | null {
  const files = manifest?.files?.[platformKey];
  if (!isObject(files)) return null;
  const url = resolveDownloadUrl(files[member]);
  return url ? { kind, url } : null;
}

export function chooseDownloads(platform: Platform, manifest: DesktopManifest | null | undefined): DownloadChoice {
  const version = isObject(manifest?.latest) && typeof manifest.latest.version === 'string' ? manifest.latest.version : undefined;
  const choice = (options: Array<DownloadOption | null>): DownloadChoice => {
    const found = options.filter((o): o is DownloadOption => o !== null);
    return { platform, version, primary: found[0], alternatives: found.slice(1) };
  };
  switch (platform) {
    case 'windows':
      return choice([option(manifest, 'windows-x64', 'setup', 'setup')]);
    case 'macos': {
      const dmg =
        option(manifest, 'macos-universal', 'dmg', 'dmg') ?? option(manifest, 'macos-arm64', 'dmg', 'dmg') ?? option(manifest, 'macos-x64', 'dmg', 'dmg');
      return choice([dmg]);
    }
    case 'linux': {
      const files = manifest?.files?.['linux-x64'];
      const appImageMember = isObject(files) && files.AppImage !== undefined ? 'AppImage' : 'appimage';
      return choice([
        option(manifest, 'linux-x64', 'deb', 'deb'),
        option(manifest, 'linux-x64', 'rpm', 'rpm'),
        option(manifest, 'linux-x64', appImageMember, 'appimage'),
      ]);
    }
    default:
      return { platform, version, alternatives: [] };
  }
}
