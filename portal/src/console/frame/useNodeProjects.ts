// The first load of a node: its project list, the local node's one-time default workspace, and the
// automatic retries while the node cannot be reached.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { readStored, writeStored } from '../chat/storage';
import { errorCode, errorMessage } from '../chrome';
import { retryDelayMs } from './layout';
import { startProjectsFor, type StartProjects } from './startProjects';
import { consoleKeys } from './storageKeys';

export interface NodeProject {
  id: string;
  name?: string;
  workspaceRoot?: string;
  [key: string]: unknown;
}

export interface NodeProjectsState {
  /** "loading" only until the first answer; retries keep the last state on screen. */
  phase: 'offline' | 'loading' | 'ready' | 'unreachable';
  projects: NodeProject[];
  error: string | null;
  code: string | null;
}

const projectName = (p: NodeProject) => (typeof p.name === 'string' ? p.name : '');
const validProjects = (listed: unknown[] | null | undefined): NodeProject[] =>
  (listed ?? []).filter((p): p is NodeProject => !!p && typeof (p as NodeProject).id === 'string');
const autoSetupPending = (client: NodeClient) => readStored(consoleKeys.autoSetup(client.descriptor.id)) === null;

/** Gives the local node its default workspace once: a new one, or the lone "demo" renamed. Failures are ignored. */
async function localAutoSetup(client: NodeClient, projects: NodeProject[], name: string): Promise<NodeProject[]> {
  if (!autoSetupPending(client)) return projects;
  const key = consoleKeys.autoSetup(client.descriptor.id);
  try {
    if (projects.length === 0) {
      const created = (await client.createProject({ name })) as NodeProject | undefined;
      projects = created && typeof created.id === 'string' ? [created] : await client.listProjects<NodeProject>();
    } else if (projects.length === 1) {
      const only = projects[0]!;
      if ((only.id === 'demo' || projectName(only) === 'demo') && projectName(only) !== name) {
        await client.renameProject(only.id, name);
        projects = [{ ...only, name }];
      }
    }
    writeStored(key, '1');
  } catch {
    // The next load tries again: the key stays unset.
  }
  return projects;
}

export function useNodeProjects(client: NodeClient, options: { offline: boolean; nodeIsLocal: boolean; defaultWorkspaceName: string }) {
  const { offline, nodeIsLocal, defaultWorkspaceName } = options;
  // The list asked for as the app started, when there is one for this node: the first load waits for it
  // instead of asking again, and a list already here is drawn at once (unless the local node's one-time
  // setup still has to run on it).
  const start = useRef<StartProjects | null | undefined>(undefined);
  if (start.current === undefined) start.current = offline ? null : startProjectsFor(client);
  const drawnFromStart = useRef(false);
  const [state, setState] = useState<NodeProjectsState>(() => {
    const listed = start.current?.settled;
    if (listed && !(nodeIsLocal && autoSetupPending(client))) {
      drawnFromStart.current = true;
      return { phase: 'ready', projects: validProjects(listed), error: null, code: null };
    }
    return { phase: offline ? 'offline' : 'loading', projects: [], error: null, code: null };
  });
  const [loadId, setLoadId] = useState(0);
  const retries = useRef(0);
  const nameRef = useRef(defaultWorkspaceName);
  nameRef.current = defaultWorkspaceName;

  useEffect(() => {
    if (offline) {
      setState((s) => ({ ...s, phase: 'offline' }));
      return;
    }
    // Only the first load of the first client may use the start-up answer; retries and reloads ask the node.
    const fromStart = start.current;
    start.current = null;
    if (drawnFromStart.current) {
      drawnFromStart.current = false;
      return;
    }
    // Answers of a load that was replaced or whose console went away are dropped.
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    setState((s) => (s.phase === 'offline' ? { ...s, phase: 'loading' } : s));
    void (async () => {
      try {
        // A start-up answer that failed is asked for again at once, as the console's own first request.
        const listed = fromStart ? fromStart.answer.catch(() => client.listProjects<NodeProject>()) : client.listProjects<NodeProject>();
        let projects = validProjects(await listed);
        if (cancelled) return;
        if (nodeIsLocal) projects = await localAutoSetup(client, projects, nameRef.current);
        if (cancelled) return;
        retries.current = 0;
        setState({ phase: 'ready', projects, error: null, code: null });
      } catch (err) {
        if (cancelled) return;
        setState((s) => ({ ...s, phase: 'unreachable', error: errorMessage(err), code: errorCode(err) }));
        const delay = retryDelayMs(retries.current);
        retries.current += 1;
        timer = setTimeout(() => setLoadId((n) => n + 1), delay);
      }
    })();
    return () => {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
    };
  }, [client, offline, nodeIsLocal, loadId]);

  /** Loads at once; the retry schedule starts again at its first delay. */
  const reload = useCallback(() => {
    retries.current = 0;
    setLoadId((n) => n + 1);
  }, []);

  return { ...state, reload };
}
