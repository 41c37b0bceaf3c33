import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceDevice } from '../workspace/workspaceModel';
import { copyToClipboard } from './clipboard';
import { compareDevices, deviceMatches, devicePinKey, filterTerm, lastActivityOf, orderGroupsByActivity, pageOf } from './deviceOrder';
import { CODE_PLACEHOLDER, commandHubAddress, enrollCommands } from './enrollCommands';
import { activityChips, defaultShareExpiry, expiryToIso, grantStatusKey, needsCommandHint, toDatetimeLocalValue } from './shareModel';

function device(nodeId: string, extra: Partial<WorkspaceDevice> = {}): WorkspaceDevice {
  return {
    nodeId, label: '', online: false, platform: 'linux', version: '1', ip: '', lastStartedAt: null,
    projects: [], totals: { projects: 0, running: 0, waiting: 0 }, sessions: [], fleetId: 'f1', fleetName: 'Lab', ...extra,
  } as WorkspaceDevice;
}
const session = (lastStartedAt: string | null, lastCompletedAt: string | null = null) =>
  ({ sessionId: 's', projectId: 'p', name: null, status: '', lastStartedAt, lastCompletedAt });

describe('device order', () => {
  it.each([
    ['own start time wins', device('a', { lastStartedAt: '2026-01-02', sessions: [session('2026-05-01')] }), '2026-01-02'],
    ['newest chat start, else its finish', device('a', { sessions: [session('2026-01-01'), session(null, '2026-03-01')] }), '2026-03-01'],
    ['nothing', device('a'), ''],
  ])('activity: %s', (_name, d, expected) => expect(lastActivityOf(d)).toBe(expected));

  it('puts pinned before activity, activity before online, online before id', () => {
    const pinned = device('z-pinned', { lastStartedAt: '2020-01-01' });
    const list = [
      device('b-off', { lastStartedAt: '2026-02-01' }),
      device('c-on', { lastStartedAt: '2026-02-01', online: true }),
      device('a-off', { lastStartedAt: '2026-02-01' }),
      device('newest', { lastStartedAt: '2026-09-01' }),
      device('idle'),
      pinned,
    ];
    const pins = new Set([devicePinKey(pinned)]);
    expect(list.sort(compareDevices((k) => pins.has(k))).map((d) => d.nodeId)).toEqual(['z-pinned', 'newest', 'c-on', 'a-off', 'b-off', 'idle']);
  });

  it('orders groups by their newest device, ties in the Hub order', () => {
    const groups = [{ id: 'g1' }, { id: 'g2' }, { id: 'g3' }, { id: 'g4' }];
    const devices = [device('a', { fleetId: 'g2', lastStartedAt: '2026-01-01' }), device('b', { fleetId: 'g3', lastStartedAt: '2026-06-01' })];
    expect(orderGroupsByActivity(groups, devices).map((g) => g.id)).toEqual(['g3', 'g2', 'g1', 'g4']);
  });

  it.each([
    ['', true],
    ['LAB', true],
    ['carol', true],
    ['owner-x', true],
    ['node-7', true],
    ['nobody', false],
  ])('filter %j matches: %s', (text, expected) => {
    const d = device('node-7', {
      label: 'Build box',
      sharedOut: [{ grantId: 'g', toUserLabel: 'Carol@example.com', createdAt: '', expiresAt: '', status: 'active' }],
      shared: { ownerLabel: 'Owner-X', grantId: 'g', expiresAt: null, allowModelSpend: true },
    });
    expect(deviceMatches(d, filterTerm(text))).toBe(expected);
  });

  it.each([
    // total, stored page, shown page, pages, items on the page, from, to
    [250, 0, 0, 3, 100, 1, 100],
    [250, 2, 2, 3, 50, 201, 250],
    [250, 7, 2, 3, 50, 201, 250],
    [100, 1, 0, 1, 100, 1, 100],
    [101, 1, 1, 2, 1, 101, 101],
    [0, 3, 0, 1, 0, 1, 0],
  ])('%i devices on stored page %i', (total, stored, shown, pages, count, from, to) => {
    const p = pageOf(Array.from({ length: total }, (_, i) => i), stored);
    expect([p.page, p.pages, p.items.length, p.from, p.to, p.total]).toEqual([shown, pages, count, from, to, total]);
  });
});

