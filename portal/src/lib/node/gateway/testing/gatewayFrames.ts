import { type Frame, FrameType } from '../../../gateway/frame';
import { utf8Decode, utf8Encode } from '../../../gateway/utf8';
import { WireReader, WireType, WireWriter } from '../../../gateway/wire';
import type { FakeSocket } from '../../../hub/testing/fakeGateway';

// The gateway's side of the node client's frames, written field by field for the tests.

export interface SentCmd {
  t: number;
  nonce: string;
  reqId: string;
  type: string;
  clientId: string;
  nodeId: string;
  projectId: string;
  sessionId: string;
  payload: unknown;
  timeoutMs: number;
}

function fields(payload: Uint8Array): Map<number, Array<number | Uint8Array>> {
  const r = new WireReader(payload);
  const out = new Map<number, Array<number | Uint8Array>>();
  while (!r.eof) {
    const { field, wireType } = r.tag();
    const value = wireType === WireType.LEN ? r.lenPrefixed() : r.u64();
    out.set(field, [...(out.get(field) ?? []), value]);
  }
  return out;
}

const str = (f: Map<number, Array<number | Uint8Array>>, n: number) => {
  const v = f.get(n)?.at(-1);
  return v instanceof Uint8Array ? utf8Decode(v) : '';
};
const num = (f: Map<number, Array<number | Uint8Array>>, n: number) => {
  const v = f.get(n)?.at(-1);
  return typeof v === 'number' ? v : 0;
};

export function readCmd(payload: Uint8Array): SentCmd {
  const f = fields(payload);
  return {
    t: num(f, 1),
    nonce: str(f, 2),
    reqId: str(f, 3),
    type: str(f, 4),
    clientId: str(f, 5),
    nodeId: str(f, 6),
    projectId: str(f, 7),
    sessionId: str(f, 8),
    payload: JSON.parse(str(f, 9)),
    timeoutMs: num(f, 10),
  };
}

export function readTerminal(payload: Uint8Array) {
  const f = fields(payload);
  return { nodeId: str(f, 1), terminalId: str(f, 2), kind: str(f, 3), data: str(f, 4), channel: num(f, 6), session: str(f, 7) };
}

export function readSubscribe(payload: Uint8Array) {
  const f = fields(payload);
  return { nodeIds: (f.get(1) ?? []).map((v) => utf8Decode(v as Uint8Array)), noDetail: num(f, 2) === 1 };
}

export const sentOf = (s: FakeSocket, type: number): Frame[] => s.sent.filter((f) => f.type === type);
export const cmdsOf = (s: FakeSocket): SentCmd[] => sentOf(s, FrameType.CMD).map((f) => readCmd(f.payload));

const json = (v: unknown) => (v === undefined ? new Uint8Array(0) : utf8Encode(typeof v === 'string' ? v : JSON.stringify(v)));

export const ackPayload = (reqId: string, a: { ok?: boolean; error?: string; data?: unknown } = {}) =>
  new WireWriter()
    .stringField(1, reqId)
    .boolField(3, a.ok ?? true)
    .stringField(4, a.error ?? '')
    .bytesField(5, json(a.data))
    .finish();

export const eventPayload = (e: { seq?: number; ts?: number; type?: string; projectId?: string; sessionId?: string; data?: unknown }) =>
  new WireWriter()
    .uint64Field(1, e.seq ?? 0)
    .uint64Field(2, e.ts ?? 0)
    .stringField(3, e.type ?? '')
    .stringField(4, e.projectId ?? '')
    .stringField(5, e.sessionId ?? '')
    .bytesField(6, json(e.data))
    .finish();

export const terminalPayload = (t: { terminalId?: string; kind?: string; data?: Uint8Array; seq?: number; channel?: number; session?: string }) =>
  new WireWriter()
    .stringField(2, t.terminalId ?? '')
    .stringField(3, t.kind ?? '')
    .bytesField(4, t.data ?? new Uint8Array(0))
    .uint64Field(5, t.seq ?? 0)
    .uint64Field(6, t.channel ?? 0)
    .stringField(7, t.session ?? '')
    .finish();
