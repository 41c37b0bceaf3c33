import net from 'node:net';

// A tiny SMTP receiver on loopback for tests: it accepts any sender and recipient, takes AUTH PLAIN, and
// keeps every message it was given with its envelope, the login and the decoded text body.

function decodeBody(raw) {
  const split = raw.indexOf('\r\n\r\n');
  const head = split >= 0 ? raw.slice(0, split) : raw;
  const body = split >= 0 ? raw.slice(split + 4) : '';
  const headers = {};
  for (const line of head.split('\r\n')) {
    const i = line.indexOf(':');
    if (i > 0) headers[line.slice(0, i).toLowerCase()] = line.slice(i + 1).trim();
  }
  const subject = (headers.subject ?? '').replace(/=\?UTF-8\?B\?([^?]*)\?=/gi, (_, b) => Buffer.from(b, 'base64').toString('utf8'));
  const text = /base64/i.test(headers['content-transfer-encoding'] ?? '') ? Buffer.from(body.replace(/\s+/g, ''), 'base64').toString('utf8') : body;
  return { headers, subject, text };
}

export async function startSmtpReceiver({ host = '127.0.0.1' } = {}) {
  const messages = [];
  const waiters = [];
  const server = net.createServer((socket) => {
    let buffer = '';
    let inData = false;
    let data = [];
    let envelope = { from: null, to: [], auth: null };
    const reply = (line) => socket.write(line + '\r\n');
    reply('220 receiver.test ESMTP ready');
    socket.on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let i;
      while ((i = buffer.indexOf('\r\n')) >= 0) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 2);
        if (inData) {
          if (line === '.') {
            inData = false;
            const raw = data.join('\r\n');
            const message = { ...envelope, raw, ...decodeBody(raw) };
            messages.push(message);
            for (const w of waiters.splice(0)) w();
            data = [];
            envelope = { from: null, to: [], auth: envelope.auth };
            reply('250 2.0.0 queued');
          } else data.push(line.startsWith('..') ? line.slice(1) : line);
          continue;
        }
        const [verb, ...rest] = line.split(' ');
        const arg = rest.join(' ');
        switch (verb.toUpperCase()) {
          case 'EHLO':
            reply('250-receiver.test');
            reply('250 AUTH PLAIN');
            break;
          case 'HELO':
            reply('250 receiver.test');
            break;
          case 'AUTH': {
            const [, user, pass] = Buffer.from(arg.replace(/^PLAIN\s+/i, ''), 'base64').toString('utf8').split('\0');
            envelope.auth = { user, pass };
            reply('235 2.7.0 authenticated');
            break;
          }
          case 'MAIL':
            envelope.from = /<([^>]*)>/.exec(arg)?.[1] ?? null;
            reply('250 2.1.0 ok');
            break;
          case 'RCPT':
            envelope.to.push(/<([^>]*)>/.exec(arg)?.[1] ?? '');
            reply('250 2.1.5 ok');
            break;
          case 'DATA':
            inData = true;
            reply('354 end with <CRLF>.<CRLF>');
            break;
          case 'QUIT':
            reply('221 2.0.0 bye');
            socket.end();
            break;
          default:
            reply('502 5.5.2 unknown command');
        }
      }
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  return {
    host,
    port: server.address().port,
    messages,
    /** Resolves once `count` messages have arrived. */
    waitFor(count = 1) {
      return new Promise((resolve) => {
        const check = () => (messages.length >= count ? resolve(messages.slice()) : waiters.push(check));
        check();
      });
    },
    stop: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
