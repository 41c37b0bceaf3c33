import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';

// The project list asked for at start-up and the console's first load that takes it. Every case loads fresh
// modules: the desktop mode is fixed when its module loads, and the start-up answer is kept in the module.

const ENDPOINT = 'http://127.0.0.1:8787';
const desktopGlobals = { __VY_MODE__: 'desktop', __VY_HTTP__: ENDPOINT, __VY_API_KEY__: 'k' };
const AUTO_SETUP_DONE = 'vyagent.local.autoSetup:local';

/** The node answers each request with `projects` once `release` is called (at once by default). */
function nodeFetch(projects: unknown[], { held = false, fail = false } = {}) {
  let release!: () => void;
  const gate = held ? new Promise<void>((r) => (release = r)) : Promise.resolve();
  const fetch = vi.fn(async () => {
    await gate;
    if (fail) throw new TypeError('connection refused');
    return new Response(JSON.stringify({ data: projects }), { status: 200 });
  });
  vi.stubGlobal('fetch', fetch);
  return { fetch, release: () => release() };
}

/** The console's client of a node: only what the first load calls. */
function consoleClient(endpoint = ENDPOINT, id = 'local') {
  const mock = {
    listProjects: vi.fn(async () => [{ id: 'fresh', name: 'Asked again' }]),
    createProject: vi.fn(async (spec: { name: string }) => ({ id: 'w1', name: spec.name })),
    renameProject: vi.fn(async () => undefined),
  };
  return { client: { descriptor: { id, endpoint, label: 'This computer', mode: 'http' }, ...mock } as unknown as NodeClient, mock };
}

async function startUp() {
  vi.resetModules();
  const start = await import('./startProjects');
  const { useNodeProjects } = await import('./useNodeProjects');
  return { ...start, useNodeProjects };
}

const options = { offline: false, nodeIsLocal: true, defaultWorkspaceName: 'My workspace' };

beforeEach(() => Object.assign(window, desktopGlobals));
afterEach(() => {
  for (const name of [...Object.keys(desktopGlobals), '__VY_NODE_ERROR__']) delete (window as unknown as Record<string, unknown>)[name];
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the project list asked for at start-up', () => {
  it("asks this computer's node once, and hands the answer to that node's first console only, while fresh", async () => {
    const { fetch } = nodeFetch([{ id: 'p1', name: 'Alpha' }]);
    const { prefetchStartProjects, startProjectsFor, START_PROJECTS_FRESH_MS } = await startUp();
    vi.useFakeTimers({ toFake: ['Date'] });
    prefetchStartProjects();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls[0]).toEqual([ENDPOINT + '/api/v1/projects', expect.objectContaining({ headers: expect.objectContaining({ Authorization: 'Bearer k' }) })]);

    // Another node's console neither gets it nor takes it from this one's.
    expect(startProjectsFor(consoleClient('http://127.0.0.1:9999').client)).toBeNull();
    expect(startProjectsFor(consoleClient(ENDPOINT, 'remote').client)).toBeNull();
    const { client } = consoleClient();
    const taken = startProjectsFor(client);
    expect(await taken?.answer).toEqual([{ id: 'p1', name: 'Alpha' }]);
    expect(taken?.settled).toEqual([{ id: 'p1', name: 'Alpha' }]);
    // The same console keeps it through repeated first renders; a second console of the node asks for itself.
    expect(startProjectsFor(client)).toBe(taken);
    expect(startProjectsFor(consoleClient().client)).toBeNull();
    vi.setSystemTime(Date.now() + START_PROJECTS_FRESH_MS + 1);
    expect(startProjectsFor(client)).toBeNull();
  });

  it.each([
    ['in a browser', () => delete (window as unknown as Record<string, unknown>).__VY_MODE__],
    ['when the desktop could not start its node', () => Object.assign(window, { __VY_NODE_ERROR__: 'port in use' })],
  ])('asks nothing %s', async (_where, arrange) => {
    arrange();
    const { fetch } = nodeFetch([]);
    const { prefetchStartProjects, startProjectsFor } = await startUp();
    prefetchStartProjects();
    expect(fetch).not.toHaveBeenCalled();
    expect(startProjectsFor(consoleClient().client)).toBeNull();
  });
});

describe("the console's first load", () => {
  it('draws an answer that has come at once, without asking again; a reload asks the node', async () => {
    localStorage.setItem(AUTO_SETUP_DONE, '1');
    nodeFetch([{ id: 'p1', name: 'Alpha' }, { name: 'no id' }]);
    const { prefetchStartProjects, startProjectsFor, useNodeProjects } = await startUp();
    prefetchStartProjects();
    const { client, mock } = consoleClient();
    await startProjectsFor(client)?.answer;
    const { result } = renderHook(() => useNodeProjects(client, options));
    expect(result.current).toMatchObject({ phase: 'ready', projects: [{ id: 'p1', name: 'Alpha' }] });
    await act(async () => undefined);
    expect(mock.listProjects).not.toHaveBeenCalled();

    act(() => result.current.reload());
    await waitFor(() => expect(result.current.projects).toEqual([{ id: 'fresh', name: 'Asked again' }]));
    expect(mock.listProjects).toHaveBeenCalledTimes(1);
  });

  it("waits for an answer still on its way, and runs the local node's first setup on it", async () => {
    const node = nodeFetch([{ id: 'demo', name: 'demo' }], { held: true });
    const { prefetchStartProjects, useNodeProjects } = await startUp();
    prefetchStartProjects();
    const { client, mock } = consoleClient();
    const { result } = renderHook(() => useNodeProjects(client, options));
    expect(result.current.phase).toBe('loading');
    node.release();
    await waitFor(() => expect(result.current).toMatchObject({ phase: 'ready', projects: [{ id: 'demo', name: 'My workspace' }] }));
    expect(mock.renameProject).toHaveBeenCalledWith('demo', 'My workspace');
    expect(mock.listProjects).not.toHaveBeenCalled();
    expect(localStorage.getItem(AUTO_SETUP_DONE)).toBe('1');
  });

  it('asks the node itself when the start-up answer failed, and shows the failure only when that fails too', async () => {
    localStorage.setItem(AUTO_SETUP_DONE, '1');
    nodeFetch([], { fail: true });
    const { prefetchStartProjects, useNodeProjects } = await startUp();
    prefetchStartProjects();
    const { client, mock } = consoleClient();
    const { result } = renderHook(() => useNodeProjects(client, options));
    await waitFor(() => expect(result.current).toMatchObject({ phase: 'ready', projects: [{ id: 'fresh', name: 'Asked again' }] }));
    expect(mock.listProjects).toHaveBeenCalledTimes(1);

    prefetchStartProjects();
    const second = consoleClient();
    second.mock.listProjects.mockRejectedValue(Object.assign(new Error('still down'), { code: 'network_error' }));
    const failed = renderHook(() => useNodeProjects(second.client, options));
    await waitFor(() => expect(failed.result.current).toMatchObject({ phase: 'unreachable', code: 'network_error' }));
  });
});
