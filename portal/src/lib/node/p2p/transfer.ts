// One peer-to-peer download: an offer (carrying the file ticket, so the node knows which file the session
// is for) and ICE candidates go to the node over the gateway's signalling; its answer opens a data channel
// "file" on which the page reads the file 1 MiB at a time, each read waiting for its reply. Every problem
// ends in null, and the caller uses the gateway link: a transfer that ends short of the announced size is
// a failure too, never a truncated file.

export const P2P_READ_BYTES = 1_048_576;
export const P2P_READ_REPLY_MS = 30_000;
export const P2P_ICE_TIMEOUT_MS = 2_500;

export type SignalHandler = (kind: string, data: unknown) => void;

export interface TransferOptions {
  ticket: string;
  size: number;
  mime: string;
  iceServers: string[];
  /** Queues one signalling message for the node. */
  send(kind: string, data: unknown): void;
  /** Registers the session's signalling handler; the answer removes it. */
  subscribe(handler: SignalHandler): () => void;
  signal?: AbortSignal;
  onProgress?(done: number, size: number): void;
  iceTimeoutMs?: number;
  /** Builds the peer connection (the browser's by default). */
  createPeer?(config: RTCConfiguration): RTCPeerConnection;
}

/** An end the routine expects (time-outs, refusals, a short file): no stack, a reason for the log. */
class Ended extends Error {
  constructor(
    message: string,
    readonly refusal = false,
    readonly warn = false,
  ) {
    super(message);
  }
}

function within<T>(ms: number, what: string, ...racers: Array<Promise<T>>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Ended(what)), ms);
  });
  return Promise.race([...racers, timeout]).finally(() => clearTimeout(timer));
}

function mark(name: string, sessionId: string, bytes: number): void {
  try {
    globalThis.performance?.mark?.(name, { detail: { sessionId, bytes } });
  } catch {
    /* a timeline that takes no marks loses nothing */
  }
}

