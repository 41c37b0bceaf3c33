import { decodeBase64 } from '../../gateway/base64';
import { encodeFrame, type Frame, FrameReader, FrameType } from '../../gateway/frame';
import { type AckMessage, decodeAck, decodeAuthOk, decodeSnapshot, encodeCmd, encodeSubscribe, parseJsonBytes } from '../../gateway/messages';
import type { SocketAdapter, SocketCloseInfo, SocketFactory } from '../../gateway/socket';
import { utf8Encode } from '../../gateway/utf8';
import { CodedError } from '../../codedError';
import { commandFailure } from './commandError';

// One node client's connection to the Hub's gateway: the socket and its handshake, readiness, reconnects
// with back-off, keep-alive PINGs, commands and their acknowledgements, and the idle close. What the
// frames carry for subscribers is the hooks' business.

export const DEFAULT_COMMAND_TIMEOUT_MS = 15_000;
export const COMMAND_TIMEOUT_MARGIN_MS = 5_000;
export const READY_WAIT_MS = 10_000;
export const RECONNECT_START_MS = 1_000;
export const RECONNECT_MAX_MS = 15_000;
export const PING_INTERVAL_MS = 15_000;
export const STALE_AFTER_MS = 20_000;
export const IDLE_CLOSE_MS = 5_000;
/** The least time between a refusal of the credential and the next attempt. */
export const REFUSED_RETRY_GAP_MS = 1_000;

export const CLOSED_TEXT = '网关连接已关闭';
export const REFUSED_TEXT = '网关凭据已失效，请重新打开该节点';
export const DISPOSED_TEXT = '客户端已关闭';
export const READY_TIMEOUT_TEXT = '等待网关连接就绪超时';
// The codes the interface words these failures by.
const CODES: Readonly<Record<string, string>> = {
  [CLOSED_TEXT]: 'gateway_closed',
  [REFUSED_TEXT]: 'gateway_refused',
  [DISPOSED_TEXT]: 'client_closed',
  [READY_TIMEOUT_TEXT]: 'gateway_ready_timeout',
};
const failure = (text: string) => new CodedError(CODES[text] ?? 'gateway_closed', text);

export type LostReason = 'closed' | 'auth';

export interface ConnectionHooks {
  /** A complete frame arrived (before it is handled). */
  activity(): void;
  /** EVENT, NOTIFY and TERMINAL frames. */
  frame(frame: Frame): void;
  /** AUTH_OK accepted. */
  ready(): void;
  /** The connection ended without the client asking ("closed"), or the credential was refused ("auth"). */
  lost(reason: LostReason): void;
  /** The socket is gone; `closedByClient` tells the close procedure from a dropped connection. */
  socketGone(closedByClient: boolean): void;
  /** Some subscriber still needs the connection (keeps the idle close away). */
  inUse(): boolean;
}

export interface ConnectionOptions {
  url: string;
  auth: string;
  nodeId: string;
  socketFactory: SocketFactory;
}

export interface CommandSpec {
  projectId?: string;
  sessionId?: string;
  payload?: unknown;
  /** The command's own time-out, sent to the node; the local limit adds a margin. */
  timeoutMs?: number;
}

interface PendingCommand {
  timer: ReturnType<typeof setTimeout>;
  reject(error: Error): void;
  settle(ack: AckMessage): void;
}

interface ReadyWaiter {
  resolve(): void;
  reject(error: Error): void;
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const warn = (message: string) => console.warn('[gateway] ' + message);

export function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2) || '0';
  return out.slice(0, length);
}

function closeText(info: SocketCloseInfo | undefined): string {
  const code = info?.code ?? 0;
  return 'code=' + code + (info?.reason ? ' reason=' + info.reason : '');
}

export class GatewayConnection {
  readonly clientId = 'term-' + randomBase36(6);
  ready = false;
  disposed = false;
  refused = false;
  lastFrameAt = 0;
  clockOffsetMs = 0;
  private wantDetail = true;
  private socket: SocketAdapter | null = null;
  private backoff = RECONNECT_START_MS;
  // When the gateway last refused the credential; 0 once a handshake has been accepted since.
  private refusedAt = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private pingTimer: ReturnType<typeof setInterval> | null = null;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly pending = new Map<string, PendingCommand>();
  private readonly waiters = new Set<ReadyWaiter>();

  constructor(
    private readonly options: ConnectionOptions,
    private readonly hooks: ConnectionHooks,
  ) {}

  get hasSocket(): boolean {
    return this.socket !== null;
  }

  get pendingCommands(): number {
    return this.pending.size;
  }

  /** Ready, yet silent for longer than a live gateway ever is. */
  isStale(now = Date.now()): boolean {
    return this.ready && now - this.lastFrameAt > STALE_AFTER_MS;
  }

