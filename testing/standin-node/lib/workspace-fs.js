// Paths inside a project's workspace. Clients send "/"-separated paths relative to the
// workspace root ("" is the root). A leading "/" is read as relative too; ".." segments,
// NUL bytes and symbolic links that lead outside the root are refused, so no request
// reaches a file outside the workspace.

import fs from 'node:fs';
import path from 'node:path';
import { HttpError, badRequest } from './http-kit.js';

export const TEXT_LIMIT = 2 * 1024 * 1024;
const HIDDEN = new Set(['.git']);

export function resolveInside(root, rel) {
  if (rel === undefined || rel === null) rel = '';
  if (typeof rel !== 'string') throw badRequest('path must be a string');
  if (rel.includes('\0')) throw badRequest('path contains a NUL byte');
  const parts = rel.split('/').filter((p) => p !== '' && p !== '.');
  if (parts.includes('..')) throw new HttpError(400, 'path_outside_workspace', `path leaves the workspace: ${rel}`);
  const abs = path.join(root, ...parts);
  assertRealInside(root, abs, rel);
  return abs;
}

// The deepest existing ancestor decides where a path really leads.
function assertRealInside(root, abs, rel) {
  const realRoot = fs.realpathSync(root);
  let probe = abs;
  for (;;) {
    try {
      const real = fs.realpathSync(probe);
      if (real !== realRoot && !real.startsWith(realRoot + path.sep)) {
        throw new HttpError(400, 'path_outside_workspace', `path leaves the workspace: ${rel}`);
      }
      return;
    } catch (err) {
      if (err instanceof HttpError) throw err;
      const parent = path.dirname(probe);
      if (parent === probe) return;
      probe = parent;
    }
  }
}

export function relOf(root, abs) {
  return path.relative(root, abs).split(path.sep).join('/');
}

export function statOrNull(abs) {
  try {
    return fs.statSync(abs);
  } catch {
    return null;
  }
}

export function requireExisting(abs, rel) {
  const st = statOrNull(abs);
  if (!st) throw new HttpError(404, 'not_found', `no such file or folder: ${rel}`);
  return st;
}

export function entryOf(abs, relPath, st = fs.statSync(abs)) {
  return {
    name: path.basename(abs),
    path: relPath,
    type: st.isDirectory() ? 'dir' : 'file',
    size: st.isDirectory() ? 0 : st.size,
    mtime: st.mtime.toISOString(),
  };
}

// Folders first, then by name.
export function listEntries(absDir, toPath, { hideInternal = true } = {}) {
  const out = [];
  for (const dirent of fs.readdirSync(absDir, { withFileTypes: true })) {
    if (hideInternal && HIDDEN.has(dirent.name)) continue;
    const abs = path.join(absDir, dirent.name);
    const st = statOrNull(abs);
    if (!st) continue;
    out.push(entryOf(abs, toPath(abs, dirent.name), st));
  }
  out.sort((a, b) => (a.type === b.type ? a.name.localeCompare(b.name) : a.type === 'dir' ? -1 : 1));
  return out;
}

export function looksBinary(buf) {
  const n = Math.min(buf.length, 8000);
  for (let i = 0; i < n; i++) if (buf[i] === 0) return true;
  return false;
}

export function readTextPreview(abs) {
  const st = fs.statSync(abs);
  if (st.isDirectory()) throw badRequest('path is a folder');
  const fd = fs.openSync(abs, 'r');
  try {
    const size = Math.min(st.size, TEXT_LIMIT);
    const buf = Buffer.alloc(size);
    fs.readSync(fd, buf, 0, size, 0);
    const binary = looksBinary(buf);
    return {
      content: binary ? '' : buf.toString('utf8'), size: st.size, binary, truncated: st.size > TEXT_LIMIT, mtime: st.mtime.toISOString(),
    };
  } finally {
    fs.closeSync(fd);
  }
}

