// Server-sent event channels. A record is written as one block: an optional
// "event: <type>" line, one "data: <json>" line, then a blank line. Lines end in "\n".
// A ":" comment line is sent on connect and then every keep-alive interval, so that
// clients which replace silent connections (25 s) or reconnect (30 s) keep this one.

export function formatSseRecord(data, event) {
  const head = event ? `event: ${event}\n` : '';
  return `${head}data: ${JSON.stringify(data)}\n\n`;
}

export class SseChannel {
  constructor(name, getKeepAliveMs) {
    this.name = name;
    this.getKeepAliveMs = getKeepAliveMs;
    this.clients = new Set();
  }

  // filter(record) decides per client; returns the client.
  open(req, res, { filter = () => true, headers = {} } = {}) {
    res.statusCode = 200;
    res.setHeader('Content-Type', 'text/event-stream; charset=utf-8');
    res.setHeader('Cache-Control', 'no-store');
    res.setHeader('Connection', 'keep-alive');
    res.setHeader('X-Accel-Buffering', 'no');
    for (const [k, v] of Object.entries(headers)) res.setHeader(k, v);
    res.flushHeaders();
    req.socket.setNoDelay(true);
    req.socket.setTimeout(0);
    const client = { req, res, filter, paused: this.silent === true };
    this.clients.add(client);
    res.write(`: ${this.name} stream open\n\n`);
    const schedule = () => {
      const ms = this.getKeepAliveMs();
      client.timer = setTimeout(() => {
        if (!client.paused && ms > 0) res.write(': keep-alive\n\n');
        schedule();
      }, ms > 0 ? ms : 1000);
    };
    schedule();
    const close = () => {
      clearTimeout(client.timer);
      this.clients.delete(client);
    };
    req.on('close', close);
    res.on('close', close);
    return client;
  }

  send(record, event) {
    const text = formatSseRecord(record, event);
    for (const client of this.clients) {
      if (client.filter(record, event)) client.res.write(text);
    }
  }

  // Test control: end every connection (clients see the stream end).
  closeAll() {
    for (const client of [...this.clients]) {
      clearTimeout(client.timer);
      client.res.end();
      this.clients.delete(client);
    }
  }

  // Test control: stop keep-alives so a connection goes silent (watchdog tests).
  setSilent(silent) {
    for (const client of this.clients) client.paused = silent;
    this.silent = silent;
  }

  get size() {
    return this.clients.size;
  }
}