  clearRefused(): void {
    this.refused = false;
  }

  /** Changes the detail flag of the node subscription, re-subscribing on a ready connection. */
  setWantDetail(want: boolean): void {
    if (want === this.wantDetail) return;
    this.wantDetail = want;
    if (this.ready) this.sendSubscribe();
  }

  connect(): void {
    if (this.disposed || this.refused || this.socket) return;
    // After a refusal only a forced subscription gets here (it clears the mark): the user asked to try
    // again, so the attempt goes at once, however often the credential was refused before; a wait that
    // grew with the refusals would outlast the 10 s a caller waits for readiness. Only an attempt within a
    // second of the refusal waits out that second, so a page that forces on every refusal still asks the
    // gateway at most once a second instead of looping.
    const wait = this.refusedAt > 0 ? this.refusedAt + REFUSED_RETRY_GAP_MS - Date.now() : 0;
    if (wait > 0) this.scheduleOpen(wait);
    else this.open();
  }

  /** Sends one frame on the current socket; throws when there is none or the send fails. */
  send(type: number, payload: Uint8Array = new Uint8Array(0)): void {
    if (!this.socket) throw failure(CLOSED_TEXT);
    this.socket.send(encodeFrame({ type, seq: 0, payload }));
  }

  waitReady(timeoutMs = READY_WAIT_MS): Promise<void> {
    if (this.ready) return Promise.resolve();
    if (this.refused) return Promise.reject(failure(REFUSED_TEXT));
    if (this.disposed) return Promise.reject(failure(CLOSED_TEXT));
    return new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters.delete(waiter);
        reject(failure(READY_TIMEOUT_TEXT));
      }, timeoutMs);
      const waiter: ReadyWaiter = {
        resolve: () => {
          clearTimeout(timer);
          resolve();
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      };
      this.waiters.add(waiter);
      this.connect();
    });
  }

  async command<T = any>(type: string, spec: CommandSpec = {}): Promise<T> {
    await this.waitReady();
    const reqId = this.newRequestId();
    const own = spec.timeoutMs;
    const payload = encodeCmd({
      t: Math.max(0, Math.round(Date.now() + this.clockOffsetMs)),
      nonce: reqId,
      reqId,
      type,
      clientId: this.clientId,
      nodeId: this.options.nodeId,
      projectId: spec.projectId,
      sessionId: spec.sessionId,
      payload: utf8Encode(JSON.stringify(spec.payload ?? {})),
      timeoutMs: own,
    });
    const limit = own !== undefined && own > 0 ? own + COMMAND_TIMEOUT_MARGIN_MS : DEFAULT_COMMAND_TIMEOUT_MS;
    return new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(reqId);
        reject(new CodedError('command_timeout', '指令超时（' + type + '，' + limit + 'ms）', { command: type, ms: limit }));
      }, limit);
      this.pending.set(reqId, {
        timer,
        reject,
        settle: (ack) => {
          if (!ack.ok) reject(commandFailure(type, ack.error));
          else resolve((ack.data.length === 0 ? undefined : parseJsonBytes(ack.data, {})) as T);
        },
      });
      try {
        this.send(FrameType.CMD, payload);
      } catch (e) {
        clearTimeout(timer);
        this.pending.delete(reqId);
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    });
  }

  private newRequestId(): string {
    for (let i = 0; i < 8; i++) {
      const id = 'req-' + randomBase36(8);
      if (!this.pending.has(id)) return id;
    }
    // Only a broken random source gets here; a counter still keeps the ids apart.
    let n = this.pending.size;
    while (this.pending.has('req-' + n.toString(36))) n++;
    return 'req-' + n.toString(36);
  }

  startIdleTimer(): void {
    this.cancelIdleTimer();
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.hooks.inUse()) return;
      // A command still on its way would be failed by the close although the node may carry it out.
      if (this.pending.size > 0 || this.waiters.size > 0) return this.startIdleTimer();
      this.close();
    }, IDLE_CLOSE_MS);
  }

  cancelIdleTimer(): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
  }

  /** The close procedure: ends the connection on the client's behalf; the next need connects anew. */
  close(): void {
    this.stopPing();
    this.cancelIdleTimer();
    // Nobody waits for a reconnect any more: the next command or subscription connects by itself.
    this.cancelReconnect();
    const s = this.socket;
    this.socket = null;
    this.ready = false;
    this.hooks.socketGone(true);
    this.failPending(failure(CLOSED_TEXT));
    for (const w of [...this.waiters]) w.reject(failure(CLOSED_TEXT));
    this.waiters.clear();
    try {
      s?.close();
    } catch {
      /* already gone */
    }
  }

  dispose(): void {
    this.disposed = true;
    this.cancelReconnect();
    this.failPending(failure(DISPOSED_TEXT));
    this.close();
  }

  private open(): void {
    if (this.disposed || this.refused || this.socket) return;
    let s: SocketAdapter;
    try {
      s = this.options.socketFactory(this.options.url);
    } catch (e) {
      warn('建立连接失败: ' + errText(e));
      this.scheduleReconnect();
      return;
    }
    this.socket = s;
    const reader = new FrameReader();
    s.onOpen(() => {
      if (s !== this.socket) return;
      try {
        s.send(encodeFrame({ type: FrameType.AUTH, seq: 0, payload: decodeBase64(this.options.auth) }));
      } catch (e) {
        warn('建立连接失败: ' + errText(e));
        try {
          s.close();
        } catch {
          /* the close event (or its absence) is handled like any other */
        }
      }
    });
    s.onMessage((bytes) => {
      if (s !== this.socket) return;
      this.lastFrameAt = Date.now();
      try {
        reader.push(bytes);
        for (let frame = reader.nextFrame(); frame; frame = reader.nextFrame()) {
          this.hooks.activity();
          this.handle(frame);
        }
      } catch (e) {
        warn('收到无法解码的帧: ' + errText(e));
        reader.reset();
      }
    });
    s.onError((e) => {
      if (s === this.socket) warn('连接错误: ' + errText(e));
    });
    s.onClose((info) => {
      if (s === this.socket) this.dropped(info);
    });
  }

  private handle(frame: Frame): void {
    switch (frame.type) {
      case FrameType.AUTH_OK: {
        const m = decodeAuthOk(frame.payload);
        return m.ok ? this.accepted(m.serverTs) : this.refusedNow();
      }
      case FrameType.ACK: {
        const ack = decodeAck(frame.payload);
        const entry = this.pending.get(ack.reqId);
        if (!entry) return;
        clearTimeout(entry.timer);
        this.pending.delete(ack.reqId);
        return entry.settle(ack);
      }
      case FrameType.SNAPSHOT:
        // Nothing in it serves a node client, but a malformed one still counts as undecodable.
        decodeSnapshot(frame.payload);
        return;
      case FrameType.EVENT:
      case FrameType.NOTIFY:
      case FrameType.TERMINAL:
        return this.hooks.frame(frame);
      default:
        return; // PONG, STATUS and the rest carry nothing for a node client
    }
  }

  private accepted(serverTs: number): void {
    if (Number.isFinite(serverTs) && serverTs > 0) this.clockOffsetMs = serverTs - Date.now();
    this.ready = true;
    this.refused = false;
    this.refusedAt = 0;
    this.backoff = RECONNECT_START_MS;
    this.startPing();
    this.sendSubscribe();
    for (const w of [...this.waiters]) w.resolve();
    this.waiters.clear();
    this.hooks.ready();
  }

  private refusedNow(): void {
    this.refused = true;
    this.refusedAt = Date.now();
    const s = this.socket;
    this.hooks.lost('auth');
    // A subscriber may already have replaced the connection from inside its handler.
    if (s && s === this.socket) {
      try {
        s.close();
      } catch {
        /* already gone */
      }
    }
  }

  private dropped(info: SocketCloseInfo): void {
    this.socket = null;
    const wasReady = this.ready;
    this.ready = false;
    this.stopPing();
    this.hooks.socketGone(false);
    const text = closeText(info);
    this.failPending(new CodedError('gateway_disconnected', '网关连接已断开（' + text + '）', { reason: text }));
    if (this.disposed) return;
    if (wasReady) {
      warn('与网关的连接断开（' + text + '），将重连');
      this.hooks.lost('closed');
    }
    this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    if (this.disposed || this.refused || this.reconnectTimer) return;
    const wait = this.backoff + Math.floor(Math.random() * 250);
    this.backoff = Math.min(this.backoff * 2, RECONNECT_MAX_MS);
    this.scheduleOpen(wait);
  }

  private scheduleOpen(wait: number): void {
    if (this.reconnectTimer) return;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.open();
    }, wait);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private sendSubscribe(): void {
    try {
      this.send(FrameType.SUBSCRIBE, encodeSubscribe([this.options.nodeId], !this.wantDetail));
    } catch {
      /* a failed send shows up as the socket's close */
    }
  }

  private startPing(): void {
    this.stopPing();
    this.pingTimer = setInterval(() => {
      if (!this.ready) return;
      try {
        this.send(FrameType.PING);
      } catch {
        /* as above */
      }
    }, PING_INTERVAL_MS);
  }

  private stopPing(): void {
    if (this.pingTimer) clearInterval(this.pingTimer);
    this.pingTimer = null;
  }

  private failPending(error: Error): void {
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const p of entries) {
      clearTimeout(p.timer);
      p.reject(error);
    }
  }
}
