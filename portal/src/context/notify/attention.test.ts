import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Attention alerts in the desktop (a fake shell object) and in a browser (a stubbed Notification API),
// with a stubbed audio output and a controllable clock, focus and visibility.

const w = window as unknown as Record<string, unknown>;
let hidden: boolean;
let focused: boolean;
let oscillators: Array<{ frequency: number; type: string }>;

class FakeAudioContext {
  state = 'running';
  currentTime = 0;
  destination = {};
  resume = vi.fn(() => Promise.resolve());
  createOscillator() {
    const osc = { type: '', frequency: { value: 0 }, connect: vi.fn(), start: vi.fn(), stop: vi.fn() };
    queueMicrotask(() => oscillators.push({ frequency: osc.frequency.value, type: osc.type }));
    return osc;
  }
  createGain() {
    const ramp = vi.fn();
    return { gain: { setValueAtTime: ramp, linearRampToValueAtTime: ramp, exponentialRampToValueAtTime: ramp }, connect: vi.fn() };
  }
}

async function load() {
  vi.resetModules();
  return import('./attention');
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  hidden = true;
  focused = false;
  oscillators = [];
  localStorage.clear();
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
  vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  vi.stubGlobal('AudioContext', FakeAudioContext);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  delete w.__VY_SHELL__;
});

describe('in the desktop', () => {
  it('one alert per chat and kind within 5 s, then another', async () => {
    const invoke = vi.fn().mockResolvedValue(true);
    w.__VY_SHELL__ = { invoke };
    const { notifyAttention } = await load();
    const approval = { kind: 'approval_request', title: 'Approval needed', body: 'shell · rm', tag: 's1:approval_request' };
    notifyAttention(approval);
    vi.advanceTimersByTime(4_000);
    notifyAttention(approval);
    await Promise.resolve();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('notify_attention', { title: 'Approval needed', body: 'shell · rm' });
    expect(oscillators.map((o) => o.frequency)).toEqual([880, 1046.5, 1318.5, 1318.5]);
    expect(new Set(oscillators.map((o) => o.type))).toEqual(new Set(['triangle']));

    vi.advanceTimersByTime(2_000);
    notifyAttention(approval);
    await Promise.resolve();
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the window is watched', () => ((hidden = false), (focused = true)), 'error'],
    ['alerts are muted', () => localStorage.setItem('vyagent.attention.muted', '1'), 'error'],
    ['the kind is a status change', () => {}, 'session_status'],
  ])('nothing when %s', async (_, arrange, kind) => {
    const invoke = vi.fn().mockResolvedValue(true);
    w.__VY_SHELL__ = { invoke };
    arrange();
    const { notifyAttention } = await load();
    notifyAttention({ kind, title: 'x' });
    await Promise.resolve();
    expect(invoke).not.toHaveBeenCalled();
    expect(oscillators).toEqual([]);
  });

  it('a visible page in an unfocused window still alerts', async () => {
    const invoke = vi.fn().mockResolvedValue(true);
    w.__VY_SHELL__ = { invoke };
    hidden = false;
    const { notifyAttention } = await load();
    notifyAttention({ kind: 'turn_completed', title: 'done' });
    expect(invoke).toHaveBeenCalledWith('notify_attention', { title: 'done', body: '' });
  });
});

describe('in a browser', () => {
  it('shows a silent system notification with the tag once permission is granted', async () => {
    const shown: unknown[][] = [];
    const FakeNotification = vi.fn(function (this: unknown, ...args: unknown[]) {
      shown.push(args);
    }) as unknown as { permission: string };
    FakeNotification.permission = 'granted';
    vi.stubGlobal('Notification', FakeNotification);
    const { notifyAttention } = await load();
    notifyAttention({ kind: 'notification', title: 'Hub', body: 'hello', tag: 'hub:n1' });
    expect(shown).toEqual([['Hub', { body: 'hello', tag: 'hub:n1', silent: true }]]);
  });

  it('stays quiet without permission, and a failing audio output breaks nothing', async () => {
    const FakeNotification = vi.fn() as unknown as { permission: string };
    FakeNotification.permission = 'denied';
    vi.stubGlobal('Notification', FakeNotification);
    vi.stubGlobal('AudioContext', function () {
      throw new Error('no audio device');
    });
    const { notifyAttention } = await load();
    expect(() => notifyAttention({ kind: 'error', title: 'x' })).not.toThrow();
    expect(FakeNotification).not.toHaveBeenCalled();
  });
});

it('the muted switch is stored as "1" and "0"', async () => {
  const { isAttentionMuted, setAttentionMuted } = await load();
  expect(isAttentionMuted()).toBe(false);
  setAttentionMuted(true);
  expect([localStorage.getItem('vyagent.attention.muted'), isAttentionMuted()]).toEqual(['1', true]);
  setAttentionMuted(false);
  expect([localStorage.getItem('vyagent.attention.muted'), isAttentionMuted()]).toEqual(['0', false]);
});
