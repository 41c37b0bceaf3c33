import { describe, expect, it } from 'vitest';
import {
  applyFetchedModels,
  capabilitiesFor,
  guessCapabilities,
  mergeModelMeta,
  newProviderId,
  removeRow,
  rowFromProvider,
  timeoutFieldText,
  timeoutFromField,
  toggleCapability,
} from './providers';

const meta = [
  { id: 'gpt-4o', capabilities: ['text', 'image'] },
  { id: 'gpt-4o-mini' },
  { id: 'qwen', capabilities: ['text', 'audio'] },
  { id: 'qwen-vl', capabilities: ['text', 'image'] },
];

describe('capabilitiesFor', () => {
  it.each([
    ['empty id', meta, '', ['text']],
    ['no meta', [], 'gpt-4o', ['text']],
    ['exact entry', meta, 'gpt-4o', ['text', 'image']],
    // The exact entry has none: the first prefixing entry with some answers, in list order.
    ['exact entry without capabilities', meta, 'gpt-4o-mini', ['text', 'image']],
    ['first prefix in list order, not the longest', meta, 'qwen-vl-max', ['text', 'audio']],
    ['nothing matches', meta, 'llama-3', ['text']],
  ])('%s', (_, list, id, want) => expect(capabilitiesFor(list, id)).toEqual(want));
});

describe('guessCapabilities', () => {
  it.each([
    ['  GPT-4o-2024 ', ['text', 'image']],
    ['glm-4v-plus', ['text', 'image']],
    ['glm-4-plus', ['text']],
    ['', ['text']],
  ])('%j', (id, want) => expect(guessCapabilities(id)).toEqual(want));
});

describe('toggleCapability', () => {
  it.each([
    ['adds in canonical order', [{ id: 'm', capabilities: ['video', 'text'] }], 'm', 'image', true, [{ id: 'm', capabilities: ['text', 'image', 'video'] }]],
    ['text cannot be switched off', [{ id: 'm', capabilities: ['text', 'image'] }], 'm', 'text', false, [{ id: 'm', capabilities: ['text', 'image'] }]],
    ['an entry without capabilities starts from text', [{ id: 'm', contextWindow: 8000 }], 'm', 'audio', true, [{ id: 'm', contextWindow: 8000, capabilities: ['text', 'audio'] }]],
    ['a new model is appended', [{ id: 'a' }], ' b ', 'image', true, [{ id: 'a' }, { id: 'b', capabilities: ['text', 'image'] }]],
    ['an empty id changes nothing', [{ id: 'a' }], '  ', 'image', true, [{ id: 'a' }]],
  ])('%s', (_, list, id, cap, on, want) => expect(toggleCapability(list, id, cap, on)).toEqual(want));
});

describe('mergeModelMeta', () => {
  it('keeps the user capabilities, takes new fields, guesses for new ids and appends them in fetched order', () => {
    const old = [{ id: 'mine', capabilities: ['text', 'video'] }, { id: 'kept', contextWindow: 1 }];
    const fetched = [
      { id: 'gpt-4o', contextWindow: 128000 },
      { id: 'mine', contextWindow: 32000, capabilities: ['text'] },
      { id: 'plain', capabilities: ['text', 'audio'] },
    ];
    expect(mergeModelMeta(old, fetched)).toEqual([
      { id: 'mine', contextWindow: 32000, capabilities: ['text', 'video'] },
      { id: 'kept', contextWindow: 1 },
      { id: 'gpt-4o', contextWindow: 128000, capabilities: ['text', 'image'] },
      { id: 'plain', capabilities: ['text', 'audio'] },
    ]);
  });
  it('keeps the old list when nothing was fetched', () => {
    expect(mergeModelMeta([{ id: 'a' }], [])).toEqual([{ id: 'a' }]);
    expect(mergeModelMeta([{ id: 'a' }], undefined)).toEqual([{ id: 'a' }]);
  });
});

describe('a model fetch', () => {
  const row = rowFromProvider({ id: 'p', model: '' });
  it.each([
    ['selects the first model when none was set', '', 'm1'],
    ['keeps a set model even when not returned', ' own ', 'own'],
  ])('%s', (_, model, want) => {
    expect(applyFetchedModels({ ...row, model }, { models: ['m1', 'm2'] }).model).toBe(want);
  });
  it('takes the non-chat ids, empty when the answer has none', () => {
    expect(applyFetchedModels({ ...row, nonChat: ['x'] }, { models: ['m1'] }).nonChat).toEqual([]);
  });
});

describe('time-out field', () => {
  it.each([
    ['', null],
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['2.4', 2000],
    ['5000', 5_000_000],
    ['1', 1000],
  ])('typing %j stores %j', (typed, want) => expect(timeoutFromField(typed)).toBe(want));
  it.each([
    [null, ''],
    [2000, '2'],
    [1500, '2'],
  ])('%j ms shows %j', (ms, want) => expect(timeoutFieldText(ms)).toBe(want));
});

describe('provider rows', () => {
  it('reads missing fields as none and noApiKey only when true', () => {
    const row = rowFromProvider({ id: 'x', noApiKey: 'yes', timeoutMs: 0, apiMode: 'fast', reasoningEffort: 'high' });
    expect(row).toMatchObject({ type: '', noApiKey: false, timeoutMs: null, apiMode: null, reasoningEffort: 'high', apiKey: '' });
  });
  it('makes ids of "p_" and seven base-36 characters', () => {
    expect(newProviderId()).toMatch(/^p_[0-9a-z]{7}$/);
  });
  it('hands the default to the first remaining row, none when the list is empty', () => {
    const a = rowFromProvider({ id: 'a' });
    const b = rowFromProvider({ id: 'b' });
    expect(removeRow({ rows: [a, b], defaultId: 'b' }, 'b')).toEqual({ rows: [a], defaultId: 'a' });
    expect(removeRow({ rows: [a], defaultId: 'a' }, 'a')).toEqual({ rows: [], defaultId: null });
    expect(removeRow({ rows: [a, b], defaultId: 'b' }, 'a').defaultId).toBe('b');
  });
});
