import { describe, expect, it } from 'vitest';
import { askAiText, base64Bytes, createOutputDecoder, historyDetail, isTerminalUnsupported, pickTheme, reopenedTerminalName, retentionDays } from './terminalModel';

const b64 = (bytes: number[]) => Buffer.from(bytes).toString('base64');

describe('terminal output', () => {
  it('keeps a character whose bytes come in two records', () => {
    const decode = createOutputDecoder();
    // 你 = e4 bd a0, 😀 = f0 9f 98 80
    expect([decode(b64([0x61, 0xe4, 0xbd])), decode(b64([0xa0, 0xf0])), decode(b64([0x9f, 0x98, 0x80, 0x0a]))]).toEqual(['a', '你', '😀\n']);
    expect(decode('%%% not base64')).toBe('');
  });

  it('decodes Base64 as the platform does, padded or not, and refuses anything else', () => {
    for (const text of ['', 'a', 'ab', 'abc', 'abcd', '你好\u0000\u00ff']) {
      const b64 = Buffer.from(text).toString('base64');
      expect(Buffer.from(base64Bytes(b64)).toString()).toBe(text);
      expect(Buffer.from(base64Bytes(b64.replace(/=+$/, ''))).toString()).toBe(text);
    }
    for (const bad of ['a', 'ab!c', 'YQ===', 'Y Q==', '4pyT\u4f60']) expect(() => base64Bytes(bad)).toThrow();
  });

  it('asks about the selection, else the last 200 lines up to the cursor without trailing blanks', () => {
    const lines = Array.from({ length: 300 }, (_, i) => `line ${i}   `);
    const term = (selection: string, cursorLine: number) => ({
      getSelection: () => selection,
      buffer: { active: { baseY: cursorLine - 5, cursorY: 5, getLine: (y: number) => ({ translateToString: (trim?: boolean) => (trim ? (lines[y] ?? '').trimEnd() : lines[y] ?? '') }) } },
    });
    expect(askAiText(term('  picked  ', 250))).toBe('picked');
    const text = askAiText(term('', 250)).split('\n');
    expect([text.length, text[0], text.at(-1)]).toEqual([200, 'line 51', 'line 250']);
    lines[250] = '';
    lines[249] = '   ';
    expect(askAiText(term('', 250)).split('\n').at(-1)).toBe('line 248');
  });
});

describe('terminal panel rules', () => {
  it.each([
    ['未启用终端', true],
    ['Not Found', true],
    ['notfound', true],
    ['HTTP 503', true],
    ['permission denied', false],
  ])('unsupported from %j: %s', (message, unsupported) => {
    expect(isTerminalUnsupported(message)).toBe(unsupported);
  });

  // The exited terminal stays listed under its name: a numbered name moves on, a chosen one is kept.
  it.each([
    ['Terminal {n}', 'Terminal 1', ['Terminal 1'], 'Terminal 2'],
    ['Terminal {n}', 'Terminal 1', ['Terminal 1', 'Terminal 2', 'build'], 'Terminal 4'],
    ['Terminal {n}', 'Terminal 2', [], 'Terminal 3'],
    ['终端 {n}', '终端 1', ['终端 1', null], '终端 3'],
    ['Terminal {n}', 'build', ['build'], 'build'],
    ['Terminal {n}', 'Terminal 1a', ['Terminal 1a'], 'Terminal 1a'],
    ['Terminal {n}', '', [], ''],
  ])('reopening %j named %j among %j gives %j', (template, label, listed, want) => {
    expect(reopenedTerminalName(template, label, listed)).toBe(want);
  });

  it('saves retention only from 1 to 365 days', () => {
    expect(['30', ' 1 ', '365', '400', '0', '2.5', 'x', ''].map(retentionDays)).toEqual([30, 1, 365, null, null, null, null, null]);
  });

  it('describes history records', () => {
    const words = { cmd: '命令', exit: '退出' };
    expect(historyDetail({ t: 'cmd', cmd: 'ls -la' }, words)).toBe('命令 ls -la');
    expect(historyDetail({ t: 'exit', code: 0, durationMs: 2600 }, words)).toBe('退出 0 · 3');
    expect(historyDetail({ t: 'exit', code: null }, words)).toBe('退出 -');
  });

  it('picks the colours from the root class, then its colour scheme, then the system', () => {
    const classes = (...names: string[]) => ({ contains: (n: string) => names.includes(n) });
    expect([
      pickTheme(classes('dark'), 'light', false),
      pickTheme(classes('light'), 'dark', true),
      pickTheme(classes(), 'dark', false),
      pickTheme(classes(), 'light dark', true),
      pickTheme(classes(), '', false),
    ]).toEqual(['dark', 'light', 'dark', 'dark', 'light']);
  });
});
