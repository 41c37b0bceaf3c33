import { afterEach, describe, expect, it } from 'vitest';
import { shellApi, shellVersion } from './shell';

describe('shell detection', () => {
  afterEach(() => {
    delete window.__VY_SHELL__;
  });

  it('is absent in a plain browser', async () => {
    expect(shellApi()).toBeNull();
    expect(await shellVersion()).toBeNull();
  });

  it('answers the version from the injected object, and null when it fails', async () => {
    window.__VY_SHELL__ = {
      invoke: async () => null,
      listen: () => () => {},
      appVersion: async () => '0.3.25',
    };
    expect(await shellVersion()).toBe('0.3.25');
    window.__VY_SHELL__.appVersion = async () => {
      throw new Error('gone');
    };
    expect(await shellVersion()).toBeNull();
  });
});
