import { afterEach, describe, expect, it, vi } from 'vitest';
import { findLocalNode, LOCAL_NODE_EVENT } from './localNodeStart';

const w = window as unknown as Record<string, unknown>;
const GLOBALS = ['__VY_SHELL__', '__VY_HTTP__', '__VY_API_KEY__', '__VY_ADMIN_KEY__', '__VY_NODE_ERROR__'];

afterEach(() => {
  for (const g of GLOBALS) delete w[g];
});

const shellAnswering = (answer: () => Promise<unknown>) => {
  const invoke = vi.fn(answer);
  w.__VY_SHELL__ = { invoke };
  return invoke;
};

describe('finding the local node', () => {
  it('takes the node the page already knows without asking the desktop', async () => {
    const invoke = shellAnswering(async () => null);
    Object.assign(w, { __VY_HTTP__: 'http://127.0.0.1:5/', __VY_API_KEY__: 't' });
    expect((await findLocalNode()).node?.descriptor.endpoint).toBe('http://127.0.0.1:5');
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<unknown>, string | null]>([
    ['the command fails', async () => Promise.reject(new Error('node binary missing')), 'node binary missing'],
    ['the answer carries an error', async () => ({ http: '', adminKey: '', tenantKey: '', error: 'port 3001 in use' }), 'port 3001 in use'],
    ['the answer is empty', async () => null, null],
    ['the answer has no key', async () => ({ http: 'http://127.0.0.1:7', adminKey: '', tenantKey: '' }), null],
  ])('%s: no node, reason %s', async (_, answer, reason) => {
    shellAnswering(answer);
    expect(await findLocalNode()).toEqual({ node: null, reason });
  });

  it("an answer with an address becomes the page's node and is announced", async () => {
    const invoke = shellAnswering(async () => ({ http: 'http://127.0.0.1:7', adminKey: 'a', tenantKey: 't' }));
    const announced = vi.fn();
    window.addEventListener(LOCAL_NODE_EVENT, announced);
    const found = await findLocalNode();
    window.removeEventListener(LOCAL_NODE_EVENT, announced);
    expect(invoke).toHaveBeenCalledWith('get_local_node', { start: true });
    expect(found.node?.descriptor).toMatchObject({ endpoint: 'http://127.0.0.1:7', admin: true });
    expect([w.__VY_HTTP__, w.__VY_ADMIN_KEY__, w.__VY_API_KEY__]).toEqual(['http://127.0.0.1:7', 'a', 't']);
    expect(announced).toHaveBeenCalledTimes(1);
  });

  it('a node the desktop failed to start is not taken; asking first only looks, and a node found clears the failure', async () => {
    Object.assign(w, { __VY_HTTP__: 'http://127.0.0.1:5', __VY_ADMIN_KEY__: 'a', __VY_NODE_ERROR__: 'port 5 in use' });
    const invoke = shellAnswering(async () => Promise.reject(new Error('port 5 in use')));
    expect(await findLocalNode({ start: false })).toEqual({ node: null, reason: 'port 5 in use' });
    expect(invoke).toHaveBeenLastCalledWith('get_local_node', { start: false });

    invoke.mockImplementation(async () => ({ http: 'http://127.0.0.1:5/', adminKey: 'a2', tenantKey: '' }));
    expect((await findLocalNode({ start: true })).node?.descriptor.endpoint).toBe('http://127.0.0.1:5');
    expect(invoke).toHaveBeenLastCalledWith('get_local_node', { start: true });
    expect(w.__VY_NODE_ERROR__).toBeUndefined();
  });

  it('a node that came up at another address than the page was loaded with is reached by loading the page again', async () => {
    Object.assign(w, { __VY_HTTP__: 'http://127.0.0.1:5', __VY_NODE_ERROR__: 'port 5 in use' });
    shellAnswering(async () => ({ http: 'http://127.0.0.1:6', adminKey: 'a', tenantKey: 't' }));
    const reload = vi.fn();
    const found = findLocalNode({ start: true, reload });
    await vi.waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    // The page is going: nothing of this one changes, and no answer comes.
    expect(w.__VY_HTTP__).toBe('http://127.0.0.1:5');
    expect(await Promise.race([found, new Promise((r) => setTimeout(() => r('pending'), 20))])).toBe('pending');
  });

  it('in a browser there is nobody to ask', async () => {
    expect(await findLocalNode()).toEqual({ node: null, reason: null });
  });
});
