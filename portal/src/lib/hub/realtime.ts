import { decodeBase64 } from '../gateway/base64';
import { decodeFrame, encodeFrame, type Frame, FrameType } from '../gateway/frame';
import {
  decodeAuthOk,
  decodeNodeState,
  decodeNotify,
  decodeSnapshot,
  encodeResume,
  encodeSubscribe,
  type AuthOkMessage,
  type NodeStateMessage,
  type NotifyMessage,
  type SnapshotMessage,
  parseJsonBytes,
} from '../gateway/messages';
import { defaultSocketFactory, type SocketAdapter, type SocketFactory } from '../gateway/socket';
import { utf8Decode } from '../gateway/utf8';
import { BoundedSet } from './boundedSet';
import { getRealtimeCredential } from './fleetApi';
import { createNotificationFeed } from './notificationFeed';
import type { RealtimeCredentialAnswer, RealtimeFleet } from './types';

// The Hub's realtime channel: one gateway socket scoped to the user's nodes, with per-node cursors so a
// reconnect replays what it missed, plus the notification stream, merged into one event stream.

export const RECONNECT_START_MS = 1_000;
export const RECONNECT_MAX_MS = 15_000;
export const PING_INTERVAL_MS = 15_000;
export const CREDENTIAL_REFRESH_LEAD_MS = 300_000;
export const CREDENTIAL_REFRESH_MIN_MS = 30_000;
export const PERIODIC_REFRESH_MS = 300_000;
const SEEN_NOTIFY_KEYS = 1024;
// setTimeout fires at once beyond this, which would turn a far expiry into a refresh loop.
const MAX_TIMER_MS = 2_147_483_647;

export interface NodeNotifyPayload {
  kind: string;
  sessionId: string;
  projectId: string;
  /** ISO 8601. */
  ts: string;
  data: unknown;
}

export type RealtimeEvent =
  | { kind: 'nodeStatus'; status: { fleetId: string; nodeId: string; online: boolean } }
  | { kind: 'nodeInfo'; info: { fleetId: string; nodeId: string; payload: unknown } }
  | { kind: 'nodeNotify'; notify: { fleetId: string; nodeId: string; payload: NodeNotifyPayload } }
  | { kind: 'notification'; notification: unknown };

export interface HubRealtimeState {
  connected: boolean;
  fleets: RealtimeFleet[];
}

export interface HubRealtime {
  connect(): Promise<void>;
  close(): void;
  resync(): Promise<void>;
  subscribe(listener: (event: RealtimeEvent) => void): () => void;
  onState(listener: (state: HubRealtimeState) => void): () => void;
  readonly connected: boolean;
  readonly fleets: RealtimeFleet[];
}

export interface HubRealtimeOptions {
  baseUrl: string;
  token: string;
  client?: string;
  socketFactory?: SocketFactory;
}

type Timer = ReturnType<typeof setTimeout>;

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const warn = (message: string) => console.warn('[gateway-realtime] ' + message);
const jitter = (max: number) => Math.floor(Math.random() * max);

function isoTime(ms: number): string {
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) throw new Error('时间戳超出范围: ' + ms);
  return d.toISOString();
}