// Depth-first walk; skip(name, isDir) leaves entries out; stop() ends early.
export function walk(absDir, visit, { skip = () => false, stop = () => false, depth = 0, maxDepth = 12 } = {}) {
  if (depth > maxDepth || stop()) return;
  let dirents;
  try {
    dirents = fs.readdirSync(absDir, { withFileTypes: true });
  } catch {
    return;
  }
  dirents.sort((a, b) => a.name.localeCompare(b.name));
  for (const d of dirents) {
    if (stop()) return;
    if (d.isSymbolicLink()) continue; // never follow links out of the tree
    if (skip(d.name, d.isDirectory())) continue;
    const abs = path.join(absDir, d.name);
    visit(abs, d);
    if (d.isDirectory()) walk(abs, visit, { skip, stop, depth: depth + 1, maxDepth });
  }
}

const IGNORED_DIRS = new Set(['.git', 'node_modules', 'dist', 'build', '.cache', '__pycache__']);
export const skipIgnored = (includeIgnored) => (name, isDir) =>
  name === '.git' || (!includeIgnored && isDir && IGNORED_DIRS.has(name));

export function grep(root, startAbs, q, { regex = false, caseSensitive = false, includeIgnored = false } = {}) {
  const started = Date.now();
  let re;
  try {
    re = new RegExp(regex ? q : q.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), caseSensitive ? 'g' : 'gi');
  } catch (err) {
    throw badRequest(`invalid regular expression: ${err.message}`);
  }
  const MAX_MATCHES = 500;
  const DEADLINE_MS = 5000;
  const matches = [];
  const files = new Set();
  let truncated = false;
  let timedOut = false;
  walk(startAbs, (abs, d) => {
    if (!d.isFile()) return;
    if (Date.now() - started > DEADLINE_MS) {
      timedOut = true;
      return;
    }
    let buf;
    try {
      if (fs.statSync(abs).size > TEXT_LIMIT) return;
      buf = fs.readFileSync(abs);
    } catch {
      return;
    }
    if (looksBinary(buf)) return;
    const lines = buf.toString('utf8').split('\n');
    for (let i = 0; i < lines.length; i++) {
      const text = lines[i].replace(/\r$/, '');
      const ranges = [];
      re.lastIndex = 0;
      for (let m = re.exec(text); m; m = re.exec(text)) {
        if (m[0].length === 0) {
          re.lastIndex++;
          continue;
        }
        ranges.push({ start: m.index, end: m.index + m[0].length });
      }
      if (ranges.length === 0) continue;
      if (matches.length >= MAX_MATCHES) {
        truncated = true;
        return;
      }
      files.add(abs);
      matches.push({ path: relOf(root, abs), line: i + 1, text: text.slice(0, 1000), ranges });
    }
  }, { skip: skipIgnored(includeIgnored), stop: () => truncated || timedOut });
  return { matches, files: files.size, total: matches.length, ms: Date.now() - started, engine: 'node', truncated, timedOut };
}

const MIME = {
  txt: 'text/plain', md: 'text/markdown', html: 'text/html', htm: 'text/html', css: 'text/css',
  js: 'text/javascript', mjs: 'text/javascript', json: 'application/json', xml: 'application/xml', csv: 'text/csv',
  svg: 'image/svg+xml', png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', ico: 'image/x-icon', avif: 'image/avif', pdf: 'application/pdf', zip: 'application/zip',
  mp4: 'video/mp4', m4v: 'video/mp4', webm: 'video/webm', ogv: 'video/ogg', mov: 'video/quicktime',
  mp3: 'audio/mpeg', wav: 'audio/wav', m4a: 'audio/mp4', aac: 'audio/aac', flac: 'audio/flac', ogg: 'audio/ogg',
  oga: 'audio/ogg', opus: 'audio/ogg', weba: 'audio/webm',
};

export function mimeOf(name) {
  const ext = path.extname(name).slice(1).toLowerCase();
  return MIME[ext] || 'application/octet-stream';
}

// A name typed by the user for rename or a new folder: one path segment.
export function requirePlainName(name) {
  if (typeof name !== 'string' || name.trim() === '' || name === '.' || name === '..' || /[/\\\0]/.test(name)) {
    throw badRequest(`not a valid name: ${JSON.stringify(name)}`);
  }
  return name;
}
