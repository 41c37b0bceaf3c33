import { describe, expect, it } from 'vitest';
import { DEFAULT_CONSOLE_LABELS } from '../labels/defaultConsoleLabels';
import { contextWindowForModel, MODEL_CONTEXT_WINDOWS, resolveContextWindow } from './contextWindows';
import { FILE_ICONS, fileIconFor, imageMimeFor } from './fileIcons';
import { formatDateTime, formatFullDate, formatTokenCount, timeAgo } from './formatters';
import { providerDisplayName } from './providerName';
import { platformName } from './valueWords';
import { refreshInterval } from './RelativeTime';
import { sessionStatusLabel } from './sessionStatusLabel';

describe('contextWindowForModel', () => {
  it('has the 73 keys, all lower case', () => {
    expect(MODEL_CONTEXT_WINDOWS).toHaveLength(73);
    expect(MODEL_CONTEXT_WINDOWS.every(([k]) => k === k.toLowerCase())).toBe(true);
  });

  it.each([
    ['gpt-4', 8_192],
    // The longest matching key wins, so dated ids reach their own family.
    ['gpt-4-32k-0613', 32_768],
    ['o1-preview-2024', 128_000],
    ['o1-2024-12-17', 200_000],
    ['gpt-4o-mini-2024-07-18', 128_000],
    ['gpt-4.1-nano', 1_047_576],
    ['GPT-4-32K', 32_768],
    ['Claude-3.5-Sonnet-20241022', 200_000],
    ['qwen3.6-plus', 262_144],
    ['moonshot-v1-8k-vision', 8_000],
    ['deepseek-chat', 128_000],
    ['my-local-model', 128_000],
  ])('%s → %d', (id, tokens) => expect(contextWindowForModel(id)).toBe(tokens));
});

describe('resolveContextWindow', () => {
  const models = [
    { id: 'gpt-4o', contextWindow: 64_000 },
    { id: 'custom-1', contextWindow: 0 },
    { id: 'gpt-4' },
  ];
  it.each([
    ['', null],
    ['   ', null],
    ['gpt-4o', { tokens: 64_000, fromApi: true }],
    [' gpt-4o ', { tokens: 64_000, fromApi: true }],
    ['gpt-4o-mini', { tokens: 128_000, fromApi: false }],
    ['custom-1', { tokens: 128_000, fromApi: false }],
    ['gpt-4', { tokens: 8_192, fromApi: false }],
  ])('%j → %j', (id, want) => expect(resolveContextWindow(models, id)).toEqual(want));

  it('works without a model list', () => {
    expect(resolveContextWindow(undefined, 'gpt-4-32k')).toEqual({ tokens: 32_768, fromApi: false });
  });
});

describe('formatTokenCount', () => {
  it.each([
    [128_000, '128K'],
    [1_000_000, '1M'],
    [1_500_000, '1.5M'],
    [999, '999'],
    [1_000, '1K'],
    [1_250, '1.3K'],
    [0, '0'],
  ])('%d → %s', (n, want) => expect(formatTokenCount(n)).toBe(want));
});

