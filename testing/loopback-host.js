// Every server here listens on loopback only, but a web page can still reach it: a site that points its own
// host name at 127.0.0.1 (DNS rebinding) sends its requests to our port as if it were us, and reads the
// answers as same-origin. Such a request names the site, not a loopback address, in its Host header; a
// request that names us by a loopback address is the only kind a real caller of these servers sends.

const IPV4_LOOPBACK = /^127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

/** The host name of a Host header ("127.0.0.1:8080", "[::1]:80", "localhost"), lower-cased; null if malformed. */
export function hostNameOf(header) {
  if (typeof header !== 'string' || header === '' || header.length > 255) return null;
  const m = /^(\[[0-9a-fA-F:.]+\]|[^:[\]\s/@]+)(?::(\d{1,5}))?$/.exec(header);
  return m ? m[1].toLowerCase() : null;
}

/** Whether a Host header names this machine by a loopback address (127.0.0.0/8, [::1] or localhost). */
export function isLoopbackHost(header) {
  const name = hostNameOf(header);
  if (name === null) return false;
  if (name === 'localhost' || name === '[::1]') return true;
  const m = IPV4_LOOPBACK.exec(name);
  return !!m && m.slice(1).every((octet) => Number(octet) <= 255);
}

/**
 * Answers 421 to a request whose Host does not name loopback, and says whether it did: a handler calls it
 * first and stops when it answers true.
 */
export function refuseForeignHost(req, res) {
  if (isLoopbackHost(req.headers.host)) return false;
  res.writeHead(421, { 'Content-Type': 'text/plain; charset=utf-8', Connection: 'close' });
  res.end('misdirected request: this server answers only requests addressed to a loopback address\n');
  return true;
}

/** The same for a WebSocket upgrade: the socket is answered 421 and closed before any handshake. */
export function refuseForeignHostUpgrade(req, socket) {
  if (isLoopbackHost(req.headers.host)) return false;
  socket.end('HTTP/1.1 421 Misdirected Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  return true;
}