export async function transferFile(sessionId: string, options: TransferOptions): Promise<Blob | null> {
  const T = options.iceTimeoutMs ?? P2P_ICE_TIMEOUT_MS;
  const create = options.createPeer ?? ((config: RTCConfiguration) => new RTCPeerConnection(config));
  let pc: RTCPeerConnection | null = null;
  let channel: RTCDataChannel | null = null;
  let unsubscribe: (() => void) | null = null;
  let capTimer: ReturnType<typeof setTimeout> | undefined;
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    clearTimeout(capTimer);
    unsubscribe?.();
    try {
      channel?.close();
    } catch {
      /* already closed */
    }
    try {
      pc?.close();
    } catch {
      /* already closed */
    }
  };

  // Ends the session at any point: a refusal or end from the node, or the caller's abort.
  let stop!: (err: Error) => void;
  const stopped = new Promise<never>((_, reject) => (stop = reject));
  stopped.catch(() => {});
  const onAbort = () => stop(new Ended('aborted'));
  if (options.signal?.aborted) return null;
  options.signal?.addEventListener('abort', onAbort, { once: true });

  // The answer and opening phases together never take longer than this.
  const cap = new Promise<never>((_, reject) => {
    capTimer = setTimeout(() => reject(new Ended('overall time limit')), Math.max(4 * T, 120_000));
  });
  cap.catch(() => {});

  try {
    pc = create({ iceServers: options.iceServers.length > 0 ? [{ urls: options.iceServers }] : [] });
    channel = pc.createDataChannel('file', { ordered: true });
    channel.binaryType = 'arraybuffer';

    let remoteApplied = false;
    let gotAnswer!: (answer: { sdp: string; type: 'answer' }) => void;
    const answered = new Promise<{ sdp: string; type: 'answer' }>((resolve) => (gotAnswer = resolve));
    const peer = pc;
    unsubscribe = options.subscribe((kind, raw) => {
      const data = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
      if (kind === 'p2p_sdp' && typeof data.sdp === 'string') {
        if ((data.type ?? 'answer') === 'answer') gotAnswer({ sdp: data.sdp, type: 'answer' });
      } else if (kind === 'p2p_ice' && typeof data.candidate === 'string') {
        // Candidates before the answer has been applied have nothing to attach to.
        if (remoteApplied) peer.addIceCandidate({ candidate: data.candidate, sdpMid: '0', sdpMLineIndex: 0 }).catch(() => {});
      } else if (kind === 'p2p_error') {
        stop(new Ended(typeof data.message === 'string' && data.message !== '' ? data.message : '节点拒绝 P2P', true));
      } else if (kind === 'p2p_bye') {
        stop(new Ended('P2P 会话已结束', true));
      }
    });
    pc.onicecandidate = (e) => {
      const candidate = e.candidate?.candidate;
      if (candidate) options.send('p2p_ice', { candidate, sdpMid: '0', sdpMLineIndex: 0 });
    };

    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    options.send('p2p_sdp', { sdp: offer.sdp ?? pc.localDescription?.sdp ?? '', type: 'offer', ticket: options.ticket });

    const answer = await within(2 * T, 'no answer', answered, stopped, cap);
    await pc.setRemoteDescription(answer);
    remoteApplied = true;

    const ch = channel;
    const opened = new Promise<void>((resolve, reject) => {
      if (ch.readyState === 'open') return resolve();
      ch.onopen = () => resolve();
      peer.onconnectionstatechange = () => {
        if (peer.connectionState === 'failed' || peer.connectionState === 'closed') reject(new Ended('connection ' + peer.connectionState));
      };
    });
    await within(T, 'channel not open', opened, stopped, cap);
    clearTimeout(capTimer);
    // Where a transfer's time goes (the connection, then the reads), for the page's performance timeline.
    mark('vy-p2p-open', sessionId, 0);

    // Replies, one per request; a closed channel ends the wait.
    const replies: Array<string | ArrayBuffer> = [];
    let waiter: { resolve: (r: string | ArrayBuffer) => void; reject: (e: Error) => void } | null = null;
    ch.onmessage = (e: MessageEvent) => {
      const data = typeof e.data === 'string' ? e.data : (e.data as ArrayBuffer);
      if (waiter) {
        const w = waiter;
        waiter = null;
        w.resolve(data);
      } else replies.push(data);
    };
    ch.onclose = () => waiter?.reject(new Ended('channel closed'));
    const nextReply = () =>
      replies.length > 0
        ? Promise.resolve(replies.shift()!)
        : ch.readyState !== 'open'
          ? Promise.reject(new Ended('channel closed'))
          : new Promise<string | ArrayBuffer>((resolve, reject) => (waiter = { resolve, reject }));

    // Each chunk becomes its own small Blob while the next read is on its way, and the file is a Blob of
    // those: the copy into the browser's blob store overlaps the wait for the node instead of coming as one
    // copy of the whole file at the end, and no chunk stays held twice.
    const parts: Blob[] = [];
    let unstored: ArrayBuffer | null = null;
    const store = () => {
      if (unstored) parts.push(new Blob([unstored]));
      unstored = null;
    };
    let received = 0;
    while (received < options.size) {
      if (options.signal?.aborted) throw new Ended('aborted');
      ch.send(JSON.stringify({ t: 'read', off: received, len: P2P_READ_BYTES }));
      store();
      const reply = await within(P2P_READ_REPLY_MS, 'no reply to a read', nextReply(), stopped);
      if (typeof reply === 'string') {
        if (reply.includes('eof')) break;
        throw new Ended('unexpected reply: ' + reply.slice(0, 80), false, true);
      }
      if (reply.byteLength === 0) break;
      unstored = reply;
      received += reply.byteLength;
      options.onProgress?.(received, options.size);
    }
    // Only the whole announced file counts; a shorter or longer one is left to the gateway link.
    if (received !== options.size) throw new Ended(`传输不完整（${received} / ${options.size} 字节）`, false, true);
    try {
      ch.send(JSON.stringify({ t: 'bye' }));
    } catch {
      /* the node ends the session by itself */
    }
    close();
    mark('vy-p2p-end', sessionId, received);
    store();
    return new Blob(parts, { type: options.mime || 'application/octet-stream' });
  } catch (err) {
    if (err instanceof Ended && err.refusal) console.warn('[p2p] 节点拒绝：' + err.message);
    else if (!(err instanceof Ended) || err.warn) {
      console.warn('[p2p] 会话 ' + sessionId + ' 失败（回退网关）：' + (err instanceof Error ? err.message : String(err)));
    }
    return null;
  } finally {
    options.signal?.removeEventListener('abort', onAbort);
    close();
  }
}
