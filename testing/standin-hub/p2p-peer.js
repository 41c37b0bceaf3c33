// The node's side of a peer-to-peer file download, for the node link: a page sends its offer (with the
// file ticket) over the gateway's TERMINAL channel 2; this peer answers, then serves the ticketed file on
// the data channel "file": each {"t":"read","off","len"} gets one binary chunk, a read at or past the end
// gets the text "eof", {"t":"bye"} ends the session.
//
// Options (test switches): `stopAfter` bytes: the node says "eof" once that much was served, as a node
// whose file shrank would; `refuse`: answer every offer with p2p_error; `silent`: never answer.

// A session nothing is asked of for this long ends (a page gone without its bye). One being read from lives as
// long as its reads come: a whole 20 MB through this script peer takes over two minutes on a busy machine.
const SESSION_IDLE_MS = 120_000;
// A browser takes data-channel messages up to the size its description announces (Chromium: 256 KiB; 64 KiB
// when it announces none); a read gets at most that much, and the page asks again from where the chunk ended.
const DEFAULT_MAX_MESSAGE_BYTES = 64 * 1024;
const maxMessageBytes = (sdp) => Number(/^a=max-message-size:(\d+)/m.exec(sdp)?.[1]) || DEFAULT_MAX_MESSAGE_BYTES;

// Loaded only by a link that answers offers: the Hub's other tests never need a WebRTC stack. The first
// connection of a process costs several times the later ones (its code is compiled on first use); one local
// connection at load pays that before a page's offer waits on it.
let werift = null;
export const webrtc = () =>
  (werift ??= import('werift').then(async (module) => {
    const offerer = new module.RTCPeerConnection({ iceServers: [] });
    const answerer = new module.RTCPeerConnection({ iceServers: [] });
    try {
      offerer.onIceCandidate.subscribe((c) => c && answerer.addIceCandidate(c).catch(() => {}));
      answerer.onIceCandidate.subscribe((c) => c && offerer.addIceCandidate(c).catch(() => {}));
      const channel = offerer.createDataChannel('warm-up');
      const opened = new Promise((resolve) => channel.stateChanged.subscribe((state) => state === 'open' && resolve()));
      await offerer.setLocalDescription(await offerer.createOffer());
      await answerer.setRemoteDescription(offerer.localDescription);
      await answerer.setLocalDescription(await answerer.createAnswer());
      await offerer.setRemoteDescription(answerer.localDescription);
      // A warm-up that cannot connect (no usable interface) must not hold the link back.
      await Promise.race([opened, new Promise((resolve) => setTimeout(resolve, 10_000).unref())]);
    } finally {
      await Promise.allSettled([offerer.close(), answerer.close()]);
    }
    return module;
  }));

/**
 * `fetchTicket(ticket)` answers, once the ticket is known good, `{bytes}`: a promise of the file's bytes; it
 * throws for a ticket the node refuses.
 */
export function createP2pPeer({ fetchTicket, send, options = () => ({}) }) {
  const sessions = new Map(); // session id → {pc, timer}
  const stats = { offers: 0, sessions: 0, bytesServed: 0, byes: 0 };

  /** (Re)starts a session's idle time. */
  function keepAlive(id) {
    const s = sessions.get(id);
    if (!s) return;
    clearTimeout(s.timer);
    s.timer = setTimeout(() => end(id), SESSION_IDLE_MS);
    s.timer.unref?.();
  }

  function end(id) {
    const s = sessions.get(id);
    if (!s) return;
    sessions.delete(id);
    clearTimeout(s.timer);
    s.pc.close().catch(() => {});
  }

  async function onOffer(id, msg) {
    stats.offers++;
    const opts = options();
    if (opts.silent) return;
    if (opts.refuse) return send(id, 'p2p_error', { message: typeof opts.refuse === 'string' ? opts.refuse : '节点拒绝 P2P' });
    if (typeof msg.ticket !== 'string' || msg.ticket === '') return send(id, 'p2p_error', { message: '缺少文件票据' });
    // The ticket is checked before answering; its bytes arrive while the connection is made, as a node reading
    // from disk would serve them, so a large file does not hold the answer back.
    let file;
    try {
      file = (await fetchTicket(msg.ticket)).bytes;
    } catch (e) {
      return send(id, 'p2p_error', { message: e instanceof Error ? e.message : String(e) });
    }
    file.catch(() => {});
    const maxMessage = maxMessageBytes(msg.sdp);
    const { RTCPeerConnection } = await webrtc();
    const pc = new RTCPeerConnection({ iceServers: [] });
    sessions.set(id, { pc, timer: null });
    keepAlive(id);
    stats.sessions++;
    pc.onIceCandidate.subscribe((c) => {
      if (c && c.candidate) send(id, 'p2p_ice', { candidate: c.candidate });
    });
    let served = Promise.resolve();
    pc.onDataChannel.subscribe((channel) => {
      if (channel.label !== 'file') return;
      channel.onMessage.subscribe((data) => {
        let req;
        try {
          req = JSON.parse(typeof data === 'string' ? data : Buffer.from(data).toString('utf8'));
        } catch {
          return;
        }
        if (req.t === 'bye') {
          stats.byes++;
          setTimeout(() => end(id), 50);
          return;
        }
        if (req.t !== 'read') return;
        keepAlive(id);
        const off = Math.max(0, Number(req.off) || 0);
        const len = Math.max(0, Math.min(Number(req.len) || 0, maxMessage));
        // Reads are answered in the order they came, each once the bytes are there.
        served = served.then(async () => {
          try {
            const bytes = await file;
            const stop = Math.min(bytes.length, opts.stopAfter ?? Infinity);
            if (off >= stop) return channel.send('eof');
            // A view of the file's bytes, not a copy: the transport copies it into its packets anyway.
            const chunk = bytes.subarray(off, Math.min(stop, off + len));
            channel.send(chunk);
            stats.bytesServed += chunk.length;
          } catch {
            end(id); // the page sees the channel close and falls back
          }
        });
      });
    });
    await pc.setRemoteDescription({ type: 'offer', sdp: msg.sdp });
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    send(id, 'p2p_sdp', { sdp: pc.localDescription.sdp, type: 'answer' });
  }

  return {
    stats,
    /** One signalling message from the page. */
    onSignal(id, kind, msg) {
      if (kind === 'p2p_sdp' && msg?.type === 'offer' && typeof msg.sdp === 'string') {
        onOffer(id, msg).catch((e) => send(id, 'p2p_error', { message: e instanceof Error ? e.message : String(e) }));
      } else if (kind === 'p2p_ice' && typeof msg?.candidate === 'string' && msg.candidate !== '') {
        sessions.get(id)?.pc.addIceCandidate({ candidate: msg.candidate, sdpMid: msg.sdpMid ?? '0', sdpMLineIndex: msg.sdpMLineIndex ?? 0 }).catch(() => {});
      } else if (kind === 'p2p_bye') {
        end(id);
      }
    },
    close() {
      for (const id of [...sessions.keys()]) end(id);
    },
  };
}
