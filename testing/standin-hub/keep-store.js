// The development Hub's data kept in its data folder ("hub-data.json"), so that what a developer changes on
// it (a nickname, read marks, schedules, orders) and the seeded dates stay across restarts: seeded once, at
// the first start. Written whole through a temporary file before the Hub answers a request that changed
// something, and a moment after changes the Hub makes by itself (a schedule's run). What is only good for a
// moment (verification codes, captchas) is not kept; the sign-ins have their own file. A file that cannot
// be read is kept aside, and the Hub starts from its seed; a temporary file that a killed save left behind
// is removed at start.

import path from 'node:path';
import { readKeptFile, setAside } from '../standin-node/lib/kept-file.js';
import { removeTornTemps, writeFileAtomic } from '../standin-node/lib/node-files.js';

export const STORE_FILE = 'hub-data.json';
const FORMAT = 1;
const MAX_BYTES = 64 * 1024 * 1024;
const TRANSIENT = new Set(['tokens', 'codes', 'captchas', 'codeSends', 'codeLimits']);

// Maps and sets travel as tagged lists.
const encode = (_key, value) =>
  value instanceof Map ? { $map: [...value] } : value instanceof Set ? { $set: [...value] } : value;
const decode = (_key, value) =>
  value && typeof value === 'object' && !Array.isArray(value)
    ? Array.isArray(value.$map) ? new Map(value.$map) : Array.isArray(value.$set) ? new Set(value.$set) : value
    : value;

function serialized(store) {
  const kept = {};
  for (const [key, value] of Object.entries(store)) if (typeof value !== 'function' && !TRANSIENT.has(key)) kept[key] = value;
  return JSON.stringify({ format: FORMAT, store: kept }, encode);
}

function keepAside(file, why) {
  try {
    const aside = setAside(file);
    console.error(`standin-hub: ${file} is unusable (${why}); kept aside as ${aside}, starting from the seed`);
  } catch (err) {
    console.error(`standin-hub: ${file} is unusable (${why}) and could not be kept aside: ${err.message}`);
  }
}

/** The kept data, or null (none yet, or kept aside as unusable). Never follows a link or waits on a pipe. */
function readKept(file) {
  try {
    const text = readKeptFile(file, MAX_BYTES);
    if (text === null) return null;
    const kept = JSON.parse(text, decode);
    if (!kept || kept.format !== FORMAT || !kept.store || typeof kept.store !== 'object') throw new Error('not a Hub data file');
    return kept.store;
  } catch (err) {
    keepAside(file, err.message);
    return null;
  }
}

/**
 * Puts the kept data in place of the seed in `store` (in place: the routes hold the object) and keeps it
 * from now on. Answers {restored, save(), stop()}.
 */
export function keepHubStore(store, dataDir) {
  const file = path.join(dataDir, STORE_FILE);
  removeTornTemps(file);
  const kept = readKept(file);
  if (kept) {
    for (const [key, value] of Object.entries(kept)) {
      if (!TRANSIENT.has(key) && key in store && typeof store[key] !== 'function') store[key] = value;
    }
  }
  let last = null;
  const save = () => {
    const text = serialized(store);
    if (text === last) return;
    try {
      writeFileAtomic(file, text, 0o600);
      last = text;
    } catch (err) {
      console.error(`standin-hub: cannot keep its data: ${err.message}`);
    }
  };
  save();
  const timer = setInterval(save, 1000);
  timer.unref();
  return {
    restored: !!kept,
    save,
    stop() {
      clearInterval(timer);
      save();
    },
  };
}
