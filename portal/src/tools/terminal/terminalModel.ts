// Terminal rules that need no emulator and no React: colours, decoding, the ask-AI text, the panel's
// recognition of a node without terminals, the history rows and the retention field.

export const TERMINAL_THEMES = {
  dark: { background: '#12151b', foreground: '#d7dce3', cursor: '#7cc4ff', selectionBackground: '#2b3a4a' },
  light: { background: '#fbfcfd', foreground: '#1f2328', cursor: '#2f6feb', selectionBackground: '#cfe3ff' },
} as const;

/** Dark or light: the root's class first, then its colour scheme, then the system's preference. */
export function pickTheme(rootClasses: { contains(name: string): boolean }, colorScheme: string, prefersDark: boolean): 'dark' | 'light' {
  if (rootClasses.contains('dark')) return 'dark';
  if (rootClasses.contains('light')) return 'light';
  const scheme = colorScheme.trim().split(/\s+/);
  if (scheme.length === 1 && scheme[0] === 'dark') return 'dark';
  if (scheme.length === 1 && scheme[0] === 'light') return 'light';
  return prefersDark ? 'dark' : 'light';
}

const BASE64_VALUES = (() => {
  const table = new Uint8Array(256).fill(255);
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  for (let i = 0; i < alphabet.length; i++) table[alphabet.charCodeAt(i)] = i;
  return table;
})();

/**
 * Base64 (padded or not) to bytes; throws on any other character. Written out rather than through atob,
 * which takes twice as long: a busy terminal's output is decoded record after record.
 */
export function base64Bytes(b64: string): Uint8Array {
  let n = b64.length;
  while (n > 0 && b64.charCodeAt(n - 1) === 61) n--;
  if (n % 4 === 1 || b64.length - n > 2) throw new Error('invalid Base64');
  const out = new Uint8Array((n * 3) >> 2);
  const at = (i: number) => {
    const code = b64.charCodeAt(i);
    const v = code < 256 ? BASE64_VALUES[code] : 255;
    if (v > 63) throw new Error('invalid Base64');
    return v;
  };
  let o = 0;
  let i = 0;
  for (; i + 4 <= n; i += 4) {
    const v = (at(i) << 18) | (at(i + 1) << 12) | (at(i + 2) << 6) | at(i + 3);
    out[o++] = v >> 16;
    out[o++] = (v >> 8) & 255;
    out[o++] = v & 255;
  }
  if (n - i >= 2) {
    const a = at(i);
    const b = at(i + 1);
    out[o++] = (a << 2) | (b >> 4);
    if (n - i === 3) out[o++] = ((b & 15) << 4) | (at(i + 2) >> 2);
  }
  return out;
}

/**
 * Turns a terminal's Base64 records into text with one streaming decoder, so a character whose bytes are
 * split between two records comes out whole with the second. A record that is no Base64 gives nothing.
 */
export function createOutputDecoder(): (b64: string) => string {
  const decoder = new TextDecoder('utf-8');
  return (b64) => {
    let bytes: Uint8Array;
    try {
      bytes = base64Bytes(b64);
    } catch {
      return '';
    }
    return decoder.decode(bytes, { stream: true });
  };
}

/**
 * What a "data" record puts on the screen. With a pseudo-terminal the bytes go to the emulator as they
 * are: its own decoder keeps a character split between records whole, and it takes bytes faster than
 * text. The line editor needs text (to keep the prompt below the output), from the terminal's decoder.
 */
export function recordOutput(b64: string, pty: boolean, decode: (b64: string) => string): Uint8Array | string {
  if (!pty) return decode(b64);
  try {
    return base64Bytes(b64);
  } catch {
    return '';
  }
}

export const ASK_AI_LINES = 200;

interface BufferLike {
  getSelection(): string;
  buffer: { active: { baseY: number; cursorY: number; getLine(y: number): { translateToString(trimRight?: boolean): string } | undefined } };
}

/** The selection when there is one, else the last 200 lines up to the cursor, trailing blanks dropped. */
export function askAiText(term: BufferLike): string {
  const selection = term.getSelection();
  if (selection.trim()) return selection.trim();
  const buf = term.buffer.active;
  const last = buf.baseY + buf.cursorY;
  const lines: string[] = [];
  for (let y = Math.max(0, last - (ASK_AI_LINES - 1)); y <= last; y++) lines.push(buf.getLine(y)?.translateToString(true) ?? '');
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n').trim();
}

/**
 * The name a new terminal gets in the user's language ("Terminal 3"): the first number from the list's
 * length + 1 up that no listed terminal is called yet. The node would name it in its own language.
 */
export function newTerminalName(template: string, taken: ReadonlyArray<string | null | undefined>): string {
  const names = new Set(taken);
  let n = taken.length + 1;
  while (names.has(template.replace('{n}', String(n)))) n++;
  return template.replace('{n}', String(n));
}

/**
 * The name of the terminal that replaces an exited one: a numbered default name ("Terminal 1") takes the
 * next number no listed terminal has, since the exited one stays listed under its own; a name the user
 * gave is kept.
 */
export function reopenedTerminalName(template: string, label: string, listed: ReadonlyArray<string | null | undefined>): string {
  const [before = '', after = ''] = template.split('{n}');
  const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const numbered = template.includes('{n}') && new RegExp('^' + escape(before) + '\\d+' + escape(after) + '$').test(label);
  return numbered ? newTerminalName(template, listed.includes(label) ? listed : [...listed, label]) : label;
}

/** The list failed because the node has no terminals at all. */
export const isTerminalUnsupported = (message: string) => /未启用终端|not.?found|404|503/i.test(message);

export interface TerminalHistoryRecord {
  t?: string;
  ts?: string | number;
  cmd?: string;
  code?: number | null;
  durationMs?: number;
}

const pad = (n: number) => String(n).padStart(2, '0');

export function historyTime(ts: string | number | undefined): string {
  const d = new Date(ts ?? '');
  if (ts === undefined || ts === '' || Number.isNaN(d.getTime())) return String(ts ?? '');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

/** The text after the time: the command, or the exit code with the duration in whole seconds. */
export function historyDetail(r: TerminalHistoryRecord, words: { cmd: string; exit: string }): string {
  if (r.t === 'cmd') return `${words.cmd} ${r.cmd ?? ''}`;
  const code = r.code === null || r.code === undefined ? '-' : String(r.code);
  const duration = typeof r.durationMs === 'number' && Number.isFinite(r.durationMs) ? ` · ${Math.round(r.durationMs / 1000)}` : '';
  return `${words.exit} ${code}${duration}`;
}

/** A retention field's text as days, or null when it is no whole number from 1 to 365. */
export function retentionDays(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 365 ? n : null;
}
