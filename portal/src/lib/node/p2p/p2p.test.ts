import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PeerFileContext } from '../gateway/fileLink';
import { attemptPeerDownload, type AttemptDeps } from './attempt';
import { failureKey, type FailureStore } from './failures';
import { clearStunCache } from './stun';

const MiB = 1024 * 1024;

/** How the fake node behaves: its answer, the bytes it serves, where it stops. */
interface NodeScript {
  answer?: 'answer' | 'error' | 'none';
  file?: Uint8Array;
  /** Say "eof" once this many bytes were served. */
  stopAfter?: number;
}

/** A peer connection and data channel that talk to a scripted node in the same process. */
function fakeWebRtc(script: NodeScript) {
  const reads: number[] = [];
  const peers: unknown[] = [];
  const createPeer = () => {
    const channel = {
      readyState: 'connecting',
      binaryType: 'blob',
      onopen: null as null | (() => void),
      onmessage: null as null | ((e: { data: unknown }) => void),
      onclose: null as null | (() => void),
      send(text: string) {
        const req = JSON.parse(text);
        if (req.t !== 'read') return;
        reads.push(req.off);
        const file = script.file ?? new Uint8Array();
        const end = Math.min(file.length, script.stopAfter ?? Infinity);
        const reply = req.off >= end ? 'eof' : file.slice(req.off, Math.min(end, req.off + req.len)).buffer;
        setTimeout(() => channel.onmessage?.({ data: reply }), 0);
      },
      close() {
        channel.readyState = 'closed';
      },
    };
    const pc = {
      connectionState: 'new',
      onicecandidate: null as null | ((e: { candidate: { candidate: string } | null }) => void),
      onconnectionstatechange: null,
      localDescription: null as null | { sdp: string },
      createDataChannel: () => channel,
      createOffer: async () => ({ type: 'offer', sdp: 'v=0 offer' }),
      setLocalDescription: async (d: { sdp: string }) => {
        pc.localDescription = d;
        setTimeout(() => pc.onicecandidate?.({ candidate: { candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host' } }), 0);
      },
      setRemoteDescription: async () => {
        setTimeout(() => {
          channel.readyState = 'open';
          channel.onopen?.();
        }, 0);
      },
      addIceCandidate: async () => undefined,
      close: vi.fn(),
    };
    peers.push(pc);
    return pc as unknown as RTCPeerConnection;
  };
  return { createPeer, reads, peers };
}

function context(script: NodeScript) {
  const sent: Array<[string, unknown]> = [];
  const handlers = new Map<string, (kind: string, data: unknown) => void>();
  const ctx: PeerFileContext = {
    nodeId: 'n1',
    httpBase: 'http://gw.test',
    sendSignal: (session, kind, data) => {
      sent.push([kind, data]);
      if (kind === 'p2p_sdp') {
        const reply = script.answer ?? 'answer';
        setTimeout(() => {
          if (reply === 'answer') handlers.get(session)?.('p2p_sdp', { sdp: 'v=0 answer' });
          if (reply === 'error') handlers.get(session)?.('p2p_error', { message: '节点忙' });
        }, 0);
      }
      return true;
    },
    onSignal: (session, handler) => {
      handlers.set(session, handler);
      return () => handlers.delete(session);
    },
  };
  return { ctx, sent, handlers };
}

function memoryStore(): FailureStore & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return { map, getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v), removeItem: (k) => void map.delete(k) };
}

const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => i % 251);
const request = (size: number) => ({ projectId: 'p', path: 'media/v.mp4', ticket: 'tk_123', size, mime: 'video/mp4' });
const noStun = vi.fn(async () => new Response('{}', { status: 200 }));

beforeEach(() => {
  clearStunCache();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.stubGlobal('URL', Object.assign(Object.create(URL), URL, { createObjectURL: (b: Blob) => `blob:${b.size}` }));
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function run(script: NodeScript, size: number, deps: Partial<AttemptDeps> = {}) {
  const rtc = fakeWebRtc(script);
  const c = context(script);
  const store = (deps.storage as ReturnType<typeof memoryStore>) ?? memoryStore();
  const result = attemptPeerDownload(c.ctx, request(size), { storage: store, fetch: noStun, createPeer: rtc.createPeer, ...deps });
  return { result, rtc, sent: c.sent, store };
}

describe('peer-to-peer download', () => {
  it.each([3 * MiB, 100 * MiB, 4 * MiB - 1, 64 * MiB + 1])('never opens a peer connection for %i bytes', async (size) => {
    const { result, rtc } = run({}, size);
    expect(await result).toBeNull();
    expect(rtc.peers).toHaveLength(0);
  });

  it('reads 5,000,000 bytes in five 1 MiB requests; the offer carries the ticket; success clears the record', async () => {
    const store = memoryStore();
    store.setItem(failureKey('n1', 'p', 'media/v.mp4'), JSON.stringify({ n: 1, at: Date.now() }));
    const { result, rtc, sent } = run({ file: bytes(5_000_000) }, 5_000_000, { storage: store });
    expect(await result).toBe('blob:5000000');
    expect(rtc.reads).toEqual([0, 1_048_576, 2_097_152, 3_145_728, 4_194_304]);
    expect(sent[0]).toEqual(['p2p_sdp', { sdp: 'v=0 offer', type: 'offer', ticket: 'tk_123' }]);
    expect(sent).toContainEqual(['p2p_ice', { candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 }]);
    expect(store.map.size).toBe(0);
  });

  it('does not take a transfer that ends short of the announced size: null and a counted failure', async () => {
    const { result, store } = run({ file: bytes(6 * MiB), stopAfter: 5 * MiB }, 6 * MiB);
    expect(await result).toBeNull();
    expect(JSON.parse(store.map.get(failureKey('n1', 'p', 'media/v.mp4'))!).n).toBe(1);
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[p2p\] 会话 p2p_[0-9a-z]{16} 失败（回退网关）：传输不完整（5242880 \/ 6291456 字节）$/));
  });

  it('a refusal ends at once with its warning; two failures within 10 minutes skip the next attempt; 11 minutes later it counts from one', async () => {
    let now = 1_000_000;
    const store = memoryStore();
    const deps = { storage: store, now: () => now };
    expect(await run({ answer: 'error' }, 8 * MiB, deps).result).toBeNull();
    expect(console.warn).toHaveBeenCalledWith('[p2p] 节点拒绝：节点忙');
    // No answer within 2 × the ICE time-out (shortened here; nothing would ever answer).
    expect(await run({ answer: 'none' }, 8 * MiB, { ...deps, iceTimeoutMs: 40 }).result).toBeNull();
    const key = failureKey('n1', 'p', 'media/v.mp4');
    expect(JSON.parse(store.map.get(key)!)).toEqual({ n: 2, at: now });
    const skipped = run({ file: bytes(8 * MiB) }, 8 * MiB, deps);
    expect(await skipped.result).toBeNull();
    expect(skipped.rtc.peers).toHaveLength(0);
    now += 11 * 60_000;
    expect(await run({ answer: 'none' }, 8 * MiB, { ...deps, iceTimeoutMs: 40 }).result).toBeNull();
    expect(JSON.parse(store.map.get(key)!)).toEqual({ n: 1, at: now });
  });

  it('asks the gateway for its STUN server, keeps it 10 minutes, and asks again after a reply without one', async () => {
    const fetchFn = vi.fn(async () => new Response(JSON.stringify({ stun: 'stun:gw.test:3478' }), { status: 200 }));
    const configs: RTCConfiguration[] = [];
    const rtc = fakeWebRtc({ answer: 'none' });
    const createPeer = (config: RTCConfiguration) => (configs.push(config), rtc.createPeer());
    for (let i = 0; i < 2; i++) await attemptPeerDownload(context({ answer: 'none' }).ctx, request(8 * MiB), { storage: null, fetch: fetchFn, createPeer, iceTimeoutMs: 10 });
    expect(fetchFn).toHaveBeenCalledTimes(1);
    expect(configs[0]).toEqual({ iceServers: [{ urls: ['stun:gw.test:3478'] }] });
    clearStunCache();
    const bare = vi.fn(async () => new Response('{}', { status: 200 }));
    for (let i = 0; i < 2; i++) await attemptPeerDownload(context({ answer: 'none' }).ctx, request(8 * MiB), { storage: null, fetch: bare, createPeer, iceTimeoutMs: 10 });
    expect(bare).toHaveBeenCalledTimes(2);
    expect(configs[2]).toEqual({ iceServers: [] });
  });
});
