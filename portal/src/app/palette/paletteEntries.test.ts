import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildPaletteEntries, filterPalette, type PaletteDevice } from './paletteEntries';
import { MAX_RECENT_SESSIONS, pushRecentSession, readRecentSessions, RECENT_SESSIONS_KEY } from '../../context/recentSessions';

const device = (nodeId: string, label: string, extra: Partial<PaletteDevice> = {}): PaletteDevice => ({
  nodeId,
  label,
  online: true,
  fleetId: 'f1',
  fleetName: 'Lab',
  projects: [],
  sessions: [],
  ...extra,
});

describe('palette entries', () => {
  it('builds project, chat and device entries with routes and recent records', () => {
    const entries = buildPaletteEntries(
      [
        device('n1', '', {
          online: false,
          projects: [{ id: 'p 1', name: 'Site', workspaceRoot: '/home/site' }],
          sessions: [{ sessionId: 's/1', projectId: 'p 1', name: '', status: 'running', lastUserMessage: 'Deploy it' }],
        }),
      ],
      'Untitled chat',
    );
    expect(entries.map((e) => [e.kind, e.key, e.title, e.subtitle, e.href, e.online])).toEqual([
      ['project', 'p:f1/n1/p 1', 'Site', 'n1 · /home/site', '/fleets/f1/nodes/n1/sessions/p/p%201', false],
      ['session', 's:f1/n1/p 1/s/1', 'Untitled chat', 'n1 · Site', '/fleets/f1/nodes/n1/sessions/p/p%201/s/s%2F1', false],
      ['node', 'n:f1/n1', 'n1', 'Lab · n1', '/fleets/f1/nodes/n1', false],
    ]);
    expect(entries[1].search).toBe('deploy it site n1 n1 lab');
    expect(entries[1].recent).toEqual({ fleetId: 'f1', nodeId: 'n1', nodeLabel: 'n1', projectId: 'p 1', projectName: 'Site', sessionId: 's/1', sessionName: null });
  });

  it('every word of the query must occur: "api dev" finds API on "dev box", not on "prod"', () => {
    const entries = buildPaletteEntries(
      [device('n1', 'dev box', { projects: [{ id: 'a', name: 'API' }] }), device('n2', 'prod', { projects: [{ id: 'b', name: 'API' }] })],
      '-',
    );
    const groups = filterPalette(entries, '  API   dev ');
    expect(groups.map((g) => [g.kind, g.entries.map((e) => e.key)])).toEqual([['project', ['p:f1/n1/a']]]);
  });

  it('titles that begin with the query come first, equal ranks keep the device order', () => {
    const entries = buildPaletteEntries(
      [device('n1', 'a', { projects: [{ id: '1', name: 'my web' }, { id: '2', name: 'zzz', workspaceRoot: '/web' }, { id: '3', name: 'web site' }, { id: '4', name: 'web' }] })],
      '-',
    );
    expect(filterPalette(entries, 'web')[0].entries.map((e) => e.title)).toEqual(['web site', 'web', 'my web', 'zzz']);
  });

  it('shows 20 of 25 matching chats, counts all 25 and numbers the groups on', () => {
    const sessions = Array.from({ length: 25 }, (_, i) => ({ sessionId: 's' + i, projectId: 'p', name: 'chat ' + i }));
    const groups = filterPalette(buildPaletteEntries([device('n1', 'box', { projects: [{ id: 'p', name: 'P' }], sessions })], '-'), '');
    expect(groups.map((g) => [g.kind, g.entries.length, g.total, g.hidden, g.offset])).toEqual([
      ['project', 1, 1, 0, 0],
      ['session', 20, 25, 5, 1],
      ['node', 1, 1, 0, 21],
    ]);
  });
});

describe('recent chats', () => {
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });
  const chat = (n: number) => ({ fleetId: 'f', nodeId: 'n', nodeLabel: 'N', projectId: 'p', projectName: 'P', sessionId: 's' + n, sessionName: null });

  it('the same chat twice leaves one entry with the newer time; a ninth pushes the oldest out', () => {
    pushRecentSession(chat(1), 100);
    pushRecentSession(chat(2), 200);
    pushRecentSession(chat(1), 300);
    expect(readRecentSessions().map((e) => [e.sessionId, e.at])).toEqual([
      ['s1', 300],
      ['s2', 200],
    ]);
    for (let n = 3; n <= 9; n++) pushRecentSession(chat(n), n * 100);
    const ids = readRecentSessions().map((e) => e.sessionId);
    expect(ids).toHaveLength(MAX_RECENT_SESSIONS);
    expect(ids[0]).toBe('s9');
    expect(ids).not.toContain('s2');
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an array', '{"sessionId":"s"}'],
    ['entries without the three ids', '[{"sessionId":"s","nodeId":"n"},null,{"sessionId":"s","nodeId":"n","projectId":"p","at":1}]'],
  ])('storage holding %s reads as fewer entries', (_, raw) => {
    localStorage.setItem(RECENT_SESSIONS_KEY, raw);
    expect(readRecentSessions().length).toBeLessThanOrEqual(1);
  });

  it('a full storage is ignored', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(() => pushRecentSession(chat(1))).not.toThrow();
  });
});
