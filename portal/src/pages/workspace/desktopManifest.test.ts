import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchDesktopManifest, forgetDesktopManifest, getDesktopManifest } from './desktopManifest';
import { DOWNLOADS_URL } from './installModel';

// The manifest comes from the Hub, else from the download site; one request per visit, shared.

const manifest = { latest: { version: '1.2.3' }, files: { 'windows-x64': { setup: 'a.exe' } } };
const hubUrl = window.location.origin + '/api/hub/downloads/desktop';
const siteUrl = DOWNLOADS_URL + '/desktop.json';

type Answer = { status?: number; body?: unknown; raw?: string } | 'network';
let answers: Record<string, Answer>;
const fetchMock = vi.fn(async (url: string, _init?: RequestInit) => {
  const a = answers[url];
  if (!a || a === 'network') throw new TypeError('Failed to fetch');
  return new Response(a.raw ?? JSON.stringify(a.body), { status: a.status ?? 200 });
});

beforeEach(() => {
  forgetDesktopManifest();
  fetchMock.mockClear();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe('fetchDesktopManifest', () => {
  it.each<[string, Answer, Answer, unknown]>([
    ['the Hub answers', { body: { data: manifest } }, 'network', manifest],
    ['the Hub answers data null: the download site', { body: { data: null } }, { body: manifest }, manifest],
    ['the Hub fails: the download site', { status: 502, body: { error: { code: 'x' } } }, { body: manifest }, manifest],
    ['the Hub is unreachable: the download site', 'network', { body: manifest }, manifest],
    ['the Hub answers a page that is not JSON', { raw: '<html>' }, { body: manifest }, manifest],
    ['files that are a list are not a manifest', { body: { data: { files: [] } } }, { body: [manifest] }, null],
    ['neither answers', 'network', { status: 404, body: {} }, null],
  ])('%s', async (_name, hub, site, expected) => {
    answers = { [hubUrl]: hub, [siteUrl]: site };
    expect(await fetchDesktopManifest()).toEqual(expected);
    expect(fetchMock.mock.calls[0]?.[1]).toEqual({ headers: { Accept: 'application/json' } });
  });
});

it('asks once per visit, and a missing manifest is not asked again', async () => {
  answers = {};
  const first = getDesktopManifest();
  expect(getDesktopManifest()).toBe(first);
  expect(await first).toBeNull();
  const calls = fetchMock.mock.calls.length;
  expect(await getDesktopManifest()).toBeNull();
  expect(fetchMock.mock.calls.length).toBe(calls);
});
