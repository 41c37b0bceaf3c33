// The node's link to a Hub account, kept in its data folder as a real node keeps it, so that a restarted
// node is still the same device, linked and back online: "fleet-link.json" holds the Hub, the id the Hub
// gave the device and the device's gateway credentials (so it is readable by its owner alone), and
// "machine-id" names this installation to the Hub, which gives a node that joins the same account again
// its device back instead of a second one. Unlinking forgets the link; a data reset forgets both.

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { writeFileAtomic } from './node-files.js';

export const fleetLinkFile = (dataDir) => path.join(dataDir, 'fleet-link.json');
const machineIdFile = (dataDir) => path.join(dataDir, 'machine-id');

const LINK_FIELDS = ['nodeId', 'hubUrl', 'gatewayUrl', 'fleetToken', 'fleetSecret'];

/** The kept link, or null: none kept, or a file that is unreadable or lacks a field (the node starts unlinked). */
export function loadFleetLink(dataDir) {
  let kept;
  try {
    kept = JSON.parse(fs.readFileSync(fleetLinkFile(dataDir), 'utf8'));
  } catch {
    return null;
  }
  if (!kept || typeof kept !== 'object') return null;
  for (const k of LINK_FIELDS) if (typeof kept[k] !== 'string' || kept[k] === '') return null;
  return Object.fromEntries(LINK_FIELDS.map((k) => [k, kept[k]]));
}

export function keepFleetLink(dataDir, link) {
  const kept = Object.fromEntries(LINK_FIELDS.map((k) => [k, String(link[k] ?? '')]));
  writeFileAtomic(fleetLinkFile(dataDir), JSON.stringify(kept, null, 2) + '\n', 0o600);
}

export function forgetFleetLink(dataDir, { machine = false } = {}) {
  fs.rmSync(fleetLinkFile(dataDir), { force: true });
  if (machine) fs.rmSync(machineIdFile(dataDir), { force: true });
}

/** This installation's id, made at its first use and kept. */
export function machineId(dataDir) {
  const file = machineIdFile(dataDir);
  try {
    const kept = fs.readFileSync(file, 'utf8').trim();
    if (/^[0-9a-f]{32}$/.test(kept)) return kept;
  } catch {
    // Not made yet.
  }
  const made = crypto.randomBytes(16).toString('hex');
  writeFileAtomic(file, made + '\n');
  return made;
}
