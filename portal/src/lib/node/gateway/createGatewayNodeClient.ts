import { FrameType, type Frame } from '../../gateway/frame';
import { decodeEvent, decodeNotify, decodeTerminal, type TerminalMessage } from '../../gateway/messages';
import { defaultSocketFactory } from '../../gateway/socket';
import { utf8Decode, utf8Encode } from '../../gateway/utf8';
import type { NodeClient, NodeClientOptions, NodeNotification, SessionEvent, StreamEventsOptions, TerminalRecord, Unsubscribe } from '../types';
import { GatewayConnection, type LostReason } from './connection';
import { gatewayFileLink, type PeerFileContext } from './fileLink';
import { backfillEvents, concerns, eventsOfFrame, notificationOfFrame, terminalRecordOfFrame } from './inbound';
import { commandOperations, EVENTS_COMMAND_MS } from './operations';
import { CodedError } from '../../codedError';
import { SIGNAL_CHANNEL, TerminalTraffic } from './terminalTraffic';

// The node client over the Hub's gateway: one WebSocket per client, opened on first need, carrying
// commands, the node's chat events, notifications and terminal traffic.

export const BACKFILL_BUFFER_LIMIT = 2_000;

export interface GatewayDiagnostics {
  ready: boolean;
  closed: boolean;
  lastFrameAt: number;
  clockOffsetMs: number;
  eventSubs: number;
  notifySubs: number;
  pending: number;
  pendingTerminal: number;
}

export interface GatewayNodeClient extends NodeClient {
  /** Closes the client for good: commands in flight fail, nothing reconnects. */
  dispose(): void;
  __diagnostics(): GatewayDiagnostics;
}

/** `onClosed` hears why: "closed" (connection lost), "auth" (credential refused), nothing (replaced). */
type ClosedHandler = (reason?: LostReason) => void;

