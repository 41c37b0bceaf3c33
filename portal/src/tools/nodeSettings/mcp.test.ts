import { describe, expect, it } from 'vitest';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { emptyRow, formatKeyValueText, mcpSaveFault, parseKeyValueText, rowFromServer, serverFromRow, type McpRow } from './mcp';

describe('KEY=VALUE text', () => {
  it.each([
    ['A=1\n=2\nB\nC = x=y', { A: '1', C: 'x=y' }],
    ['  \n\n', undefined],
    ['K=1\r\nK=2', { K: '2' }],
    ['EMPTY=', { EMPTY: '' }],
    ['Authorization: Bearer x', undefined],
  ])('%j', (text, want) => expect(parseKeyValueText(text)).toEqual(want));

  it('round-trips what the node answered', () => {
    const env = { TOKEN: 'a=b', PATH: '/usr/bin' };
    expect(parseKeyValueText(formatKeyValueText(env))).toEqual(env);
  });
});

describe('rows and servers', () => {
  it('reads a node answer: the command from its words, absent flags as true', () => {
    const row = rowFromServer({ name: 'fs', type: 'stdio', commandArgs: ['npx', '-y', 'srv'], env: { A: '1' } });
    expect(row).toMatchObject({ command: 'npx -y srv', envText: 'A=1', enabled: true, editable: true, removable: true });
  });
  it.each([
    ['stdio', { name: ' gh ', type: 'stdio', command: ' npx x ', envText: 'A=1', url: 'ignored' }, { name: 'gh', type: 'stdio', enabled: true, command: 'npx x', env: { A: '1' } }],
    ['http without headers', { name: 'web', type: 'http', url: ' https://x ', headersText: '', command: 'ignored' }, { name: 'web', type: 'http', enabled: true, url: 'https://x' }],
    ['builtin named by the row', { name: 'files', type: 'builtin', builtin: '' }, { name: 'files', type: 'builtin', enabled: true, builtin: 'files' }],
  ])('%s', (_, fields, want) => expect(serverFromRow({ ...emptyRow(), ...(fields as Partial<McpRow>) })).toEqual(want));
});

describe('checks before a save', () => {
  const row = (fields: Partial<McpRow>): McpRow => ({ ...emptyRow(), command: 'npx srv', ...fields });
  it.each([
    ['all good', [row({ name: 'a' }), row({ name: 'b', type: 'http', url: 'https://b' })], null],
    ['a missing name comes first', [row({ name: ' ' }), row({ name: 'b', command: '' })], L.nsMcpInvalidName],
    ['a duplicate names the name', [row({ name: 'a' }), row({ name: ' a ' })], `${L.nsMcpDuplicated}: a`],
    ['a read-only row with the same name does not count', [row({ name: 'a', editable: false }), row({ name: 'a' })], null],
    ['a read-only row is not checked at all', [row({ name: '', editable: false })], null],
    ['an http address of blanks', [row({ name: 'web', type: 'http', url: '   ' })], `web: ${L.nsMcpInvalidTarget}`],
    ['a stdio row without command', [row({ name: 'cli', command: '' })], `cli: ${L.nsMcpInvalidTarget}`],
    ['stops at the first fault in row order', [row({ name: 'x', command: '' }), row({ name: '' })], `x: ${L.nsMcpInvalidTarget}`],
  ])('%s', (_, rows, want) => expect(mcpSaveFault(rows, L)).toBe(want));
});
