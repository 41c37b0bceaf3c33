import { WireError } from './errors';
import { utf8Decode, utf8Encode } from './utf8';
import { FramePayloadWriter, WireReader, WireType, WireWriter } from './wire';

// The gateway's messages, field by field. Decoders read what they know with the expected wire type and
// skip everything else by its own wire type, so a newer peer may add fields freely.

const EMPTY = new Uint8Array(0);

export interface CmdMessage {
  t: number;
  nonce: string;
  reqId: string;
  type: string;
  clientId: string;
  nodeId: string;
  projectId?: string;
  sessionId?: string;
  /** The arguments as UTF-8 JSON; the clients send "{}" when there are none. */
  payload: Uint8Array;
  timeoutMs?: number;
}

export interface AckMessage {
  reqId: string;
  type: string;
  ok: boolean;
  error: string;
  data: Uint8Array;
}

export interface EventMessage {
  seq: number;
  ts: number;
  type: string;
  projectId: string;
  sessionId: string;
  data: Uint8Array;
  nodeId: string;
}

export interface NotifyMessage {
  seq: number;
  ts: number;
  kind: string;
  projectId: string;
  sessionId: string;
  data: Uint8Array;
  nodeId: string;
}

export interface AuthOkMessage {
  ok: boolean;
  error: string;
  serverTs: number;
  caps: number;
}

export interface TerminalMessage {
  nodeId: string;
  terminalId: string;
  kind: string;
  data: Uint8Array;
  seq: number;
  /** 0 = terminal traffic, 2 = peer-to-peer signalling. */
  channel: number;
  session: string;
}

export interface NodeStateMessage {
  nodeId: string;
  online: boolean;
  lastSeen: number;
  platform: string;
  version: string;
  ip: string;
  /** UTF-8 JSON of the node's information. */
  detail: Uint8Array;
}

export interface SnapshotMessage {
  nodes: NodeStateMessage[];
  seq: number;
}

const NODE_STATE_KIND = 1;

// Decoders switch on the tag read as one number, field × 8 + wire type: a known field arriving with another
// wire type matches no case and is skipped by its own wire type, like any unknown field.
const V = WireType.VARINT;
const L = WireType.LEN;

export function encodeCmd(cmd: CmdMessage): Uint8Array {
  const w = new FramePayloadWriter();
  w.uint64Field(1, cmd.t)
    .stringField(2, cmd.nonce)
    .stringField(3, cmd.reqId)
    .stringField(4, cmd.type)
    .stringField(5, cmd.clientId)
    .stringField(6, cmd.nodeId)
    .stringField(7, cmd.projectId ?? '')
    .stringField(8, cmd.sessionId ?? '')
    .bytesField(9, cmd.payload)
    .uint64Field(10, cmd.timeoutMs ?? 0);
  return w.finish();
}

export function decodeAck(payload: Uint8Array): AckMessage {
  const m: AckMessage = { reqId: '', type: '', ok: false, error: '', data: EMPTY };
  const r = new WireReader(payload);
  while (!r.eof) {
    const key = r.key();
    switch (key) {
      case 1 * 8 + L:
        m.reqId = r.string();
        break;
      case 2 * 8 + L:
        m.type = r.string();
        break;
      case 3 * 8 + V:
        m.ok = r.bool();
        break;
      case 4 * 8 + L:
        m.error = r.string();
        break;
      case 5 * 8 + L:
        m.data = r.lenPrefixed();
        break;
      default:
        r.skip(key % 8);
    }
  }
  return m;
}

/** EVENT and NOTIFY share one layout; only the name of field 3 differs. */
function decodeRecord(payload: Uint8Array): EventMessage {
  const m: EventMessage = { seq: 0, ts: 0, type: '', projectId: '', sessionId: '', data: EMPTY, nodeId: '' };
  const r = new WireReader(payload);
  while (!r.eof) {
    const key = r.key();
    switch (key) {
      case 1 * 8 + V:
        m.seq = r.u64();
        break;
      case 2 * 8 + V:
        m.ts = r.u64();
        break;
      case 3 * 8 + L:
        m.type = r.string();
        break;
      case 4 * 8 + L:
        m.projectId = r.string();
        break;
      case 5 * 8 + L:
        m.sessionId = r.string();
        break;
      case 6 * 8 + L:
        m.data = r.lenPrefixed();
        break;
      case 7 * 8 + L:
        m.nodeId = r.string();
        break;
      default:
        r.skip(key % 8);
    }
  }
  return m;
}

export function decodeEvent(payload: Uint8Array): EventMessage {
  return decodeRecord(payload);
}

export function decodeNotify(payload: Uint8Array): NotifyMessage {
  const { seq, ts, type, projectId, sessionId, data, nodeId } = decodeRecord(payload);
  return { seq, ts, kind: type, projectId, sessionId, data, nodeId };
}

