// Every native command the client core calls and every native event it follows, over the desktop
// shell's API object. Soft calls never fail (null means "not available"); hard calls fail outside the
// desktop and pass the native failure text through unchanged.

import { shellAppVersion, shellInvoke, shellListen } from './env';
import type { BubbleLayout, DebugInfo, NodeServiceInfo, OpenTarget, UpdateInfo, UpdateProgress } from './types';

const TAG = '[desktop]';

export async function invokeSoft<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T | null> {
  const invoke = shellInvoke();
  if (!invoke) return null;
  try {
    return (await invoke(cmd, args)) as T;
  } catch (err) {
    console.warn(TAG, cmd, '调用失败:', err);
    return null;
  }
}

export async function invokeHard<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const invoke = shellInvoke();
  if (!invoke) throw new Error(cmd + ': not a desktop build');
  return (await invoke(cmd, args)) as T;
}

/**
 * Follows a native event. The shell may finish registering after this returns; an unsubscribe that comes
 * first is remembered and carried out the moment registration completes, so no handler is left behind.
 */
export function listenShellEvent<P = unknown>(event: string, handler: (payload: P) => void): () => void {
  const listen = shellListen();
  if (!listen) return () => {};
  let closed = false;
  let unlisten: (() => void) | null = null;
  const settle = (fn: unknown) => {
    if (typeof fn !== 'function') return;
    if (closed) (fn as () => void)();
    else unlisten = fn as () => void;
  };
  const warn = (err: unknown) => console.warn(TAG, '订阅', event, '失败:', err);
  try {
    Promise.resolve(listen(event, (payload: P) => handler(payload))).then(settle, warn);
  } catch (err) {
    warn(err);
  }
  return () => {
    if (closed) return;
    closed = true;
    const fn = unlisten;
    unlisten = null;
    fn?.();
  };
}

/** `listenShellEvent` for events whose payload does not matter. */
export function onShellEvent(event: string, handler: () => void): () => void {
  return listenShellEvent(event, () => handler());
}

export const getAutostart = () => invokeSoft<boolean>('get_autostart');
export const setAutostart = (enabled: boolean) => invokeSoft<boolean>('set_autostart', { enabled });
export const getKeepAwake = () => invokeSoft<boolean>('get_keep_awake');
export const setKeepAwake = (enabled: boolean) => invokeSoft<boolean>('set_keep_awake', { enabled });
export const bubbleSetLayout = (layout: BubbleLayout) => invokeSoft<null>('bubble_set_layout', { layout });
export const bubbleDrag = () => invokeSoft<boolean>('bubble_drag');
export const bubbleOpenMain = (target: OpenTarget) => invokeSoft<null>('bubble_open_main', { target });
/** Whether a tray host shows the program's icon now, so that closing the main window keeps it running. */
export const trayHasHost = () => invokeSoft<boolean>('tray_has_host');
export const getDebugInfo = () => invokeSoft<DebugInfo>('debug_info');
export const clearPendingUpdate = () => invokeSoft<null>('clear_pending_update');
export const resetNodeData = () => invokeHard<NodeServiceInfo>('reset_node_data');
export const checkForUpdate = () => invokeHard<UpdateInfo | null>('check_for_update');
export const downloadUpdate = () => invokeHard<null>('download_update');
export const installUpdate = () => invokeHard<null>('install_update');

/** The application's version: the shell's own answer when it gives one, else the app_version command. */
export async function getAppVersion(): Promise<string | null> {
  if (!shellInvoke()) return null;
  const own = shellAppVersion();
  if (own) {
    try {
      const version = await own();
      if (typeof version === 'string' && version !== '') return version;
    } catch {
      // fall back to the command
    }
  }
  return invokeSoft<string>('app_version');
}

export const onBubbleDragEnd = (handler: () => void) => onShellEvent('vy://bubble-drag-end', handler);

export const onOpenTarget = (handler: (target: OpenTarget) => void) =>
  listenShellEvent<unknown>('vy://open-target', (payload) => {
    const kind = payload && typeof payload === 'object' ? (payload as { kind?: unknown }).kind : undefined;
    if (kind === 'workspace' || kind === 'session') handler(payload as OpenTarget);
  });

export const onUpdateProgress = (handler: (progress: UpdateProgress) => void) =>
  listenShellEvent<unknown>('vy://update-progress', (payload) => {
    if (payload && typeof payload === 'object' && typeof (payload as { version?: unknown }).version === 'string') {
      handler(payload as UpdateProgress);
    }
  });
