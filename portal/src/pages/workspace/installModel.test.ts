import { describe, expect, it } from 'vitest';
import { chooseDownloads, detectPlatform, DOWNLOADS_URL, resolveDownloadUrl, type DesktopManifest } from './installModel';

// Which computer a browser runs on, and which installer of the manifest it is offered.

const UA = {
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15',
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
  android: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36',
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  bsd: 'Mozilla/5.0 (FreeBSD amd64) Gecko/20100101 Firefox/120.0',
};

describe('detectPlatform', () => {
  it.each([
    [UA.windows, 0, 'windows'],
    [UA.mac, 0, 'macos'],
    // An iPad that reports itself as a Mac shows its touch points.
    [UA.mac, 5, 'mobile'],
    [UA.mac, 1, 'macos'],
    [UA.linux, 0, 'linux'],
    // Android names Linux too.
    [UA.android, 5, 'mobile'],
    [UA.iphone, 5, 'mobile'],
    [UA.bsd, 0, 'unknown'],
    ['something on WINDOWS', 0, 'windows'],
    ['', 0, 'unknown'],
  ])('%s with %i touch points: %s', (ua, touch, platform) => {
    expect(detectPlatform(ua, touch)).toBe(platform);
  });
});

describe('resolveDownloadUrl', () => {
  it.each([
    ['v1/VY-setup.exe', DOWNLOADS_URL + '/v1/VY-setup.exe'],
    ['https://cdn.example/VY.dmg', 'https://cdn.example/VY.dmg'],
    ['HTTPS://cdn.example/VY.dmg', 'HTTPS://cdn.example/VY.dmg'],
    // An installer over plain http could be swapped on the way: never offered.
    ['http://cdn.example/VY.deb', null],
    ['HTTP://cdn.example/VY.deb', null],
    ['', null],
    [undefined, null],
    [42, null],
  ])('%j → %j', (value, url) => {
    expect(resolveDownloadUrl(value)).toBe(url);
  });
});

describe('chooseDownloads', () => {
  const full: DesktopManifest = {
    latest: { version: '0.4.0' },
    files: {
      'windows-x64': { setup: 'w/setup.exe' },
      'macos-universal': { dmg: 'https://m/universal.dmg' },
      'macos-arm64': { dmg: 'https://m/arm.dmg' },
      'linux-x64': { deb: 'l/a.deb', rpm: 'l/a.rpm', AppImage: 'l/a.AppImage', appimage: 'l/lower.AppImage' },
    },
  };
  const on = (files: DesktopManifest['files']): DesktopManifest => ({ files });
  const d = (p: string) => DOWNLOADS_URL + '/' + p;

  it.each<[string, Parameters<typeof chooseDownloads>[0], DesktopManifest | null, unknown]>([
    ['windows', 'windows', full, { platform: 'windows', version: '0.4.0', primary: { kind: 'setup', url: d('w/setup.exe') }, alternatives: [] }],
    ['macos prefers universal', 'macos', full, { platform: 'macos', version: '0.4.0', primary: { kind: 'dmg', url: 'https://m/universal.dmg' }, alternatives: [] }],
    ['macos with only x64', 'macos', on({ 'macos-x64': { dmg: 'x.dmg' } }), { platform: 'macos', version: undefined, primary: { kind: 'dmg', url: d('x.dmg') }, alternatives: [] }],
    [
      'linux: deb first, then rpm and AppImage',
      'linux',
      full,
      { platform: 'linux', version: '0.4.0', primary: { kind: 'deb', url: d('l/a.deb') }, alternatives: [{ kind: 'rpm', url: d('l/a.rpm') }, { kind: 'appimage', url: d('l/a.AppImage') }] },
    ],
    [
      'linux with rpm and lower-case appimage',
      'linux',
      on({ 'linux-x64': { rpm: 'r.rpm', appimage: 'a.AppImage' } }),
      { platform: 'linux', version: undefined, primary: { kind: 'rpm', url: d('r.rpm') }, alternatives: [{ kind: 'appimage', url: d('a.AppImage') }] },
    ],
    [
      'linux skips an http link',
      'linux',
      on({ 'linux-x64': { deb: 'http://h/a.deb', rpm: 'r.rpm' } }),
      { platform: 'linux', version: undefined, primary: { kind: 'rpm', url: d('r.rpm') }, alternatives: [] },
    ],
    ['windows without its file', 'windows', on({ 'linux-x64': { deb: 'a.deb' } }), { platform: 'windows', version: undefined, primary: undefined, alternatives: [] }],
    ['no manifest', 'linux', null, { platform: 'linux', version: undefined, primary: undefined, alternatives: [] }],
    ['mobile', 'mobile', full, { platform: 'mobile', version: '0.4.0', alternatives: [] }],
    ['unknown', 'unknown', full, { platform: 'unknown', version: '0.4.0', alternatives: [] }],
  ])('%s', (_name, platform, manifest, choice) => {
    expect(chooseDownloads(platform, manifest)).toEqual(choice);
  });
});
