import { afterEach, describe, expect, it, vi } from 'vitest';
import { meterFigures, meterWindow } from './contextMeter';
import { createDraftSaver } from './draftSaver';
import {
  autoLlmChoice,
  defaultModelOf,
  fallbackLlmChoice,
  normalizeMode,
  pickDefaultProvider,
  readLlmPreference,
  resolveLlmChoice,
  writeLlmPreference,
  type LlmProvider,
} from './llmChoice';
import { findLlmConfig, splitConnectArg } from './llmCommands';
import { findMention, rankMentionHits, rootMentionHits, searchTermOf } from './mentions';
import { canonicalCommand, isSlashCommand, matchSlashCommands, parseSlashCommand, slashHelpLines, unknownCommandText } from './slashCommands';
import { en } from '../../i18n/en';
import { buildConsoleLabels, DEFAULT_CONSOLE_LABELS } from '../../ui/labels';

describe('slash commands', () => {
  it.each([
    ['/mo', ['/model', '/models']],
    ['  /MO', ['/model', '/models']],
    ['/model gpt', []],
    // Completed to "/rename " by the palette: Enter must now run it.
    ['/rename ', []],
    ['/s', ['/sessions', '/settings', '/interrupt']],
    ['/?', ['/help']],
    ['hello', []],
    ['/zzz', []],
  ])('palette for %j', (text, names) => {
    expect(matchSlashCommands(text).map((c) => c.name)).toEqual(names);
  });

  it('parses, resolves aliases and recognises commands', () => {
    expect(parseSlashCommand('/Rename  my chat ')).toEqual({ name: '/rename', arg: 'my chat' });
    expect(parseSlashCommand('/help')).toEqual({ name: '/help', arg: '' });
    expect(parseSlashCommand('hi /help')).toBeNull();
    expect(canonicalCommand('/stop')).toBe('/interrupt');
    expect(canonicalCommand('/LLM')).toBe('/connect');
    expect(canonicalCommand('/foo')).toBe('/foo');
    expect(isSlashCommand('/h')).toBe(true);
    expect(isSlashCommand('/foo bar')).toBe(false);
    expect(isSlashCommand('/helpme')).toBe(false);
  });

  it('lists every command in help with its argument, in the language of the label set', () => {
    const lines = slashHelpLines(DEFAULT_CONSOLE_LABELS);
    expect(lines).toHaveLength(14);
    expect(lines).toContain('/rename <名称>  重命名当前会话');
    expect(lines[0]).toBe('/help  显示可用命令');
    const english = buildConsoleLabels((key) => en[key as keyof typeof en], 'en');
    expect(slashHelpLines(english)).toContain('/rename <name>  Rename the current chat');
    expect(slashHelpLines(english)).toContain('/model <id>  Switch the model within the current LLM configuration (without arguments it lists them)');
    expect(unknownCommandText('/foo', english)).toBe('Unknown command: /foo (type /help to see the commands)');
    expect(unknownCommandText('/foo', DEFAULT_CONSOLE_LABELS)).toBe('未知命令：/foo（输入 /help 查看）');
  });
});

describe('mentions', () => {
  it.each([
    ['look @src', 9, {}, { start: 5, query: 'src' }],
    ['@', 1, {}, { start: 0, query: '' }],
    ['mail@host', 9, {}, null],
    ['mail@host', 9, { allowInline: true }, { start: 4, query: 'host' }],
    ['@a b', 4, {}, null],
    ['@a，b', 4, {}, null],
    ['@a"b', 4, {}, null],
    ['x @src/app', 10, {}, { start: 2, query: 'src/app' }],
    ['x @src/app', 6, {}, { start: 2, query: 'src' }],
  ])('findMention(%j, %i, %j)', (text, caret, options, mention) => {
    expect(findMention(text, caret, options)).toEqual(mention);
  });

  it('ranks a name match above a name prefix (110 vs 70)', () => {
    const hits = [{ path: 'src/application.ts' }, { path: 'lib/other.ts' }, { path: 'src/app' }];
    expect(rankMentionHits(hits, 'src/app').map((h) => h.path)).toEqual(['src/app', 'src/application.ts']);
  });

  it('orders equal scores by shorter path and drops hits missing a token', () => {
    const hits = [{ path: 'deep/dir/readme.md' }, { path: 'readme.md' }, { path: 'x/READ.md' }];
    expect(rankMentionHits(hits, 'readme').map((h) => h.path)).toEqual(['readme.md', 'deep/dir/readme.md']);
    expect(searchTermOf('src/ app ')).toBe('app');
  });

  it('lists root folders first, then paths, cut at the limit', () => {
    const entries = [
      { path: 'b.txt', type: 'file' },
      { path: 'z', type: 'dir' },
      { path: 'a.txt', type: 'file' },
      { path: 'c', type: 'dir' },
    ];
    expect(rootMentionHits(entries, 3)).toEqual({
      hits: [
        { path: 'c', type: 'dir' },
        { path: 'z', type: 'dir' },
        { path: 'a.txt', type: 'file' },
      ],
      total: 4,
      overflow: 1,
    });
  });
});

