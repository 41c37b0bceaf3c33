import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { issueTerminalCredential } from '../../lib/hub/fleetApi';
import { createNodeClient, type NodeClient } from '../../lib/node';
import type { TerminalCredential } from '../../lib/hub/types';
import { buildGatewayClientOptions, useRemoteNodeClient, type RemoteNodeInputs } from './useRemoteNodeClient';

// The remote client on fake timers, a fake credential request and a fake client factory: when credentials
// are renewed, what a failure leaves, and that a replaced client is closed only after its successor is out.

vi.mock('../../lib/hub/fleetApi', () => ({ issueTerminalCredential: vi.fn() }));
vi.mock('../../lib/node', () => ({ createNodeClient: vi.fn() }));
vi.mock('../../lib/node/gateway', () => ({}));

const issue = vi.mocked(issueTerminalCredential);
const create = vi.mocked(createNodeClient);
const MIN = 60_000;

interface FakeClient {
  id: number;
  disposed: boolean;
  dispose(): void;
}
let made: FakeClient[];
let log: string[];

const cred = (expires: number): TerminalCredential => ({ url: 'ws://hub/gateway', auth: 'YXV0aA==', scope: ['box7'], expires });
const inputs = (over: Partial<RemoteNodeInputs> = {}): RemoteNodeInputs => ({
  baseUrl: 'http://hub',
  token: 'tok',
  fleetId: 'g1',
  nodeId: 'box7',
  label: '',
  ...over,
});

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  made = [];
  log = [];
  issue.mockReset();
  create.mockReset();
  create.mockImplementation(() => {
    const c: FakeClient = {
      id: made.length + 1,
      disposed: false,
      dispose() {
        c.disposed = true;
        log.push('dispose ' + c.id);
      },
    };
    made.push(c);
    log.push('create ' + c.id);
    return c as unknown as NodeClient;
  });
});
afterEach(() => vi.useRealTimers());

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});
const advance = (ms: number) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

function mount(first: Partial<RemoteNodeInputs> = {}) {
  const seen: Array<number | null> = [];
  const view = renderHook((p: RemoteNodeInputs) => {
    const c = useRemoteNodeClient(p) as unknown as FakeClient | null;
    seen.push(c?.id ?? null);
    return c;
  }, { initialProps: inputs(first) });
  return { ...view, seen };
}

describe('buildGatewayClientOptions', () => {
  it('asks for a "web" credential and turns it into gateway options keyed by the node id', async () => {
    issue.mockResolvedValue(cred(5));
    const options = await buildGatewayClientOptions(inputs({ label: '' }));
    expect(issue).toHaveBeenCalledWith('http://hub', 'tok', 'g1', 'box7', 'web');
    expect(options.descriptor).toMatchObject({ id: 'box7', label: 'box7', mode: 'gateway', endpoint: 'ws://hub/gateway' });
    expect(options.gateway).toEqual({ url: 'ws://hub/gateway', auth: 'YXV0aA==', scope: ['box7'], expires: 5, nodeId: 'box7' });
  });
});

describe('useRemoteNodeClient', () => {
  it('sends nothing without a token', async () => {
    const { result } = mount({ token: '' });
    await settle();
    expect(result.current).toBeNull();
    expect(issue).not.toHaveBeenCalled();
  });

  it.each([
    ['one hour', 3_600_000, 55 * MIN],
    ['three minutes', 3 * MIN, MIN],
    ['already past', -10 * MIN, MIN],
  ])('a credential that expires in %s is replaced after its due time, not before', async (_name, expiresIn, due) => {
    issue.mockImplementation(async () => cred(Date.now() + expiresIn));
    const { result } = mount();
    await settle();
    expect(result.current?.id).toBe(1);
    await advance(due - 1);
    expect(issue).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(issue).toHaveBeenCalledTimes(2);
    expect(result.current?.id).toBe(2);
  });

  it.each([[0], [undefined]])('a credential whose expiry is %s is never renewed', async (expires) => {
    issue.mockResolvedValue({ ...cred(0), expires: expires as unknown as number });
    const { result } = mount();
    await settle();
    await advance(24 * 60 * MIN);
    expect(issue).toHaveBeenCalledTimes(1);
    expect(result.current?.id).toBe(1);
  });

  it('a renewal that fails keeps the old client and tries every minute; the old one closes only after the new one is out', async () => {
    issue.mockImplementation(async () => cred(Date.now() + 6 * MIN));
    const { result, seen } = mount();
    await settle();
    issue.mockRejectedValueOnce(new Error('network')).mockRejectedValueOnce(new Error('network'));
    await advance(MIN); // first renewal fails
    await advance(MIN); // second fails
    expect(issue).toHaveBeenCalledTimes(3);
    expect(result.current?.id).toBe(1);
    expect(made[0]!.disposed).toBe(false);
    await advance(MIN); // third succeeds
    expect(result.current?.id).toBe(2);
    expect(log).toEqual(['create 1', 'create 2', 'dispose 1']);
    // The page saw the first client, then straight the second: no null between them.
    expect(seen.filter((v, i) => v !== seen[i - 1])).toEqual([null, 1, 2]);
  });

  it('a failed first build answers null and asks nothing more until an input changes', async () => {
    issue.mockRejectedValueOnce(new Error('forbidden'));
    const { result, rerender } = mount();
    await settle();
    await advance(30 * MIN);
    expect(result.current).toBeNull();
    expect(issue).toHaveBeenCalledTimes(1);
    issue.mockResolvedValue(cred(0));
    rerender(inputs({ label: 'Box Seven' }));
    await settle();
    expect(issue).toHaveBeenCalledTimes(2);
    expect(result.current?.id).toBe(1);
  });

  it('a client whose creation throws counts as a failed build', async () => {
    issue.mockResolvedValue(cred(0));
    create.mockImplementationOnce(() => {
      throw new Error('no scope');
    });
    const { result } = mount();
    await settle();
    expect(result.current).toBeNull();
  });

  it('a label change closes the client at once, answers null and asks for a new credential', async () => {
    let answer: (c: TerminalCredential) => void = () => {};
    issue.mockResolvedValueOnce(cred(0)).mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const { result, rerender } = mount();
    await settle();
    rerender(inputs({ label: 'Box Seven' }));
    expect(made[0]!.disposed).toBe(true);
    expect(result.current).toBeNull();
    await act(async () => answer(cred(0)));
    await settle();
    expect(result.current?.id).toBe(2);
  });

  it('unmounting while a credential is on its way leaves no client and no timer behind', async () => {
    let answer: (c: TerminalCredential) => void = () => {};
    issue.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const { unmount } = mount();
    unmount();
    await act(async () => answer(cred(Date.now() + 60 * MIN)));
    await settle();
    expect(create).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a client made after unmounting is closed at once', async () => {
    issue.mockResolvedValue(cred(Date.now() + 60 * MIN));
    let unmountNow = () => {};
    create.mockImplementationOnce(() => {
      unmountNow();
      const c: FakeClient = { id: 1, disposed: false, dispose: () => void (c.disposed = true) };
      made.push(c);
      return c as unknown as NodeClient;
    });
    const view = mount();
    unmountNow = view.unmount;
    await settle();
    expect(made[0]?.disposed).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});
