import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../lib/desktop';
import { checkUpdateNow, startUpdateChecker, UPDATE_FIRST_CHECK_MS, UPDATE_INTERVAL_MS } from './updateChecker';
import {
  isUpdateSnoozed,
  readUpdateSnooze,
  rememberInstalledVersion,
  snoozeUpdate,
  takeInstalledVersion,
  UPDATE_SNOOZE_KEY,
  UPDATE_SNOOZE_MS,
} from './updateSnooze';

const w = window as unknown as Record<string, unknown>;
const release = (version: string): UpdateInfo => ({ version, notes: '' });

beforeEach(() => {
  localStorage.clear();
  w.__VY_SHELL__ = { invoke: vi.fn(), listen: vi.fn() };
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  delete w.__VY_SHELL__;
});

/** A checker over a scripted sequence of check answers, with its own clock and the real snooze record. */
function harness(answers: Array<UpdateInfo | null | Error>) {
  let clock = 1_000_000;
  const check = vi.fn(async () => {
    const next = answers.shift() ?? null;
    if (next instanceof Error) throw next;
    return next;
  });
  const preload = vi.fn();
  const onUpdate = vi.fn();
  const onError = vi.fn();
  const stop = startUpdateChecker({ now: () => clock, check, preload, onUpdate, onError });
  // One tick: the timer fires, then the awaited check settles.
  const tick = async (ms: number) => {
    clock += ms;
    await vi.advanceTimersByTimeAsync(ms);
  };
  return { check, preload, onUpdate, onError, stop, tick, advanceClock: (ms: number) => (clock += ms), now: () => clock };
}

