// Attention alerts: when an agent needs the user, finishes or fails while the window is not being watched,
// a system notification and a short synthesized tone. Every failure here is swallowed: an alert that
// cannot be shown is simply lost.

import { invokeSoft, isDesktopShell } from '../../lib/desktop';

export const ATTENTION_MUTED_KEY = 'vyagent.attention.muted';
/** A burst of identical events within this window gives one alert. */
export const ATTENTION_TAG_WINDOW_MS = 5_000;

export interface AttentionEvent {
  kind: string;
  title: string;
  body?: string;
  tag?: string;
}

type Note = readonly [frequencyHz: number, durationMs: number];

const CHIME: readonly Note[] = [
  [880, 180],
  [1046.5, 180],
  [1318.5, 180],
  [1318.5, 340],
];

export const ATTENTION_TONES: Readonly<Record<string, readonly Note[]>> = {
  approval_request: CHIME,
  question_asked: CHIME,
  error: [
    [466.2, 200],
    [392, 200],
    [311.1, 220],
    [311.1, 360],
  ],
  turn_completed: [
    [659.3, 160],
    [880, 160],
    [1046.5, 160],
    [1318.5, 360],
  ],
  turn_stopped: [
    [659.3, 170],
    [587.3, 190],
    [523.3, 190],
    [523.3, 340],
  ],
  notification: [
    [740, 180],
    [987.8, 180],
    [1174.7, 300],
  ],
  session_status: [],
  session_snapshot: [],
  shell_tasks_changed: [],
};

const PEAK_GAIN = 0.26;

export function isAttentionMuted(): boolean {
  try {
    return localStorage.getItem(ATTENTION_MUTED_KEY) === '1';
  } catch {
    return false;
  }
}

export function setAttentionMuted(muted: boolean): void {
  try {
    localStorage.setItem(ATTENTION_MUTED_KEY, muted ? '1' : '0');
  } catch {
    // A switch that cannot be stored holds until the page reloads at most.
  }
}

export function showSystemNotification(title: string, body: string | undefined, tag: string): void {
  if (isDesktopShell()) {
    void invokeSoft('notify_attention', { title, body: body ?? '' });
    return;
  }
  try {
    if (typeof Notification !== 'undefined' && Notification.permission === 'granted') {
      new Notification(title, { body, tag, silent: true });
    }
  } catch {
    // see the file comment
  }
}

type AudioCtor = new () => AudioContext;
let audio: AudioContext | null = null;

function audioContext(): AudioContext | null {
  if (audio) return audio;
  const w = window as unknown as { AudioContext?: AudioCtor; webkitAudioContext?: AudioCtor };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) return null;
  audio = new Ctor();
  return audio;
}

export function playAttentionSound(kind: string): void {
  const notes = ATTENTION_TONES[kind];
  if (!notes || notes.length === 0) return;
  try {
    const ctx = audioContext();
    if (!ctx) return;
    if (ctx.state === 'suspended') void ctx.resume().catch(() => {});
    let t = ctx.currentTime;
    for (const [frequency, ms] of notes) {
      const end = t + ms / 1000;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'triangle';
      osc.frequency.value = frequency;
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(PEAK_GAIN, t + 0.015);
      gain.gain.exponentialRampToValueAtTime(0.0001, end);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(t);
      osc.stop(end + 0.02);
      t = end + 0.03;
    }
  } catch {
    // see the file comment
  }
}

/** The user is looking at this window: the page is visible and the document has focus. */
function isWatched(): boolean {
  try {
    return !document.hidden && document.hasFocus();
  } catch {
    return false;
  }
}

// Tag → when it last alerted; page-wide, shared by the frame and the console.
const recentTags = new Map<string, number>();

/** The one entry point for alerts, used by the frame's notifications and by the console. */
export function notifyAttention(event: AttentionEvent): void {
  if (event.kind === 'session_status' || isAttentionMuted() || isWatched()) return;
  const tag = event.tag ?? event.kind + ':' + event.title;
  const now = Date.now();
  const last = recentTags.get(tag);
  if (last !== undefined && now - last < ATTENTION_TAG_WINDOW_MS) return;
  for (const [key, at] of recentTags) {
    if (now - at >= ATTENTION_TAG_WINDOW_MS) recentTags.delete(key);
  }
  recentTags.set(tag, now);
  showSystemNotification(event.title, event.body, tag);
  playAttentionSound(event.kind);
}