describe('provider and model choice', () => {
  const providers: LlmProvider[] = [
    { id: 'a', models: ['m1', 'm2'] },
    { id: 'g', global: true, hasApiKey: true, model: ' gm ' },
    { id: 'k', hasApiKey: true, models: [] },
  ];

  it('normalises modes and default models', () => {
    expect(['auto', 'plan', 'discuss', 'interactive', 'yolo', undefined].map(normalizeMode)).toEqual([
      'auto',
      'plan',
      'discuss',
      'interactive',
      'auto',
      'auto',
    ]);
    expect(defaultModelOf(providers[1])).toBe('gm');
    expect(defaultModelOf(providers[0])).toBe('m1');
    expect(defaultModelOf(providers[2])).toBe('');
  });

  it.each([
    [{ defaultProviderId: 'k' }, 'k'],
    [{ defaultProviderId: 'gone', globalIsDefault: true }, 'g'],
    [{}, 'g'],
    [{ globalIsDefault: false }, 'g'],
  ])('pickDefaultProvider %j → %s', (defaults, id) => {
    expect(pickDefaultProvider(providers, defaults)?.id).toBe(id);
  });

  it('takes a stored preference only when it still fits', () => {
    expect(resolveLlmChoice(providers, { preferred: { providerId: 'a', model: 'm2' } })).toEqual({ providerId: 'a', model: 'm2' });
    expect(resolveLlmChoice(providers, { preferred: { providerId: 'a', model: 'old' } })).toEqual({ providerId: 'a', model: 'm1' });
    expect(resolveLlmChoice(providers, { preferred: { providerId: 'k', model: 'any' } })).toEqual({ providerId: 'k', model: 'any' });
    expect(resolveLlmChoice(providers, { preferred: { providerId: 'gone' }, defaultProviderId: 'a' })).toEqual({ providerId: 'a', model: 'm1' });
    expect(resolveLlmChoice([], {})).toBeNull();
  });

  it('chooses automatically only while nothing is decided', () => {
    const base = { chosenProviderId: '', projectHasKey: false, providers, defaults: {}, preferred: null };
    expect(autoLlmChoice(base)).toEqual({ providerId: 'g', model: 'gm' });
    expect(autoLlmChoice({ ...base, projectHasKey: null })).toBeNull();
    expect(autoLlmChoice({ ...base, projectHasKey: true })).toBeNull();
    expect(autoLlmChoice({ ...base, projectHasKey: true, preferred: { providerId: 'a' } })).toEqual({ providerId: 'a', model: 'm1' });
    expect(autoLlmChoice({ ...base, sessionProviderId: 'k' })).toBeNull();
    expect(autoLlmChoice({ ...base, chosenProviderId: 'a' })).toBeNull();
  });

  it('falls back when the chosen provider or one of its listed models leaves the node', () => {
    const a = { id: 'a', model: 'm1', models: ['m1', 'm2'] };
    const b = { id: 'b', models: ['b1'] };
    const cases: Array<[string, LlmProvider[], LlmProvider[], { providerId: string; model: string }, unknown]> = [
      ['provider gone', [a, b], [b], { providerId: 'a', model: 'm2' }, { providerId: 'b', model: 'b1', providerChanged: true }],
      ['every provider gone', [a], [], { providerId: 'a', model: 'm1' }, { providerId: '', model: '', providerChanged: true }],
      ['listed model dropped', [a], [{ ...a, models: ['m1'] }], { providerId: 'a', model: 'm2' }, { providerId: 'a', model: 'm1', providerChanged: false }],
      ['dropped model is still its own', [a], [{ ...a, model: 'm2', models: ['m1'] }], { providerId: 'a', model: 'm2' }, null],
      ['model never listed', [a], [a], { providerId: 'a', model: 'custom' }, null],
      ['project configuration', [a], [], { providerId: '', model: 'x' }, null],
    ];
    for (const [name, before, after, choice, want] of cases) expect(fallbackLlmChoice(before, after, choice), name).toEqual(want);
  });

  it('stores the preference per node and project, and the project configuration removes it', () => {
    localStorage.clear();
    writeLlmPreference('n1', 'p1', { providerId: 'a', model: ' m2 ' });
    expect(localStorage.getItem('vyagent.composer.llm:n1:p1')).toBe('{"providerId":"a","model":"m2"}');
    expect(readLlmPreference('n1', 'p1')).toEqual({ providerId: 'a', model: 'm2' });
    expect(readLlmPreference('n1', 'p2')).toBeNull();
    writeLlmPreference('n1', 'p1', { providerId: '' });
    expect(readLlmPreference('n1', 'p1')).toBeNull();
    for (const bad of ['{', '{"providerId":""}', '"a"', 'null']) {
      localStorage.setItem('vyagent.composer.llm:n1:p1', bad);
      expect(readLlmPreference('n1', 'p1')).toBeNull();
    }
  });
});