export function createHubRealtime(opts: HubRealtimeOptions): HubRealtime {
  const baseUrl = opts.baseUrl.replace(/\/$/, '');
  const { token } = opts;
  const client = opts.client ?? 'web';
  const socketFactory = opts.socketFactory ?? defaultSocketFactory;

  let answer: RealtimeCredentialAnswer | null = null;
  let scope: string[] = [];
  let fleets: RealtimeFleet[] = [];
  let socket: SocketAdapter | null = null;
  let connected = false;
  let closed = false;
  let refused = false;
  let refusalsInARow = 0;
  let backoff = RECONNECT_START_MS;
  let refreshTimer: Timer | null = null;
  let periodicTimer: ReturnType<typeof setInterval> | null = null;
  let pingTimer: ReturnType<typeof setInterval> | null = null;
  let reconnectTimer: Timer | null = null;
  const cursors = new Map<string, number>();
  const seenNotify = new BoundedSet<string>(SEEN_NOTIFY_KEYS);
  const listeners = new Set<(e: RealtimeEvent) => void>();
  const stateListeners = new Set<(s: HubRealtimeState) => void>();
  const feed = createNotificationFeed(baseUrl, token, (notification) => emit({ kind: 'notification', notification }));

  function emit(event: RealtimeEvent): void {
    for (const l of [...listeners]) {
      try {
        l(event);
      } catch {
        /* one listener's fault must not starve the others */
      }
    }
  }

  function tellState(): void {
    const s: HubRealtimeState = { connected, fleets };
    for (const l of [...stateListeners]) {
      try {
        l(s);
      } catch {
        /* as above */
      }
    }
  }

  const fleetOf = (nodeId: string) => fleets.find((f) => Array.isArray(f.nodes) && f.nodes.includes(nodeId))?.id ?? '';

  function send(type: number, payload: Uint8Array = new Uint8Array(0)): void {
    try {
      socket?.send(encodeFrame({ type, seq: 0, payload }));
    } catch {
      /* a failed send shows up as the socket's close */
    }
  }

  function stopPing(): void {
    if (pingTimer) clearInterval(pingTimer);
    pingTimer = null;
  }

  function cancelReconnect(): void {
    if (reconnectTimer) clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }

  /** Forgets the socket before closing it, so its close event schedules nothing. */
  function dropSocket(): void {
    const s = socket;
    const was = connected;
    socket = null;
    connected = false;
    stopPing();
    try {
      s?.close();
    } catch {
      /* already gone */
    }
    if (was && !closed) tellState();
  }

  function afterBackoff(action: () => void): void {
    if (closed || reconnectTimer) return;
    const wait = backoff + jitter(250);
    backoff = Math.min(backoff * 2, RECONNECT_MAX_MS);
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      action();
    }, wait);
  }

  function scheduleReconnect(): void {
    if (!refused) afterBackoff(connectSocket);
  }

  function connectSocket(): void {
    if (closed || socket || refused || !answer?.credential) return;
    let s: SocketAdapter;
    try {
      s = socketFactory(answer.url);
    } catch (e) {
      warn('建立连接失败: ' + errText(e));
      scheduleReconnect();
      return;
    }
    socket = s;
    s.onOpen(() => {
      if (s !== socket) return;
      const credential = answer?.credential;
      try {
        if (!credential) throw new Error('没有网关凭据');
        send(FrameType.AUTH, decodeBase64(credential.auth));
      } catch (e) {
        warn('建立连接失败: ' + errText(e));
        s.close();
      }
    });
    s.onMessage((bytes) => {
      if (s !== socket) return;
      // Exactly one frame per WebSocket message; a bad one costs only that message.
      try {
        handleFrame(decodeFrame(bytes));
      } catch (e) {
        warn('无法解码的帧: ' + errText(e));
      }
    });
    s.onError((e) => {
      if (s === socket) warn('连接错误: ' + errText(e));
    });
    s.onClose(() => {
      if (s !== socket) return;
      socket = null;
      const was = connected;
      connected = false;
      stopPing();
      if (closed) return;
      if (was) tellState();
      scheduleReconnect();
    });
  }

  function handleFrame(frame: Frame): void {
    switch (frame.type) {
      case FrameType.AUTH_OK:
        return onAuthOk(decodeAuthOk(frame.payload));
      case FrameType.SNAPSHOT:
        return onSnapshot(decodeSnapshot(frame.payload));
      case FrameType.STATUS:
        return emitStatus(decodeNodeState(frame.payload));
      case FrameType.NOTIFY:
        return onNotify(decodeNotify(frame.payload));
      default:
        return; // PONG and the rest carry nothing for this channel
    }
  }

  function onAuthOk(m: AuthOkMessage): void {
    if (!m.ok) {
      warn('网关拒绝连接: ' + (m.error || '未知原因'));
      refused = true;
      dropSocket();
      // A fresh credential usually cures a refusal, so the first one re-fetches at once; a gateway that
      // keeps refusing is asked again only after the growing back-off, never in a tight loop.
      refusalsInARow++;
      if (refusalsInARow === 1) void resync();
      else afterBackoff(() => void resync());
      return;
    }
    connected = true;
    backoff = RECONNECT_START_MS;
    refused = false;
    refusalsInARow = 0;
    stopPing();
    pingTimer = setInterval(() => send(FrameType.PING), PING_INTERVAL_MS);
    if (scope.length) {
      send(FrameType.SUBSCRIBE, encodeSubscribe(scope));
      for (const [nodeId, since] of cursors) send(FrameType.RESUME, encodeResume(since, [nodeId]));
    }
    tellState();
  }

  function emitStatus(n: NodeStateMessage): void {
    emit({ kind: 'nodeStatus', status: { fleetId: fleetOf(n.nodeId), nodeId: n.nodeId, online: n.online } });
  }

  function onSnapshot(snap: SnapshotMessage): void {
    // The gateway's cursor went back (a restart): replay those nodes from the start.
    let reset = 0;
    for (const [nodeId, cursor] of cursors) {
      if (cursor > snap.seq) {
        cursors.set(nodeId, 0);
        send(FrameType.RESUME, encodeResume(0, [nodeId]));
        reset++;
      }
    }
    if (reset) warn(`网关事件游标回退（当前 seq=${snap.seq}），已重置 ${reset} 个节点的游标并重新回放`);
    for (const n of snap.nodes) {
      emitStatus(n);
      if (n.detail.length === 0) continue;
      let payload: unknown;
      try {
        payload = JSON.parse(utf8Decode(n.detail));
      } catch {
        continue;
      }
      emit({ kind: 'nodeInfo', info: { fleetId: fleetOf(n.nodeId), nodeId: n.nodeId, payload } });
    }
  }

  function onNotify(m: NotifyMessage): void {
    if (m.nodeId) {
      const key = `${m.nodeId}:${m.seq}:${m.ts}`;
      if (seenNotify.has(key)) return;
      seenNotify.add(key);
      if (m.seq > (cursors.get(m.nodeId) ?? 0)) cursors.set(m.nodeId, m.seq);
    }
    const parsed = parseJsonBytes(m.data, {});
    const inner = parsed && typeof parsed === 'object' ? (parsed as { data?: unknown }).data : undefined;
    const data = inner && typeof inner === 'object' && !Array.isArray(inner) ? inner : parsed;
    emit({
      kind: 'nodeNotify',
      notify: {
        fleetId: fleetOf(m.nodeId),
        nodeId: m.nodeId,
        payload: { kind: m.kind, sessionId: m.sessionId, projectId: m.projectId, ts: isoTime(m.ts), data },
      },
    });
  }

  async function resync(): Promise<void> {
    if (closed) return;
    let next: RealtimeCredentialAnswer;
    try {
      next = await getRealtimeCredential(baseUrl, token, client);
    } catch (e) {
      warn('拉取网关凭据失败: ' + errText(e));
      return;
    }
    if (closed) return;
    const credential = next?.credential ?? null;
    const nextScope = credential && Array.isArray(credential.scope) ? credential.scope.map(String) : [];
    const scopeChanged = !credential || nextScope.join(',') !== scope.join(',');
    answer = next;
    scope = nextScope;
    fleets = Array.isArray(next?.fleets) ? next.fleets : [];
    tellState();

    if (refreshTimer) clearTimeout(refreshTimer);
    refreshTimer = null;
    if (credential && Number.isFinite(credential.expires)) {
      const wait = Math.max(CREDENTIAL_REFRESH_MIN_MS, credential.expires - Date.now() - CREDENTIAL_REFRESH_LEAD_MS);
      refreshTimer = setTimeout(() => void resync(), Math.min(wait, MAX_TIMER_MS));
    }
    if (!credential) {
      dropSocket();
      return;
    }
    if (scopeChanged || !socket) {
      refused = false;
      dropSocket();
      cancelReconnect();
      connectSocket();
    }
  }

  return {
    async connect() {
      if (closed) return;
      if (!periodicTimer) periodicTimer = setInterval(() => void resync(), PERIODIC_REFRESH_MS);
      await resync();
      if (closed) return;
      feed.open();
      connectSocket();
    },
    close() {
      closed = true;
      stopPing();
      if (refreshTimer) clearTimeout(refreshTimer);
      if (periodicTimer) clearInterval(periodicTimer);
      cancelReconnect();
      refreshTimer = periodicTimer = null;
      feed.close();
      dropSocket();
      answer = null;
      scope = [];
      fleets = [];
      connected = false;
      tellState();
    },
    resync,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    onState(listener) {
      stateListeners.add(listener);
      try {
        listener({ connected, fleets });
      } catch {
        /* as in tellState */
      }
      return () => stateListeners.delete(listener);
    },
    get connected() {
      return connected;
    },
    get fleets() {
      return fleets;
    },
  };
}