describe('startUpdateChecker', () => {
  it('checks 30 s after start, then 6 h after each check, and offers a version once', async () => {
    const h = harness([release('0.3.26'), release('0.3.26'), null]);
    await h.tick(UPDATE_FIRST_CHECK_MS - 1);
    expect(h.check).not.toHaveBeenCalled();
    await h.tick(1);
    expect(h.onUpdate).toHaveBeenCalledWith(release('0.3.26'));
    expect(h.preload).toHaveBeenCalledWith(release('0.3.26'));
    await h.tick(UPDATE_INTERVAL_MS);
    await h.tick(UPDATE_INTERVAL_MS);
    expect(h.check).toHaveBeenCalledTimes(3);
    expect(h.onUpdate).toHaveBeenCalledTimes(1);
    expect(h.preload).toHaveBeenCalledTimes(1);
    h.stop();
  });

  it('keeps a postponed version back for 24 h; a newer version comes at once', async () => {
    snoozeUpdate('0.3.26', UPDATE_SNOOZE_MS, () => 1_000_000);
    const h = harness([release('0.3.26'), release('0.3.26'), release('0.3.27')]);
    await h.tick(UPDATE_FIRST_CHECK_MS);
    expect(h.onUpdate).not.toHaveBeenCalled();
    expect(h.preload).not.toHaveBeenCalled();
    // After the snooze ends the same version is offered (this checker had not reported it yet).
    h.advanceClock(UPDATE_SNOOZE_MS);
    await h.tick(UPDATE_INTERVAL_MS);
    expect(h.onUpdate).toHaveBeenLastCalledWith(release('0.3.26'));
    await h.tick(UPDATE_INTERVAL_MS);
    expect(h.onUpdate).toHaveBeenLastCalledWith(release('0.3.27'));
    expect(h.onUpdate).toHaveBeenCalledTimes(2);
    h.stop();
  });

  it('a newer release is offered even while an older one is snoozed', async () => {
    snoozeUpdate('0.3.26', UPDATE_SNOOZE_MS, () => 1_000_000);
    const h = harness([release('0.3.27')]);
    await h.tick(UPDATE_FIRST_CHECK_MS);
    expect(h.onUpdate).toHaveBeenCalledWith(release('0.3.27'));
    h.stop();
  });

  it('a failed check is reported and the next one still comes; a throwing preload is ignored', async () => {
    const h = harness([new Error('检查更新失败：HTTP 500 Internal Server Error'), release('0.3.26')]);
    h.preload.mockImplementation(() => {
      throw new Error('boom');
    });
    await h.tick(UPDATE_FIRST_CHECK_MS);
    expect(h.onError).toHaveBeenCalledWith('检查更新失败：HTTP 500 Internal Server Error');
    await h.tick(UPDATE_INTERVAL_MS);
    expect(h.onUpdate).toHaveBeenCalledWith(release('0.3.26'));
    h.stop();
  });

  it('the interval counts from the end of a slow check; stopping mid-check reports nothing', async () => {
    let finish: (r: UpdateInfo | null) => void = () => {};
    const check = vi.fn(() => new Promise<UpdateInfo | null>((resolve) => (finish = resolve)));
    const onUpdate = vi.fn();
    const stop = startUpdateChecker({ check, onUpdate, preload: vi.fn() });
    await vi.advanceTimersByTimeAsync(UPDATE_FIRST_CHECK_MS + UPDATE_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(1);
    finish(null);
    await vi.advanceTimersByTimeAsync(UPDATE_INTERVAL_MS - 1);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(2);
    stop();
    finish(release('0.3.26'));
    await vi.advanceTimersByTimeAsync(UPDATE_INTERVAL_MS * 2);
    expect(onUpdate).not.toHaveBeenCalled();
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('does nothing outside the desktop shell', async () => {
    delete w.__VY_SHELL__;
    const check = vi.fn();
    startUpdateChecker({ check })();
    await vi.advanceTimersByTimeAsync(UPDATE_FIRST_CHECK_MS * 2);
    expect(check).not.toHaveBeenCalled();
  });
});

describe('checkUpdateNow', () => {
  it('ignores the snooze, preloads and offers; null when nothing is newer; a failure rejects', async () => {
    snoozeUpdate('0.3.26');
    const preload = vi.fn();
    const onUpdate = vi.fn();
    await expect(checkUpdateNow({ check: async () => release('0.3.26'), preload, onUpdate })).resolves.toEqual(release('0.3.26'));
    expect(preload).toHaveBeenCalledTimes(1);
    expect(onUpdate).toHaveBeenCalledTimes(1);
    await expect(checkUpdateNow({ check: async () => null, preload, onUpdate })).resolves.toBeNull();
    await expect(checkUpdateNow({ check: () => Promise.reject(new Error('offline')), onUpdate })).rejects.toThrow('offline');
    expect(onUpdate).toHaveBeenCalledTimes(1);
  });
});

describe('update records', () => {
  it.each([
    ['not JSON', '{'],
    ['a number version', '{"version":1,"until":5}'],
    ['a text until', '{"version":"0.3.26","until":"5"}'],
    ['null', 'null'],
  ])('a stored snooze that is %s reads as none', (_, stored) => {
    localStorage.setItem(UPDATE_SNOOZE_KEY, stored);
    expect(readUpdateSnooze()).toBeNull();
    expect(isUpdateSnoozed('0.3.26', 0)).toBe(false);
  });

  it('a snooze holds only its own version and only before it ends', () => {
    snoozeUpdate('0.3.26', 1000, () => 5000);
    expect(readUpdateSnooze()).toEqual({ version: '0.3.26', until: 6000 });
    expect(isUpdateSnoozed('0.3.26', 5999)).toBe(true);
    expect(isUpdateSnoozed('0.3.26', 6000)).toBe(false);
    expect(isUpdateSnoozed('0.3.27', 5999)).toBe(false);
  });

  it('the installed version is taken once; storage failures count as nothing stored', () => {
    rememberInstalledVersion('0.3.26');
    expect(takeInstalledVersion()).toBe('0.3.26');
    expect(takeInstalledVersion()).toBeNull();
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readUpdateSnooze()).toBeNull();
    expect(takeInstalledVersion()).toBeNull();
    spy.mockRestore();
  });
});
