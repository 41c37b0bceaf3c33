// The page-side API object that the desktop shell injects into its own pages. Outside the desktop it is
// absent, so every access tests for it at the time of the call.
export interface ShellApi {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): () => void;
  appVersion(): Promise<string>;
}

declare global {
  interface Window {
    __VY_SHELL__?: ShellApi;
  }
}

export function shellApi(): ShellApi | null {
  const api = typeof window === 'undefined' ? undefined : window.__VY_SHELL__;
  return api && typeof api.invoke === 'function' ? api : null;
}

export async function shellVersion(): Promise<string | null> {
  const api = shellApi();
  if (!api) return null;
  try {
    return await api.appVersion();
  } catch {
    return null;
  }
}
