// The development Hub's data kept in its data folder ("hub-data.json"), so that what a developer changes on
// it (a nickname, read marks, schedules, orders) and the seeded dates stay across restarts: seeded once, at
// the first start. Written whole through a temporary file before the Hub answers a request that changed
// something, and a moment after changes the Hub makes by itself (a schedule's run). What is only good for a
// moment (verification codes, captchas) is not kept; the sign-ins have their own file. A file that cannot
// be read is kept aside, and the Hub starts from its seed.

import fs from 'node:fs';
import path from 'node:path';
import { writeFileAtomic } from '../standin-node/lib/node-files.js';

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
  const aside = `${file}.broken-${Math.floor(Date.now() / 1000)}`;
  try {
    fs.renameSync(file, aside);
    console.error(`standin-hub: ${file} is unusable (${why}); kept aside as ${aside}, starting from the seed`);
  } catch (err) {
    console.error(`standin-hub: ${file} is unusable (${why}) and could not be kept aside: ${err.message}`);
  }
}

/** The kept data, or null (none yet, or kept aside as unusable). Never follows a link or waits on a pipe. */
function readKept(file) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    keepAside(file, err.code === 'ELOOP' ? 'a link, not a regular file' : err.message);
    return null;
  }
  try {
    const info = fs.fstatSync(fd);
    if (!info.isFile()) throw new Error('not a regular file');
    if (info.size > MAX_BYTES) throw new Error(`larger than ${MAX_BYTES} bytes`);
    const kept = JSON.parse(fs.readFileSync(fd, 'utf8'), decode);
    if (!kept || kept.format !== FORMAT || !kept.store || typeof kept.store !== 'object') throw new Error('not a Hub data file');
    return kept.store;
  } catch (err) {
    keepAside(file, err.message);
    return null;
  } finally {
    fs.closeSync(fd);
  }
}

/**
 * Puts the kept data in place of the seed in `store` (in place: the routes hold the object) and keeps it
 * from now on. Answers {restored, save(), stop()}.
 */
export function keepHubStore(store, dataDir) {
  const file = path.join(dataDir, STORE_FILE);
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