interface EventSubscriber {
  projectId: string;
  sessionId: string;
  onEvent: (event: SessionEvent) => void;
  onClosed?: ClosedHandler;
  onBackfillError?: (error: unknown) => void;
  onActivity?: () => void;
  pending: SessionEvent[];
  backlogDone: boolean;
  detail: boolean;
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

// A subscriber's fault must not stop the frame loop that feeds every other subscriber.
function safely(what: string, call: () => void): void {
  try {
    call();
  } catch (err) {
    console.error('[gateway] ' + what + ' failed:', err);
  }
}

export function createGatewayNodeClient(options: NodeClientOptions): GatewayNodeClient {
  const creds = options.gateway;
  if (!creds) throw new CodedError('gateway_no_credentials', 'gateway 节点缺少终端凭据');
  if (typeof creds.auth !== 'string' || creds.auth === '') throw new CodedError('gateway_no_credentials', 'gateway 节点缺少已签名令牌（auth）');
  if (!Array.isArray(creds.scope) || creds.scope.length === 0) throw new CodedError('gateway_no_credentials', 'gateway 凭据缺少授权范围（scope）');
  const descriptor = options.descriptor;
  const nodeId = creds.nodeId || descriptor.id;

  const eventSubs = new Set<EventSubscriber>();
  const notifySubs = new Set<(n: NodeNotification) => void>();
  const terminalListeners = new Set<(r: TerminalRecord) => void>();
  const signalHandlers = new Map<string, (kind: string, data: unknown) => void>();
  const inUse = () => eventSubs.size > 0 || notifySubs.size > 0 || terminalListeners.size > 0;

  const connection: GatewayConnection = new GatewayConnection(
    { url: creds.url, auth: creds.auth, nodeId, socketFactory: creds.socketFactory ?? defaultSocketFactory },
    {
      activity: () => {
        for (const s of [...eventSubs]) if (s.onActivity) safely('onActivity', s.onActivity);
      },
      frame: onFrame,
      ready: () => {
        terminals.flush();
        // Events from here on wait until the subscriber has caught up again (it re-subscribes on onClosed).
        for (const s of eventSubs) s.backlogDone = false;
      },
      lost: (reason) => {
        for (const s of [...eventSubs]) safely('onClosed', () => s.onClosed?.(reason));
      },
      socketGone: (closedByClient) => (closedByClient ? terminals.reset() : terminals.clearQueue()),
      inUse,
    },
  );

  const terminals = new TerminalTraffic({
    nodeId,
    isDisposed: () => connection.disposed,
    isReady: () => connection.ready && connection.hasSocket,
    connect: () => connection.connect(),
    send: (payload) => connection.send(FrameType.TERMINAL, payload),
  });

  function onFrame(frame: Frame): void {
    switch (frame.type) {
      case FrameType.EVENT:
        return deliverEvents(decodeEvent(frame.payload));
      case FrameType.NOTIFY: {
        const n = notificationOfFrame(decodeNotify(frame.payload));
        for (const h of [...notifySubs]) safely('onNotify', () => h(n));
        return;
      }
      case FrameType.TERMINAL: {
        let m: TerminalMessage;
        try {
          m = decodeTerminal(frame.payload);
        } catch {
          return; // one bad terminal frame costs only itself
        }
        return m.channel === SIGNAL_CHANNEL ? deliverSignal(m) : deliverTerminal(m);
      }
    }
  }

  function deliverEvents(m: ReturnType<typeof decodeEvent>): void {
    for (const routed of eventsOfFrame(m)) {
      for (const s of [...eventSubs]) {
        if (!concerns(s.projectId, s.sessionId, routed)) continue;
        if (s.backlogDone) safely('onEvent', () => s.onEvent(routed.event));
        else {
          s.pending.push(routed.event);
          if (s.pending.length > BACKFILL_BUFFER_LIMIT) s.pending.shift();
        }
      }
    }
  }

  function deliverSignal(m: TerminalMessage): void {
    const handler = signalHandlers.get(m.session);
    if (!handler) return;
    let data: unknown;
    try {
      data = JSON.parse(utf8Decode(m.data));
    } catch {
      data = undefined;
    }
    try {
      handler(m.kind, data);
    } catch {
      /* a signalling handler's fault is its own */
    }
  }

  function deliverTerminal(m: TerminalMessage): void {
    const record = terminalRecordOfFrame(m);
    if (!record) return;
    for (const l of [...terminalListeners]) {
      try {
        l(record);
      } catch {
        /* one terminal view's fault must not starve the others */
      }
    }
  }

  function endBacklog(s: EventSubscriber): void {
    s.backlogDone = true;
    const buffered = s.pending.sort((a, b) => a.seq - b.seq);
    s.pending = [];
    for (const e of buffered) safely('onEvent', () => s.onEvent(e));
  }

  async function backfill(s: EventSubscriber, since: number): Promise<void> {
    let answer: unknown;
    try {
      answer = await connection.command('get_events', {
        projectId: s.projectId,
        sessionId: s.sessionId,
        payload: s.detail ? { since } : { since, detail: false },
        timeoutMs: EVENTS_COMMAND_MS,
      });
    } catch (err) {
      if (!eventSubs.has(s)) return;
      console.warn('[gateway] 会话历史回填失败: ' + errText(err));
      endBacklog(s);
      safely('onBackfillError', () => s.onBackfillError?.(err));
      return;
    }
    if (!eventSubs.has(s)) return;
    for (const e of backfillEvents(answer)) safely('onEvent', () => s.onEvent(e));
    endBacklog(s);
  }

  function removeSubscriber(remove: () => void): Unsubscribe {
    let done = false;
    return () => {
      if (done) return;
      done = true;
      remove();
      if (!inUse()) connection.startIdleTimer();
    };
  }

  function streamEvents(
    projectId: string,
    sessionId: string,
    onEvent: (event: SessionEvent) => void,
    onClosed?: () => void,
    opts: StreamEventsOptions = {},
  ): Unsubscribe {
    if (opts.force === true) connection.clearRefused();
    if (connection.hasSocket && (opts.force === true || connection.isStale())) {
      const earlier = [...eventSubs];
      connection.close();
      for (const s of earlier) safely('onClosed', () => s.onClosed?.());
    }
    const sub: EventSubscriber = {
      projectId,
      sessionId,
      onEvent,
      onClosed: onClosed as ClosedHandler | undefined,
      onBackfillError: opts.onBackfillError,
      onActivity: opts.onActivity,
      pending: [],
      backlogDone: false,
      detail: opts.detail !== false,
    };
    eventSubs.add(sub);
    connection.cancelIdleTimer();
    connection.setWantDetail([...eventSubs].some((s) => s.detail));
    connection.connect();
    void backfill(sub, opts.since ?? 0);
    return removeSubscriber(() => eventSubs.delete(sub));
  }

  function listen<T>(set: Set<T>, handler: T): Unsubscribe {
    set.add(handler);
    connection.cancelIdleTimer();
    connection.connect();
    return removeSubscriber(() => set.delete(handler));
  }

  const peerContext = (httpBase: string): PeerFileContext => ({
    nodeId: descriptor.id,
    httpBase,
    sendSignal: (session, kind, data) =>
      terminals.send({ terminalId: '', kind, data: utf8Encode(JSON.stringify(data ?? {})), channel: SIGNAL_CHANNEL, session }),
    onSignal: (session, handler) => {
      signalHandlers.set(session, handler);
      return () => {
        if (signalHandlers.get(session) === handler) signalHandlers.delete(session);
      };
    },
  });

  const notSent = (what: string) => new CodedError('terminal_not_sent', '终端' + what + '未发送：网关连接不可用');

  const client: GatewayNodeClient = {
    descriptor,
    ...commandOperations(
      (type, spec) => connection.command(type, spec),
      (terminalId) => terminals.forget(terminalId),
    ),

    fileStreamUrl: (projectId, path, opts) =>
      gatewayFileLink(
        {
          url: creds.url,
          ticket: (p, payload) => connection.command('file_ticket', { projectId: p, payload }),
          peer: peerContext,
        },
        projectId,
        path,
        opts,
      ),

    writeTerminal: async (_projectId, terminalId, data) => {
      if (!terminals.input(terminalId, data)) throw notSent('输入');
    },
    resizeTerminal: async (_projectId, terminalId, cols, rows) => {
      if (!terminals.resize(terminalId, cols, rows)) throw notSent('尺寸');
    },
    streamTerminals: (_projectId, onOutput) => listen(terminalListeners, onOutput),
    streamEvents,
    subscribeNotify: (onNotify) => listen(notifySubs, onNotify),

    dispose: () => connection.dispose(),
    __diagnostics: () => ({
      ready: connection.ready,
      closed: connection.disposed,
      lastFrameAt: connection.lastFrameAt,
      clockOffsetMs: connection.clockOffsetMs,
      eventSubs: eventSubs.size,
      notifySubs: notifySubs.size,
      pending: connection.pendingCommands,
      pendingTerminal: terminals.queued,
    }),
  };
  return client;
}
