// The gateway's frame codec on the stand-in's side, written from the frame layout on its own (not built
// from the web app's codec), so that the two check each other over the wire.
//
// Frame: 0x56 0x59, (1 << 4) | type, varint seq, varint len (≤ 16 MiB), payload in the protocol-buffer
// wire format (VARINT 0, I64 1, LEN 2, I32 5).

export const T = {
  COMPRESSED: 0, AUTH: 1, SNAPSHOT: 2, STATUS: 3, INFO: 4, EVENT: 5, NOTIFY: 6, CMD: 7, ACK: 8,
  SUBSCRIBE: 9, UNSUBSCRIBE: 10, RESUME: 11, PING: 12, PONG: 13, AUTH_OK: 14, TERMINAL: 15,
};
export const MAX_PAYLOAD = 16 * 1024 * 1024;

function varintBytes(n) {
  let v = BigInt(n);
  if (v < 0n) throw new Error('negative varint');
  const out = [];
  while (v >= 0x80n) {
    out.push(Number(v & 0x7fn) | 0x80);
    v >>= 7n;
  }
  out.push(Number(v));
  return out;
}

export function encodeFrame(type, payload = Buffer.alloc(0), seq = 0) {
  if (payload.length > MAX_PAYLOAD) throw new Error('payload too large');
  return Buffer.concat([Buffer.from([0x56, 0x59, 0x10 | type, ...varintBytes(seq), ...varintBytes(payload.length)]), payload]);
}

class Cursor {
  constructor(buf) {
    this.buf = buf;
    this.pos = 0;
  }
  varint() {
    let v = 0n;
    for (let shift = 0n; shift < 70n; shift += 7n) {
      if (this.pos >= this.buf.length) throw new Error('varint past end');
      const b = this.buf[this.pos++];
      v |= BigInt(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        if (v >= 2n ** 64n) throw new Error('varint over 64 bits');
        return v;
      }
    }
    throw new Error('varint too long');
  }
  num() {
    const v = this.varint();
    if (v > BigInt(Number.MAX_SAFE_INTEGER)) throw new Error('number too large');
    return Number(v);
  }
  bytes(n) {
    if (n > this.buf.length - this.pos) throw new Error('length past end');
    const b = this.buf.subarray(this.pos, this.pos + n);
    this.pos += n;
    return b;
  }
}

/** Decodes one whole frame; throws on anything malformed. */
export function decodeFrame(buf) {
  if (buf.length < 5) throw new Error('frame too short');
  if (buf[0] !== 0x56 || buf[1] !== 0x59) throw new Error('bad magic');
  if (buf[2] >> 4 !== 1) throw new Error('bad version');
  const c = new Cursor(buf.subarray(3));
  const seq = c.num();
  const len = c.num();
  if (len > MAX_PAYLOAD || len !== c.buf.length - c.pos) throw new Error('bad length');
  return { type: buf[2] & 0x0f, seq, payload: Buffer.from(c.bytes(len)) };
}

// --- fields -------------------------------------------------------------------------------------------

/** Writes fields from a list of [number, kind, value]; kind is 'u' (varint), 's' (string) or 'b' (bytes). */
export function writeFields(fields) {
  const parts = [];
  for (const [no, kind, value] of fields) {
    if (value === undefined || value === null) continue;
    if (kind === 'u') {
      if (value === 0 || value === false) continue;
      parts.push(Buffer.from([...varintBytes(no * 8), ...varintBytes(value === true ? 1 : value)]));
    } else {
      const bytes = kind === 's' ? Buffer.from(String(value), 'utf8') : Buffer.from(value);
      if (bytes.length === 0 && !kind.endsWith('!')) continue;
      parts.push(Buffer.from([...varintBytes(no * 8 + 2), ...varintBytes(bytes.length)]), bytes);
    }
  }
  return Buffer.concat(parts);
}

/** Reads every field into {number: [values]}; LEN values are Buffers, VARINT values numbers (BigInt above 2^53). */
export function readFields(buf) {
  const c = new Cursor(buf);
  const out = {};
  while (c.pos < buf.length) {
    const tag = c.num();
    const no = Math.floor(tag / 8);
    const wt = tag % 8;
    let v;
    if (wt === 0) {
      const big = c.varint();
      v = big > BigInt(Number.MAX_SAFE_INTEGER) ? big : Number(big);
    } else if (wt === 2) v = Buffer.from(c.bytes(c.num()));
    else if (wt === 1) v = c.bytes(8);
    else if (wt === 5) v = c.bytes(4);
    else throw new Error('wire type ' + wt);
    (out[no] ||= []).push(v);
  }
  return out;
}

const str = (f, n) => (f[n] ? f[n][f[n].length - 1].toString('utf8') : '');
const num = (f, n) => (f[n] ? Number(f[n][f[n].length - 1]) : 0);
const buf = (f, n) => (f[n] ? f[n][f[n].length - 1] : Buffer.alloc(0));

// --- messages, both directions (the stand-in's tests also play the client) --------------------------

export const encodeNodeState = (s) =>
  writeFields([
    [1, 's', s.nodeId], [2, 'u', s.online ? 1 : 0], [3, 'u', s.lastSeen || 0], [4, 's', s.platform],
    [5, 's', s.version], [6, 's', s.ip], [7, 'b', s.detail ? Buffer.from(JSON.stringify(s.detail)) : undefined],
    [9, 'u', 1],
  ]);