export function decodeAuthOk(payload: Uint8Array): AuthOkMessage {
  const m: AuthOkMessage = { ok: false, error: '', serverTs: 0, caps: 0 };
  const r = new WireReader(payload);
  while (!r.eof) {
    const key = r.key();
    switch (key) {
      case 1 * 8 + V:
        m.ok = r.bool();
        break;
      case 2 * 8 + L:
        m.error = r.string();
        break;
      case 3 * 8 + V:
        m.serverTs = r.u64();
        break;
      case 4 * 8 + V:
        m.caps = r.u64();
        break;
      default:
        r.skip(key % 8);
    }
  }
  return m;
}

export type TerminalInput = Pick<TerminalMessage, 'nodeId' | 'terminalId' | 'kind' | 'data'> &
  Partial<Pick<TerminalMessage, 'seq' | 'channel' | 'session'>>;

export function encodeTerminal(msg: TerminalInput): Uint8Array {
  const w = new FramePayloadWriter();
  w.stringField(1, msg.nodeId)
    .stringField(2, msg.terminalId)
    .stringField(3, msg.kind)
    .bytesField(4, msg.data)
    .uint64Field(5, msg.seq ?? 0)
    .uint64Field(6, msg.channel ?? 0)
    .stringField(7, msg.session ?? '');
  return w.finish();
}

export function decodeTerminal(payload: Uint8Array): TerminalMessage {
  const m: TerminalMessage = { nodeId: '', terminalId: '', kind: '', data: EMPTY, seq: 0, channel: 0, session: '' };
  const r = new WireReader(payload);
  while (!r.eof) {
    const key = r.key();
    switch (key) {
      case 1 * 8 + L:
        m.nodeId = r.string();
        break;
      case 2 * 8 + L:
        m.terminalId = r.string();
        break;
      case 3 * 8 + L:
        m.kind = r.string();
        break;
      case 4 * 8 + L:
        m.data = r.lenPrefixed();
        break;
      case 5 * 8 + V:
        m.seq = r.u64();
        break;
      case 6 * 8 + V:
        m.channel = r.u64();
        break;
      case 7 * 8 + L:
        m.session = r.string();
        break;
      default:
        r.skip(key % 8);
    }
  }
  return m;
}

function checkKindMark(kind: string, value: bigint, expected: number): void {
  // A mismatching mark almost always means a payload was handed to the wrong decoder.
  if (value !== 0n && value !== BigInt(expected)) {
    throw new WireError(`${kind} 帧的身份标记不符（msg_kind=${value}，期望 ${expected}）：很可能用错了解码器`);
  }
}

export function decodeNodeState(payload: Uint8Array): NodeStateMessage {
  const m: NodeStateMessage = { nodeId: '', online: false, lastSeen: 0, platform: '', version: '', ip: '', detail: EMPTY };
  const r = new WireReader(payload);
  while (!r.eof) {
    const key = r.key();
    switch (key) {
      case 1 * 8 + L:
        m.nodeId = r.string();
        break;
      case 2 * 8 + V:
        m.online = r.bool();
        break;
      case 3 * 8 + V:
        m.lastSeen = r.u64();
        break;
      case 4 * 8 + L:
        m.platform = r.string();
        break;
      case 5 * 8 + L:
        m.version = r.string();
        break;
      case 6 * 8 + L:
        m.ip = r.string();
        break;
      case 7 * 8 + L:
        m.detail = r.lenPrefixed();
        break;
      case 9 * 8 + V:
        checkKindMark('NodeState', r.varint(), NODE_STATE_KIND);
        break;
      default:
        r.skip(key % 8);
    }
  }
  return m;
}

export function decodeSnapshot(payload: Uint8Array): SnapshotMessage {
  const m: SnapshotMessage = { nodes: [], seq: 0 };
  const r = new WireReader(payload);
  while (!r.eof) {
    const key = r.key();
    switch (key) {
      case 1 * 8 + L:
        m.nodes.push(decodeNodeState(r.lenPrefixed()));
        break;
      case 2 * 8 + V:
        m.seq = r.u64();
        break;
      default:
        r.skip(key % 8);
    }
  }
  return m;
}

// Repeated strings are written once per element, empty ones included, so positions stay meaningful.
function repeatedStrings(w: WireWriter, field: number, values: readonly string[]): void {
  for (const v of values) w.tag(field, L).lenPrefixed(utf8Encode(v));
}

export function encodeSubscribe(nodeIds: readonly string[], noDetail = false): Uint8Array {
  const w = new WireWriter();
  repeatedStrings(w, 1, nodeIds);
  w.boolField(2, noDetail);
  return w.finish();
}

export function encodeResume(since: number, nodeIds: readonly string[]): Uint8Array {
  const w = new WireWriter();
  w.uint64Field(1, since);
  repeatedStrings(w, 2, nodeIds);
  return w.finish();
}

/** Reads a UTF-8 JSON bytes field; an empty or invalid text gives `fallback`. */
export function parseJsonBytes(bytes: Uint8Array, fallback: unknown): unknown {
  if (bytes.length === 0) return fallback;
  try {
    return JSON.parse(utf8Decode(bytes));
  } catch {
    return fallback;
  }
}