describe('times', () => {
  const now = Date.UTC(2024, 4, 1, 12, 0, 0);
  it.each([
    [now, 'zh-CN', '刚刚'],
    [now + 60_000, 'en', 'just now'],
    [now - 999, 'ko', '방금 전'],
    [now - 5_500, 'zh', '5秒前'],
    [now - 3 * 60_000, 'zh-CN', '3分前'],
    [now - 3 * 60_000, 'zh-TW', '3分鐘前'],
    [now - 3 * 60_000, 'zh_Hant', '3分鐘前'],
    [now - 3 * 60_000, 'zh-HK', '3分鐘前'],
    [now - 2 * 3_600_000, 'zh-SG', '2小时前'],
    [now - 2 * 3_600_000, 'ja-JP', '2時間前'],
    [now - 26 * 3_600_000, 'es-MX', 'hace 1 d'],
    [now - 59 * 60_000, 'fr', '59m ago'],
    [now - 45_000, 'ko', '45초 전'],
    [Number.NaN, 'en', ''],
  ])('timeAgo(%d) in %s = %s', (ms, lang, want) => expect(timeAgo(ms, now, lang)).toBe(want));

  it('timeAgo takes the page language by default', () => {
    document.documentElement.lang = 'ja-JP';
    expect(timeAgo(now - 1000, now)).toBe('1秒前');
    document.documentElement.lang = '';
  });

  it('formatDateTime writes local time with two-digit parts', () => {
    const local = new Date(2024, 4, 1, 9, 7).toISOString();
    expect(formatDateTime(local)).toBe('2024-05-01 09:07');
    expect(formatDateTime('')).toBe('');
    expect(formatDateTime('not a date')).toBe('not a date');
  });

  it('formatFullDate falls back when the platform refuses the language', () => {
    const ms = new Date(2024, 4, 1, 9, 7).getTime();
    expect(formatFullDate(ms, 'en-US')).toContain('2024');
    expect(formatFullDate(ms, '!!')).toBe('2024-05-01 09:07');
  });

  it.each([
    [0, 1_000],
    [-59_000, 1_000],
    [60_000, 10_000],
    [-3_599_000, 10_000],
    [3_600_000, 60_000],
  ])('refresh every … at distance %d', (d, want) => expect(refreshInterval(d)).toBe(want));
});

describe('fileIconFor and imageMimeFor', () => {
  it('knows 84 keys', () => expect(Object.keys(FILE_ICONS)).toHaveLength(84));

  it.each([
    ['report.XLSX', 'excel', '#1a9c5b'],
    ['backup.TAR.GZ', 'archive', '#b45309'],
    ['image', 'image', '#8b5cf6'],
    ['excel', 'excel', '#1a9c5b'],
    ['Makefile', 'file', '#8b949e'],
    ['notes.txt', 'file', '#8b949e'],
    ['main.rs', 'code', '#64748b'],
    ['clip.3gp', 'video', '#d6409f'],
    ['README.md', 'markdown', '#2f6fed'],
    ['a.constructor', 'file', '#8b949e'],
    ['trailing.', 'file', '#8b949e'],
  ])('%s → %s', (name, icon, color) => expect(fileIconFor(name)).toEqual({ name: icon, color }));

  it.each([
    ['photo.JPG', 'image/jpeg'],
    ['x.jfif', 'image/jpeg'],
    ['icon.svg', 'image/svg+xml'],
    ['a.apng', 'image/apng'],
    ['notes.txt', null],
    ['png', 'image/png'],
  ])('%s → %s', (name, mime) => expect(imageMimeFor(name)).toBe(mime));
});

describe('labels', () => {
  it.each([
    [{ name: '  OpenAI ', type: 'openai' }, 'OpenAI'],
    [{ name: 'Veyra大模型', type: 'builtin' }, 'Built-in'],
    [{ name: 'Veyra大模型（内置）', type: 'builtin' }, 'Built-in'],
    [{ name: '', type: 'builtin' }, 'Built-in'],
    [{ name: 'Team model', type: 'builtin' }, 'Team model'],
    [{ name: 'Veyra大模型', type: 'custom' }, 'Veyra大模型'],
    [{}, ''],
  ])('providerDisplayName(%o) = %s', (provider, want) => expect(providerDisplayName(provider, 'Built-in')).toBe(want));

  const L = DEFAULT_CONSOLE_LABELS;
  it.each([
    ['idle', L.stIdle],
    ['running', L.runningCount],
    ['waiting_approval', L.homeWaitingApproval],
    ['waiting_question', L.homeWaitingQuestion],
    ['completed', L.homeCompleted],
    ['error', L.errors],
    ['interrupted', L.tlStatusInterrupted],
    ['paused', 'paused'],
    ['constructor', 'constructor'],
  ])('sessionStatusLabel(%s) = %s', (status, want) => expect(sessionStatusLabel(L, status)).toBe(want));

  // A node names its platform: a name that is also an object member's is shown as sent, never looked up.
  it.each([
    ['WIN32', 'Windows'],
    ['linux', 'Linux'],
    ['plan9', 'plan9'],
    ['__proto__', '__proto__'],
    ['constructor', 'constructor'],
    [null, ''],
    [42, ''],
  ])('platformName(%j) = %s', (platform, want) => expect(platformName(platform as string)).toBe(want));
});