describe('enrollment commands', () => {
  it('builds the three commands with the code and the address without its trailing slash', () => {
    expect(enrollCommands('https://hub.example.com/', 'AB12-x_9')).toEqual({
      ok: true,
      commands: {
        hot: 'vyagent link --hub https://hub.example.com --code AB12-x_9',
        serve: 'HUB_URL=https://hub.example.com HUB_ENROLL_CODE=AB12-x_9 pnpm run server',
        docker:
          'docker run -d -p 8787:8787 -v vyagent-data:/data \\\n' +
          '  -e HUB_URL=https://hub.example.com -e HUB_ENROLL_CODE=AB12-x_9 \\\n' +
          '  ghcr.io/<owner>/vyagent-server',
      },
    });
    const guide = enrollCommands('http://127.0.0.1:8080', CODE_PLACEHOLDER);
    expect(guide.ok && guide.commands.hot).toBe('vyagent link --hub http://127.0.0.1:8080 --code <接入码>');
  });

  it.each([
    ['a code with a shell separator', 'https://hub.example.com', 'AB; rm -rf ~', 'code'],
    ['a code with a substitution', 'https://hub.example.com', '$(id)', 'code'],
    ['an empty code', 'https://hub.example.com', '', 'code'],
    ['a non-http address', 'javascript:alert(1)', 'AB12', 'address'],
    ['an address with a space', 'https://hub.example.com/x y', 'AB12', 'address'],
    ['an address with a quote', "https://hub.example.com/'", 'AB12', 'address'],
    ['a relative address', '/api', 'AB12', 'address'],
  ])('refuses %s and says which input', (_name, base, code, refused) => expect(enrollCommands(base, code)).toEqual({ ok: false, refused }));

  it('keeps ports and paths of a plain address', () => expect(commandHubAddress(' https://h.example:8443/hub// ')).toBe('https://h.example:8443/hub'));
});

describe('copy', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('uses the clipboard interface when there is one', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    expect(await copyToClipboard('x')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('x');
  });

  it('falls back to a hidden text area when the interface is missing or refuses, and removes it', async () => {
    for (const nav of [{}, { clipboard: { writeText: () => Promise.reject(new Error('denied')) } }]) {
      vi.stubGlobal('navigator', nav);
      let copied = '';
      const exec = vi.fn(() => {
        const area = document.querySelector('textarea');
        copied = area && area.selectionStart === 0 && area.selectionEnd === area.value.length ? area.value : '';
        return true;
      });
      document.execCommand = exec as typeof document.execCommand;
      expect(await copyToClipboard('line 1\nline 2')).toBe(true);
      expect(exec).toHaveBeenCalledWith('copy');
      expect(copied).toBe('line 1\nline 2');
      expect(document.querySelector('textarea')).toBeNull();
    }
  });

  it('reports failure when the copy command throws', async () => {
    vi.stubGlobal('navigator', {});
    document.execCommand = (() => {
      throw new Error('no');
    }) as typeof document.execCommand;
    expect(await copyToClipboard('x')).toBe(false);
  });
});

describe('sharing', () => {
  it('offers seven days from opening, to the minute, in local time', () => {
    const opened = new Date(2026, 2, 10, 10, 37, 25, 512).getTime();
    expect(defaultShareExpiry(opened)).toBe('2026-03-17T10:37');
    expect(toDatetimeLocalValue(new Date(987, 0, 5, 3, 4))).toBe('0987-01-05T03:04');
  });

  it('sends the local expiry as UTC with milliseconds, and refuses what is no time', () => {
    expect(expiryToIso('2026-03-17T10:37')).toBe(new Date(2026, 2, 17, 10, 37).toISOString());
    expect(expiryToIso('2026-03-17T10:37')).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:00\.000Z$/);
    for (const bad of ['', 'tomorrow', '2026-02-31T10:00', '2026-03-17T25:00', '2026-03-17 10:37']) expect(expiryToIso(bad)).toBeNull();
  });

  it.each([
    ['revoked', 'self', 'share.reasonSelf'],
    ['revoked', 'owner', 'share.reasonOwner'],
    ['revoked', null, 'share.reasonOwner'],
    ['expired', null, 'share.statusExpired'],
    ['active', null, 'share.statusActive'],
  ] as const)('a %s grant (reason %s) reads %s', (status, revokedReason, key) => expect(grantStatusKey({ status, revokedReason })).toBe(key));

  it('hints at the gateway setting only for a loaded log without commands', () => {
    expect(needsCommandHint([])).toBe(false);
    expect(needsCommandHint([{ action: 'enroll' }])).toBe(true);
    expect(needsCommandHint([{ action: 'enroll' }, { action: 'command' }])).toBe(false);
  });

  it('lists the details present, in a fixed order', () => {
    const e = { id: '1', ts: '', actor: { label: '', userId: '', via: 'owner' as const }, action: 'command', result: 'ok' as const, summary: '', client: 'web', commandType: 'list_projects', sessionId: 's1' };
    expect(activityChips(e)).toEqual([
      { key: 'share.chipCommand', value: 'list_projects' },
      { key: 'share.chipSession', value: 's1' },
      { key: 'share.chipClient', value: 'web' },
    ]);
  });
});