export const decodeNodeState = (p) => {
  const f = readFields(p);
  const detail = buf(f, 7);
  return {
    nodeId: str(f, 1), online: num(f, 2) !== 0, lastSeen: num(f, 3), platform: str(f, 4), version: str(f, 5),
    ip: str(f, 6), detail: detail.length ? JSON.parse(detail.toString('utf8')) : null,
  };
};

export const encodeSnapshot = (nodes, seq) =>
  Buffer.concat([...nodes.map((n) => writeFields([[1, 'b!', encodeNodeState(n)]])), writeFields([[2, 'u', seq]])]);
export const decodeSnapshot = (p) => {
  const f = readFields(p);
  return { nodes: (f[1] || []).map(decodeNodeState), seq: num(f, 2) };
};

export const encodeAuthOk = ({ ok, error, serverTs, caps }) =>
  writeFields([[1, 'u', ok ? 1 : 0], [2, 's', error], [3, 'u', serverTs || 0], [4, 'u', caps || 0]]);
export const decodeAuthOk = (p) => {
  const f = readFields(p);
  return { ok: num(f, 1) !== 0, error: str(f, 2), serverTs: num(f, 3), caps: num(f, 4) };
};

export const encodeCmd = (c) =>
  writeFields([
    [1, 'u', c.t], [2, 's', c.nonce], [3, 's', c.reqId], [4, 's', c.type], [5, 's', c.clientId], [6, 's', c.nodeId],
    [7, 's', c.projectId], [8, 's', c.sessionId], [9, 'b', Buffer.from(JSON.stringify(c.payload ?? {}))], [10, 'u', c.timeoutMs || 0],
  ]);
export const decodeCmd = (p) => {
  const f = readFields(p);
  const payloadText = buf(f, 9).toString('utf8');
  return {
    t: num(f, 1), nonce: str(f, 2), reqId: str(f, 3), type: str(f, 4), clientId: str(f, 5), nodeId: str(f, 6),
    projectId: str(f, 7), sessionId: str(f, 8), payload: payloadText ? JSON.parse(payloadText) : {}, timeoutMs: num(f, 10),
  };
};

export const encodeAck = (a) =>
  writeFields([
    [1, 's', a.reqId], [2, 's', a.type], [3, 'u', a.ok ? 1 : 0], [4, 's', a.error],
    [5, 'b', a.data === undefined ? undefined : Buffer.from(JSON.stringify(a.data))],
  ]);
export const decodeAck = (p) => {
  const f = readFields(p);
  const data = buf(f, 5);
  return { reqId: str(f, 1), type: str(f, 2), ok: num(f, 3) !== 0, error: str(f, 4), data: data.length ? JSON.parse(data.toString('utf8')) : undefined };
};

const encodeNodeEvent = (kindField) => (e) =>
  writeFields([
    [1, 'u', e.seq], [2, 'u', e.ts], [3, 's', e[kindField]], [4, 's', e.projectId], [5, 's', e.sessionId],
    [6, 'b', e.data === undefined ? undefined : Buffer.from(typeof e.data === 'string' ? e.data : JSON.stringify(e.data))],
    [7, 's', e.nodeId],
  ]);
const decodeNodeEvent = (kindField) => (p) => {
  const f = readFields(p);
  const data = buf(f, 6).toString('utf8');
  return { seq: num(f, 1), ts: num(f, 2), [kindField]: str(f, 3), projectId: str(f, 4), sessionId: str(f, 5), data: data ? JSON.parse(data) : null, nodeId: str(f, 7) };
};
export const encodeEvent = encodeNodeEvent('type');
export const decodeEvent = decodeNodeEvent('type');
export const encodeNotify = encodeNodeEvent('kind');
export const decodeNotify = decodeNodeEvent('kind');

export const encodeTerminal = (t) =>
  writeFields([
    [1, 's', t.nodeId], [2, 's', t.terminalId], [3, 's', t.kind], [4, 'b', t.data], [5, 'u', t.seq || 0],
    [6, 'u', t.channel || 0], [7, 's', t.session],
  ]);
export const decodeTerminal = (p) => {
  const f = readFields(p);
  return { nodeId: str(f, 1), terminalId: str(f, 2), kind: str(f, 3), data: buf(f, 4), seq: num(f, 5), channel: num(f, 6), session: str(f, 7) };
};

export const encodeSubscribe = (nodeIds, noDetail = false) =>
  Buffer.concat([...nodeIds.map((id) => writeFields([[1, 's!', id]])), writeFields([[2, 'u', noDetail ? 1 : 0]])]);
export const decodeSubscribe = (p) => {
  const f = readFields(p);
  return { nodeIds: (f[1] || []).map((b) => b.toString('utf8')), noDetail: num(f, 2) !== 0 };
};

export const encodeResume = (since, nodeIds) =>
  Buffer.concat([writeFields([[1, 'u', since]]), ...nodeIds.map((id) => writeFields([[2, 's!', id]]))]);
export const decodeResume = (p) => {
  const f = readFields(p);
  return { since: num(f, 1), nodeIds: (f[2] || []).map((b) => b.toString('utf8')) };
};
