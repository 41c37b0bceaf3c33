// The chats kept in the data folder ("chats.json"), as a real node keeps them across restarts: each chat
// with its events, messages, approvals, questions, attachments and file changes, and the usage records.
// Written whole through a temporary file a moment after a change (a turn's burst of events is one write), at
// once before the node answers a request that changed them (what it confirmed is on disk), and when the node
// stops; read once at start, in place of the seeded chats. A file that cannot be read is kept aside.
//
// A turn cannot outlive its process: a chat that was busy when the node stopped comes back "interrupted",
// its open approvals and questions closed, as a node that restarts mid-turn reports it.

import fs from 'node:fs';
import path from 'node:path';
import { readKeptFile, setAside } from './kept-file.js';
import { writeFileAtomic } from './node-files.js';
import { BUSY_STATUSES, SESSION_STATUSES } from './store.js';

export const chatsFile = (dataDir) => path.join(dataDir, 'chats.json');
const WRITE_DELAY_MS = 300;
const FORMAT = 1;

function sessionRecord(s) {
  const { run, answered, allowedTools, attachments, ...plain } = s;
  return {
    ...plain,
    answered: [...(answered ?? [])],
    allowedTools: [...allowedTools],
    attachments: [...attachments.entries()],
  };
}

export function saveChats(store, dataDir) {
  const sessions = [...store.sessions.values()].map(sessionRecord);
  writeFileAtomic(chatsFile(dataDir), JSON.stringify({ format: FORMAT, sessions, usage: store.usage }), 0o600);
}

function restoredSession(store, r) {
  if (!r || typeof r.id !== 'string' || !store.projects.has(r.projectId) || !Array.isArray(r.events)) return null;
  const base = store.createSession(r.projectId, { sessionId: r.id });
  const s = Object.assign(base, r, {
    run: null,
    answered: new Set(Array.isArray(r.answered) ? r.answered : []),
    allowedTools: new Set(Array.isArray(r.allowedTools) ? r.allowedTools : []),
    attachments: new Map(Array.isArray(r.attachments) ? r.attachments : []),
    messages: Array.isArray(r.messages) ? r.messages : [],
    approvals: Array.isArray(r.approvals) ? r.approvals : [],
    questions: Array.isArray(r.questions) ? r.questions : [],
    pendingSteers: Array.isArray(r.pendingSteers) ? r.pendingSteers : [],
    changes: Array.isArray(r.changes) ? r.changes : [],
  });
  if (!SESSION_STATUSES.includes(s.status)) s.status = 'idle';
  if (BUSY_STATUSES.has(s.status)) {
    s.status = 'interrupted';
    for (const item of [...s.approvals, ...s.questions]) if (item.status === 'pending') item.status = 'cancelled';
    s.pendingSteers = [];
  }
  return s;
}

/** Larger than any chats a person keeps, and small enough that reading it cannot exhaust the memory. */
export const MAX_CHATS_BYTES = 256 * 1024 * 1024;

// An unusable chats file is moved aside (as the program does with its own state files), so that the next
// save cannot overwrite what may still be recovered from it.
function keepAside(file, why) {
  try {
    const aside = setAside(file);
    console.error(`standin-node: ${file} is unusable (${why}); kept aside as ${aside}, starting with the sample chats`);
  } catch (err) {
    console.error(`standin-node: ${file} is unusable (${why}) and could not be kept aside: ${err.message}`);
  }
}

/** Replaces the store's chats with the kept ones; answers false (and keeps the seeded chats) when none are kept. */
export function loadChats(store, dataDir) {
  const file = chatsFile(dataDir);
  let kept;
  try {
    const text = readKeptFile(file, MAX_CHATS_BYTES);
    if (text === null) return false;
    kept = JSON.parse(text);
    if (!kept || kept.format !== FORMAT || !Array.isArray(kept.sessions)) throw new Error('not a chats file of this node');
  } catch (err) {
    keepAside(file, err.message);
    return false;
  }
  store.sessions.clear();
  for (const r of kept.sessions) {
    try {
      if (!restoredSession(store, r)) store.sessions.delete(r?.id);
    } catch {
      // One damaged chat does not cost the others.
    }
  }
  store.usage = Array.isArray(kept.usage) ? kept.usage : [];
  return true;
}

export function forgetChats(dataDir) {
  fs.rmSync(chatsFile(dataDir), { force: true });
}

/** Saves the chats a moment after each change; `flush` writes a pending change at once. */
export function keepChats(store, dataDir) {
  let timer = null;
  const write = () => {
    timer = null;
    try {
      saveChats(store, dataDir);
    } catch (err) {
      console.error(`standin-node: cannot save the chats: ${err.message}`);
    }
  };
  store.onChange = () => {
    timer ??= setTimeout(write, WRITE_DELAY_MS);
  };
  return {
    flush() {
      if (timer === null) return;
      clearTimeout(timer);
      write();
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
