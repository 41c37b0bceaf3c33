import { encodeTerminal } from '../../gateway/messages';
import { utf8Encode } from '../../gateway/utf8';

// Terminal input, resizes and peer-to-peer signalling on their way to the node. While the connection is
// not ready they wait in a short queue that the handshake flushes; resizes are throttled per terminal.

export const TERMINAL_QUEUE_LIMIT = 32;
export const RESIZE_THROTTLE_MS = 120;
export const TERMINAL_CHANNEL = 0;
export const SIGNAL_CHANNEL = 2;

export interface OutgoingTerminal {
  nodeId: string;
  terminalId: string;
  kind: string;
  data: Uint8Array;
  channel: number;
  session: string;
}

export interface TerminalLink {
  readonly nodeId: string;
  isDisposed(): boolean;
  isReady(): boolean;
  connect(): void;
  /** Sends one TERMINAL payload; throws when it cannot. */
  send(payload: Uint8Array): void;
}

interface SizeState {
  timer: ReturnType<typeof setTimeout> | null;
  cols: number;
  rows: number;
  dirty: boolean;
}

const isResize = (m: OutgoingTerminal) => m.kind === 'resize' && m.channel === TERMINAL_CHANNEL;
const sizeBytes = (s: { cols: number; rows: number }) => utf8Encode(JSON.stringify({ cols: s.cols, rows: s.rows }));

export class TerminalTraffic {
  private queue: OutgoingTerminal[] = [];
  private readonly sizes = new Map<string, SizeState>();

  constructor(private readonly link: TerminalLink) {}

  get queued(): number {
    return this.queue.length;
  }

  /** Sends or queues a message; false means it was not sent and will not be. */
  send(message: Omit<OutgoingTerminal, 'nodeId' | 'channel' | 'session'> & Partial<OutgoingTerminal>): boolean {
    if (this.link.isDisposed()) return false;
    const m: OutgoingTerminal = {
      nodeId: message.nodeId || this.link.nodeId,
      terminalId: message.terminalId,
      kind: message.kind,
      data: message.data,
      channel: message.channel ?? TERMINAL_CHANNEL,
      session: message.session ?? '',
    };
    if (!this.link.isReady()) return this.enqueue(m);
    try {
      this.link.send(encodeTerminal(m));
      return true;
    } catch {
      return false;
    }
  }

  private enqueue(m: OutgoingTerminal): boolean {
    this.link.connect();
    // Only the newest size of a terminal matters, so a resize takes the place of the one queued before.
    if (isResize(m)) this.queue = this.queue.filter((q) => !(isResize(q) && q.terminalId === m.terminalId));
    // A full queue refuses what comes next rather than dropping what came first: dropping the start of
    // typed input would let the node run the tail of a command line the user never typed that way.
    if (this.queue.length >= TERMINAL_QUEUE_LIMIT) return false;
    this.queue.push(m);
    return true;
  }

  input(terminalId: string, text: string): boolean {
    return this.send({ terminalId, kind: 'input', data: utf8Encode(text) });
  }

  /** The first size goes out at once, the latest of a burst once more after the throttle. */
  resize(terminalId: string, cols: number, rows: number): boolean {
    let state = this.sizes.get(terminalId);
    if (!state) {
      state = { timer: null, cols, rows, dirty: false };
      this.sizes.set(terminalId, state);
    }
    state.cols = cols;
    state.rows = rows;
    state.dirty = true;
    if (state.timer) return true;
    const s = state;
    const sent = this.sendSize(terminalId, s);
    s.timer = setTimeout(() => {
      s.timer = null;
      if (s.dirty) this.sendSize(terminalId, s);
    }, RESIZE_THROTTLE_MS);
    return sent;
  }

  private sendSize(terminalId: string, state: SizeState): boolean {
    state.dirty = false;
    return this.send({ terminalId, kind: 'resize', data: sizeBytes(state) });
  }

  /** The terminal is gone: its throttle and size are forgotten. */
  forget(terminalId: string): void {
    const state = this.sizes.get(terminalId);
    if (state?.timer) clearTimeout(state.timer);
    this.sizes.delete(terminalId);
  }

  /** Sends the queue on a fresh connection, each terminal's queued resize carrying its current size. */
  flush(): void {
    const queue = this.queue;
    this.queue = [];
    const lastResize = new Map<string, number>();
    queue.forEach((m, i) => isResize(m) && lastResize.set(m.terminalId, i));
    const out: OutgoingTerminal[] = [];
    queue.forEach((m, i) => {
      if (!isResize(m)) return out.push(m);
      const state = this.sizes.get(m.terminalId);
      if (state && lastResize.get(m.terminalId) === i) out.push({ ...m, data: sizeBytes(state) });
    });
    for (const m of out) {
      try {
        this.link.send(encodeTerminal(m));
      } catch {
        return; // the rest is lost with the connection
      }
    }
    for (const m of out) {
      const state = isResize(m) ? this.sizes.get(m.terminalId) : undefined;
      if (state) state.dirty = false;
    }
  }

  /** The socket went away: queued messages belonged to it. */
  clearQueue(): void {
    this.queue = [];
  }

  /** The client closed the connection: queue, throttles and sizes all go. */
  reset(): void {
    this.queue = [];
    for (const state of this.sizes.values()) if (state.timer) clearTimeout(state.timer);
    this.sizes.clear();
  }
}
