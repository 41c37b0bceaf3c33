import { decodeFrame, encodeFrame, type Frame, FrameType } from '../../gateway/frame';
import type { SocketAdapter, SocketCloseInfo } from '../../gateway/socket';
import { utf8Encode } from '../../gateway/utf8';
import { WireReader, WireType, WireWriter } from '../../gateway/wire';

// Test doubles for the realtime channel: sockets that record what the client sends and let a test play
// the gateway, and the gateway's payloads built field by field.

export class FakeSocket implements SocketAdapter {
  sent: Frame[] = [];
  closed = false;
  private handlers = { open: [] as Array<() => void>, message: [] as Array<(b: Uint8Array) => void>, close: [] as Array<(i: SocketCloseInfo) => void>, error: [] as Array<(e: unknown) => void> };
  constructor(readonly url: string) {}

  send(bytes: Uint8Array) {
    this.sent.push(decodeFrame(bytes.slice()));
  }
  close() {
    this.closed = true;
  }
  onOpen(h: () => void) {
    this.handlers.open.push(h);
  }
  onMessage(h: (b: Uint8Array) => void) {
    this.handlers.message.push(h);
  }
  onClose(h: (i: SocketCloseInfo) => void) {
    this.handlers.close.push(h);
  }
  onError(h: (e: unknown) => void) {
    this.handlers.error.push(h);
  }

  open() {
    this.handlers.open.forEach((h) => h());
  }
  deliver(type: number, payload: Uint8Array = new Uint8Array(0)) {
    this.deliverRaw(encodeFrame({ type, seq: 0, payload }));
  }
  deliverRaw(bytes: Uint8Array) {
    this.handlers.message.forEach((h) => h(bytes));
  }
  serverClose(code = 1006) {
    this.handlers.close.forEach((h) => h({ code, reason: '' }));
  }
  /** What the client sent, as [type name, detail] pairs that read well in assertions. */
  summary(): Array<[string, unknown]> {
    return this.sent.map((f) => [typeName(f.type), describePayload(f)]);
  }
}

export function fakeSocketFactory() {
  const sockets: FakeSocket[] = [];
  const factory = (url: string) => {
    const s = new FakeSocket(url);
    sockets.push(s);
    return s;
  };
  return { factory, sockets, last: () => sockets[sockets.length - 1] };
}

const typeName = (t: number) => Object.entries(FrameType).find(([, v]) => v === t)?.[0] ?? String(t);

function readAll(payload: Uint8Array): Array<[number, number | string]> {
  const r = new WireReader(payload);
  const out: Array<[number, number | string]> = [];
  while (!r.eof) {
    const { field, wireType } = r.tag();
    out.push([field, wireType === WireType.LEN ? r.string() : r.u64()]);
  }
  return out;
}

function describePayload(f: Frame): unknown {
  if (f.type === FrameType.SUBSCRIBE) return readAll(f.payload).filter(([n]) => n === 1).map(([, v]) => v);
  if (f.type === FrameType.RESUME) {
    const fields = readAll(f.payload);
    return { since: fields.find(([n]) => n === 1)?.[1] ?? 0, nodes: fields.filter(([n]) => n === 2).map(([, v]) => v) };
  }
  if (f.type === FrameType.AUTH) return new TextDecoder().decode(f.payload);
  return f.payload.length;
}

export const authOk = (ok: boolean, error = '', serverTs = 0) =>
  new WireWriter().boolField(1, ok).stringField(2, error).uint64Field(3, serverTs).finish();

export function nodeState(nodeId: string, online: boolean, detail?: unknown): Uint8Array {
  const w = new WireWriter().stringField(1, nodeId).boolField(2, online);
  if (detail !== undefined) w.bytesField(7, utf8Encode(JSON.stringify(detail)));
  return w.uint64Field(9, 1).finish();
}

export function snapshot(seq: number, nodes: Uint8Array[]): Uint8Array {
  const w = new WireWriter();
  for (const n of nodes) w.bytesField(1, n);
  return w.uint64Field(2, seq).finish();
}

export function notify(n: { seq: number; ts: number; kind: string; nodeId?: string; projectId?: string; sessionId?: string; data?: unknown }) {
  return new WireWriter()
    .uint64Field(1, n.seq)
    .uint64Field(2, n.ts)
    .stringField(3, n.kind)
    .stringField(4, n.projectId ?? '')
    .stringField(5, n.sessionId ?? '')
    .bytesField(6, n.data === undefined ? new Uint8Array(0) : utf8Encode(JSON.stringify(n.data)))
    .stringField(7, n.nodeId ?? '')
    .finish();
}

// --- a scripted Hub over fetch ------------------------------------------------------------------------

export interface FakeHub {
  credentialCalls: number;
  streamCalls: number;
  listCalls: number;
  /** Answer of the next credential fetches. */
  credential: () => unknown;
  /** Items for GET /api/hub/notifications. */
  notifications: unknown[];
  /** How the next stream opens: 'fail' ends it at once; 'open' keeps it open until `endStream`. */
  streamMode: 'fail' | 'open';
  pushToStream(n: unknown): void;
  endStream(): void;
  restore(): void;
}

export function installFakeHub(credential: () => unknown): FakeHub {
  const original = globalThis.fetch;
  let controller: ReadableStreamDefaultController<Uint8Array> | null = null;
  const hub: FakeHub = {
    credentialCalls: 0,
    streamCalls: 0,
    listCalls: 0,
    credential,
    notifications: [],
    streamMode: 'open',
    pushToStream(n) {
      controller?.enqueue(utf8Encode('data: ' + JSON.stringify(n) + '\n\n'));
    },
    endStream() {
      controller?.close();
      controller = null;
    },
    restore() {
      globalThis.fetch = original;
    },
  };
  const json = (data: unknown) => new Response(JSON.stringify({ data }), { status: 200 });
  globalThis.fetch = (async (input: RequestInfo | URL) => {
    const url = new URL(String(input));
    if (url.pathname === '/api/hub/realtime-credential') {
      hub.credentialCalls++;
      return json(hub.credential());
    }
    if (url.pathname === '/api/hub/notifications/stream') {
      hub.streamCalls++;
      if (hub.streamMode === 'fail') return new Response('{}', { status: 502 });
      const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
      return new Response(body, { status: 200 });
    }
    if (url.pathname === '/api/hub/notifications') {
      hub.listCalls++;
      return json({ items: hub.notifications, unread: 0 });
    }
    return new Response(JSON.stringify({ error: { code: 'not_found', message: url.pathname } }), { status: 404 });
  }) as typeof fetch;
  return hub;
}

export const credentialAnswer = (scope: string[], expires: number, fleets = [{ id: 'f1', nodes: scope }]) => ({
  url: 'ws://gateway.test/gateway',
  credential: { auth: btoa('cred-' + expires), scope, expires },
  fleets,
});