describe('drafts per chat', () => {
  afterEach(() => vi.useRealTimers());

  it('saves 600 ms after the last change, under the chat it was typed in', () => {
    vi.useFakeTimers();
    const save = vi.fn();
    const saver = createDraftSaver<string>(save);
    saver.change('chat-a', 'h');
    vi.advanceTimersByTime(400);
    saver.change('chat-a', 'hello');
    vi.advanceTimersByTime(599);
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save.mock.calls).toEqual([['chat-a', 'hello']]);
  });

  it('saves the old chat at once when the text of another chat arrives, and once only', () => {
    vi.useFakeTimers();
    const save = vi.fn();
    const saver = createDraftSaver<string>(save);
    saver.change('chat-a', 'for a');
    saver.change('chat-b', 'for b');
    expect(save.mock.calls).toEqual([['chat-a', 'for a']]);
    saver.flush();
    saver.flush();
    vi.advanceTimersByTime(1000);
    expect(save.mock.calls).toEqual([
      ['chat-a', 'for a'],
      ['chat-b', 'for b'],
    ]);
  });

  it('replaces a pending draft by the empty text after a send', () => {
    vi.useFakeTimers();
    const save = vi.fn();
    const saver = createDraftSaver<string>(save);
    saver.change('c', 'typed');
    saver.saveNow('c', '');
    vi.advanceTimersByTime(1000);
    expect(save.mock.calls).toEqual([['c', '']]);
  });
});

describe('context meter', () => {
  it.each([
    [0, 100, null],
    [10, 0, null],
    [69, 100, { percent: 69, fill: 69, level: 'ok' }],
    [70, 100, { percent: 70, fill: 70, level: 'warn' }],
    [849, 1000, { percent: 85, fill: 85, level: 'danger' }],
    [300, 200, { percent: 150, fill: 100, level: 'danger' }],
  ])('%i of %i', (used, windowTokens, figures) => {
    expect(meterFigures(used, windowTokens)).toEqual(figures);
  });
});

describe('"/connect" config names', () => {
  const providers: LlmProvider[] = [
    { id: 'a1', name: 'Alpha' },
    { id: 'alpha', name: 'Other' },
    { id: 'b', type: 'builtin', name: 'Veyra大模型' },
    { id: 'c', name: 'Claude Team' },
  ];
  it.each([
    ['', ''],
    ['Project', ''],
    ['项目', ''],
    ['ALPHA', 'alpha'], // the id wins over another provider's name
    ['other', 'alpha'],
    ['内置模型', 'b'], // the built-in provider answers to its shown name
    ['team', 'c'],
    ['nowhere', null],
  ])('%s → %s', (name, expected) => {
    const found = findLlmConfig(providers, name, '内置模型');
    expect(found === null || found === '' ? found : found.id).toBe(expected);
  });

  it('splits the config from the model', () => {
    expect(splitConnectArg(' ds  ds-coder v2 ')).toEqual({ config: 'ds', model: 'ds-coder v2' });
    expect(splitConnectArg('ds')).toEqual({ config: 'ds', model: '' });
  });
});

describe('meterWindow', () => {
  it.each([
    ['a list entry of the model', [{ id: 'm', contextWindow: 64_000 }], 'm', { tokens: 64_000, fromApi: true }],
    ['a map entry of the model', { m: { contextWindow: 32_000 } }, 'm', { tokens: 32_000, fromApi: true }],
    ['no entry: the model table', { other: { contextWindow: 1 } }, 'gpt-4-32k', { tokens: 32_768, fromApi: false }],
    ['no metadata at all', undefined, 'gpt-4-32k', { tokens: 32_768, fromApi: false }],
    ['no model', [{ id: 'm', contextWindow: 64_000 }], '', null],
  ])('%s', (_name, meta, model, want) => expect(meterWindow(meta, model)).toEqual(want));
});
