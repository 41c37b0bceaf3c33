import net from 'node:net';
import tls from 'node:tls';

// A minimal SMTP client for the stand-in Hub's test mails: greeting, EHLO, AUTH PLAIN when an account is
// given, one envelope, the message as UTF-8 text in base64, QUIT. Plain TCP, or TLS from the first byte
// for a "secure" server (port 465 style); no STARTTLS, no pipelining.

const TIMEOUT_MS = 10_000;
const ADDRESS = /^[^\s@<>"]+@[^\s@<>"]+$/;

/** RFC 2047 for a header text that is not plain ASCII. */
function encodeHeader(text) {
  return /^[\x20-\x7e]*$/.test(text) ? text : '=?UTF-8?B?' + Buffer.from(text, 'utf8').toString('base64') + '?=';
}

export function buildMessage({ from, to, subject, text, date = new Date() }) {
  const body = Buffer.from(text, 'utf8').toString('base64').replace(/.{1,76}/g, '$&\r\n');
  return [
    'From: ' + from,
    'To: ' + to,
    'Subject: ' + encodeHeader(subject.replace(/[\r\n]+/g, ' ')),
    'Date: ' + date.toUTCString(),
    'MIME-Version: 1.0',
    'Content-Type: text/plain; charset=utf-8',
    'Content-Transfer-Encoding: base64',
    '',
    body,
  ].join('\r\n');
}

/** Reads whole replies (the last line of a multi-line reply has a space after its code). */
function replyReader(socket) {
  let buffer = '';
  const waiting = [];
  const ready = [];
  let failure = null;
  const settle = () => {
    while (waiting.length && (ready.length || failure)) {
      const w = waiting.shift();
      if (ready.length) w.resolve(ready.shift());
      else w.reject(failure);
    }
  };
  socket.on('data', (chunk) => {
    buffer += chunk.toString('utf8');
    let lines = [];
    let i;
    while ((i = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, i).replace(/\r$/, '');
      buffer = buffer.slice(i + 1);
      lines.push(line);
      if (/^\d{3} /.test(line) || /^\d{3}$/.test(line)) {
        ready.push({ code: Number(line.slice(0, 3)), text: lines.join('\n') });
        lines = [];
      }
    }
    if (lines.length) buffer = lines.join('\n') + '\n' + buffer;
    settle();
  });
  const end = (e) => {
    failure = failure ?? e;
    settle();
  };
  socket.on('error', (e) => end(e));
  socket.on('close', () => end(new Error('SMTP 服务器断开了连接')));
  return () => new Promise((resolve, reject) => {
    waiting.push({ resolve, reject });
    settle();
  });
}

/**
 * Sends one mail. `server`: {host, port, secure, user?, pass?}; `mail`: {from, to, subject, text}.
 * Resolves with the server's last reply; rejects with an Error whose message says which step failed.
 */
export async function sendMail(server, mail) {
  for (const a of [mail.from, mail.to]) {
    if (!ADDRESS.test(String(a ?? ''))) throw new Error('邮箱地址不正确：' + a);
  }
  const socket = server.secure
    ? tls.connect({ host: server.host, port: server.port, servername: server.host })
    : net.connect({ host: server.host, port: server.port });
  socket.setTimeout(TIMEOUT_MS, () => socket.destroy(new Error('SMTP 服务器无响应')));
  const next = replyReader(socket);
  const expect = async (step, ok) => {
    const reply = await next();
    if (!ok.includes(reply.code)) throw new Error(`SMTP ${step} 被拒绝：${reply.text}`);
    return reply;
  };
  const send = (line) => socket.write(line + '\r\n');
  try {
    await expect('连接', [220]);
    send('EHLO stand-in.hub');
    await expect('EHLO', [250]);
    if (server.user && server.pass) {
      send('AUTH PLAIN ' + Buffer.from('\0' + server.user + '\0' + server.pass, 'utf8').toString('base64'));
      await expect('登录', [235]);
    }
    send(`MAIL FROM:<${mail.from}>`);
    await expect('MAIL FROM', [250]);
    send(`RCPT TO:<${mail.to}>`);
    await expect('RCPT TO', [250, 251]);
    send('DATA');
    await expect('DATA', [354]);
    // A line that starts with "." is doubled so it cannot end the message early.
    const data = buildMessage(mail).replace(/(^|\r\n)\./g, '$1..');
    socket.write(data.endsWith('\r\n') ? data : data + '\r\n');
    send('.');
    const accepted = await expect('发送', [250]);
    send('QUIT');
    return accepted.text;
  } finally {
    socket.end();
    socket.destroySoon?.();
  }
}
