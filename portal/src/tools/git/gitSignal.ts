// Operations this page runs on a repository (stage, unstage, commit, pull, push, checkout) change what the
// open diff tabs of its files show: the git panel announces each one, and the diff views read again.

type Listener = (projectId: string) => void;

// Per client: two nodes may both have a project of the same id.
const listeners = new WeakMap<object, Set<Listener>>();

export function announceGitChange(client: object, projectId: string): void {
  for (const listener of [...(listeners.get(client) ?? [])]) listener(projectId);
}

/** Calls `onChange` after every repository operation of `projectId` on `client`; answers the unsubscribe. */
export function onGitChange(client: object, projectId: string, onChange: () => void): () => void {
  let set = listeners.get(client);
  if (!set) listeners.set(client, (set = new Set()));
  const listener: Listener = (id) => id === projectId && onChange();
  set.add(listener);
  return () => void set!.delete(listener);
}
