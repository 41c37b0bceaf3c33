// Folders of the machine (for the folder picker) and the files of a project's workspace,
// plus file tickets: short-lived, unguessable links that a media element or a viewer can
// fetch without the bearer header (GET /file-ticket/<ticket>, with Range support).

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError, badRequest, conflict, notFound, requireObject, requireString, requireStringList } from '../http-kit.js';
import {
  resolveInside, relOf, requireExisting, statOrNull, entryOf, listEntries, readTextPreview, walk, skipIgnored, grep,
  mimeOf, requirePlainName,
} from '../workspace-fs.js';
import { buildZip } from '../zip.js';
import { fileVersion } from '../file-events.js';

const DIR_LIST_LIMIT = 2000;
const DOWNLOAD_LIMIT = 64 * 1024 * 1024;
const ZIP_LIMIT = 64 * 1024 * 1024;
const TICKET_TTL_MS = 10 * 60 * 1000;

function requireAbsoluteDir(p, fallback) {
  const dir = p ? path.resolve(p) : fallback;
  if (p && !path.isAbsolute(p)) throw badRequest('path must be absolute');
  const st = statOrNull(dir);
  if (!st) throw notFound(`no such folder: ${dir}`);
  if (!st.isDirectory()) throw badRequest(`not a folder: ${dir}`);
  return dir;
}

function rootOf(ctx, req) {
  const project = ctx.store.projectOf(req);
  fs.mkdirSync(project.workspaceRoot, { recursive: true });
  return project.workspaceRoot;
}

// A write that names the state of the file it was edited from (`expected` {size, mtime}, or null for "no
// file there") is refused with 409 file_changed when the file on disk is no longer that one, so an editor
// never writes its older text over a newer file.
function checkExpected(body, abs) {
  if (!('expected' in body)) return;
  const want = body.expected;
  if (want !== null && (typeof want !== 'object' || Array.isArray(want))) throw badRequest('"expected" must be {size, mtime} or null');
  const st = statOrNull(abs);
  const now = st && st.isFile() ? fileVersion(st) : null;
  const same = want === null ? now === null : now !== null && now.size === want.size && now.mtime === want.mtime;
  if (!same) throw conflict('file_changed', 'the file changed on disk since it was read');
}

// A destination that would overwrite nothing: "a.txt" → "a copy.txt", "a copy 2.txt", …
function freeName(dir, name) {
  if (!statOrNull(path.join(dir, name))) return name;
  const ext = path.extname(name);
  const stem = name.slice(0, name.length - ext.length);
  for (let i = 1; ; i++) {
    const candidate = `${stem} copy${i > 1 ? ` ${i}` : ''}${ext}`;
    if (!statOrNull(path.join(dir, candidate))) return candidate;
  }
}

const isInside = (parent, child) => child === parent || child.startsWith(parent + path.sep);

export function registerFileRoutes(router, ctx) {
  const projectOf = (req) => ctx.store.projectOf(req);
  const tell = (req, rels) => ctx.fileEvents.changed(projectOf(req), rels);
  // ---- machine folders ----

  router.get('/api/v1/fs/list', (req, res, { query }) => {
    const dir = requireAbsoluteDir(query.get('path'), ctx.store.defaultProject()?.workspaceRoot ?? ctx.config.workspace);
    const all = listEntries(dir, (abs) => abs, { hideInternal: false });
    const parent = path.dirname(dir);
    const listing = { path: dir, roots: ['/'], entries: all.slice(0, DIR_LIST_LIMIT), truncated: all.length > DIR_LIST_LIMIT, total: all.length };
    if (parent !== dir) listing.parent = parent;
    return listing;
  });

  router.get('/api/v1/fs/search', (req, res, { query }) => {
    const dir = requireAbsoluteDir(query.get('path'), ctx.config.workspace);
    const q = (query.get('q') || '').trim().toLowerCase();
    if (!q) throw badRequest('"q" is required');
    const limit = Math.min(Number(query.get('limit')) || 200, 2000);
    const hits = [];
    let total = 0;
    let visited = 0;
    walk(dir, (abs, d) => {
      visited += 1;
      if (!d.name.toLowerCase().includes(q)) return;
      total += 1;
      if (hits.length < limit) hits.push(entryOf(abs, abs));
    }, { skip: skipIgnored(false), stop: () => visited > 50000, maxDepth: 6 });
    return { entries: hits, truncated: total > hits.length, total };
  });

  router.post('/api/v1/fs/mkdir', (req, res, { body }) => {
    requireObject(body);
    const dir = requireAbsoluteDir(requireString(body, 'path'));
    const name = requirePlainName(body.name);
    const target = path.join(dir, name);
    if (statOrNull(target)) throw conflict('exists', `already exists: ${target}`);
    fs.mkdirSync(target);
    return { path: target, name };
  });

  // ---- workspace files ----

  router.get('/api/v1/files', (req, res, { query }) => {
    const root = rootOf(ctx, req);
    const rel = query.get('path') || '';
    const abs = resolveInside(root, rel);
    const st = requireExisting(abs, rel);
    if (!st.isDirectory()) throw badRequest(`not a folder: ${rel}`);
    return { path: relOf(root, abs), entries: listEntries(abs, (a) => relOf(root, a)) };
  });

  router.get('/api/v1/files/content', (req, res, { query }) => {
    const root = rootOf(ctx, req);
    const rel = requireQueryPath(query);
    const abs = resolveInside(root, rel);
    requireExisting(abs, rel);
    return { path: relOf(root, abs), ...readTextPreview(abs) };
  });

  router.get('/api/v1/files/download', (req, res, { query }) => {
    const root = rootOf(ctx, req);
    const rel = requireQueryPath(query);
    const abs = resolveInside(root, rel);
    const st = requireExisting(abs, rel);
    if (st.isDirectory()) throw badRequest('path is a folder');
    if (st.size > DOWNLOAD_LIMIT) throw new HttpError(413, 'too_large', `file exceeds ${DOWNLOAD_LIMIT} bytes`);
    return { name: path.basename(abs), base64: fs.readFileSync(abs).toString('base64'), size: st.size };
  });

  router.post('/api/v1/files/ticket', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const rel = requireString(body, 'path');
    const abs = resolveInside(root, rel);
    const st = requireExisting(abs, rel);
    if (!st.isFile()) throw badRequest('path is not a file');
    const ticket = crypto.randomBytes(24).toString('hex');
    const expires = Date.now() + TICKET_TTL_MS;
    ctx.tickets.set(ticket, { abs, expires });
    return {
      url: `/file-ticket/${ticket}`,
      mime: mimeOf(abs),
      size: st.size,
      expires,
      etag: `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}"`,
    };
  });

  router.put('/api/v1/files/content', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const rel = requireString(body, 'path');
    if (typeof body.content !== 'string') throw badRequest('"content" must be a string');
    const abs = resolveInside(root, rel);
    if (statOrNull(abs)?.isDirectory()) throw badRequest('path is a folder');
    checkExpected(body, abs);
    fs.mkdirSync(path.dirname(abs), { recursive: true });
    fs.writeFileSync(abs, body.content);
    tell(req, [relOf(root, abs)]);
    return entryOf(abs, relOf(root, abs));
  });

  router.post('/api/v1/files/binary', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const rel = requireString(body, 'path');
    if (typeof body.base64 !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(body.base64.replace(/\s/g, ''))) {
      throw badRequest('"base64" must be Base64 text');
    }
    const abs = resolveInside(root, rel);
    if (statOrNull(abs)?.isDirectory()) throw badRequest('path is a folder');
    fs.mkdirSync(path.dirname(abs), { recursive: true });
    fs.writeFileSync(abs, Buffer.from(body.base64, 'base64'));
    tell(req, [relOf(root, abs)]);
    return entryOf(abs, relOf(root, abs));
  });

  router.post('/api/v1/files/dir', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const abs = resolveInside(root, requireString(body, 'path'));
    if (statOrNull(abs) && !statOrNull(abs).isDirectory()) throw conflict('exists', 'a file with that name exists');
    fs.mkdirSync(abs, { recursive: true });
    tell(req, [relOf(root, abs)]);
    return entryOf(abs, relOf(root, abs));
  });

  router.post('/api/v1/files/create', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const rel = requireString(body, 'path');
    const content = body.content ?? '';
    if (typeof content !== 'string') throw badRequest('"content" must be a string');
    const abs = resolveInside(root, rel);
    if (statOrNull(abs)) throw conflict('exists', `already exists: ${rel}`);
    fs.mkdirSync(path.dirname(abs), { recursive: true });
    fs.writeFileSync(abs, content, { flag: 'wx' });
    tell(req, [relOf(root, abs)]);
    return entryOf(abs, relOf(root, abs));
  });

  // Multi-path actions go as far as they can: a path that fails is listed with its error and the others
  // still happen. A path outside the workspace refuses the whole request.
  const failure = (rel, err) => ({ path: rel, error: err instanceof Error ? err.message : String(err) });

  router.post('/api/v1/files/delete', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const targets = requireStringList(body, 'paths').map((rel) => {
      const abs = resolveInside(root, rel);
      if (abs === root) throw badRequest('the workspace root cannot be deleted');
      return { rel, abs };
    });
    const deleted = [];
    const failed = [];
    for (const { rel, abs } of targets) {
      try {
        requireExisting(abs, rel);
        fs.rmSync(abs, { recursive: true, force: true });
        deleted.push(relOf(root, abs));
      } catch (err) {
        failed.push(failure(rel, err));
      }
    }
    tell(req, deleted);
    return { deleted, failed };
  });

  router.post('/api/v1/files/rename', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const rel = requireString(body, 'path');
    const abs = resolveInside(root, rel);
    if (abs === root) throw badRequest('the workspace root cannot be renamed');
    requireExisting(abs, rel);
    const target = path.join(path.dirname(abs), requirePlainName(body.name));
    if (target !== abs && statOrNull(target)) throw conflict('exists', `already exists: ${body.name}`);
    fs.renameSync(abs, target);
    tell(req, [relOf(root, abs), relOf(root, target)]);
    return { from: relOf(root, abs), path: relOf(root, target) };
  });

  const transfer = (kind) => (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const destRel = typeof body.dest === 'string' ? body.dest : '';
    const dest = resolveInside(root, destRel);
    if (!requireExisting(dest, destRel).isDirectory()) throw badRequest('"dest" is not a folder');
    const sources = requireStringList(body, 'paths').map((rel) => {
      const abs = resolveInside(root, rel);
      if (abs === root) throw badRequest('the workspace root cannot be moved or copied');
      return { rel, abs };
    });
    const done = [];
    const failed = [];
    for (const { rel, abs } of sources) {
      try {
        requireExisting(abs, rel);
        if (isInside(abs, dest)) throw badRequest(`cannot ${kind} a folder into itself: ${rel}`);
        const sameFolder = path.dirname(abs) === dest;
        if (kind === 'move') {
          if (sameFolder) continue;
          const target = path.join(dest, path.basename(abs));
          if (statOrNull(target)) throw conflict('exists', `already exists in the destination: ${path.basename(abs)}`);
          fs.renameSync(abs, target);
          done.push({ from: relOf(root, abs), to: relOf(root, target) });
        } else {
          // Copies over a same-named entry (the client asked the user first); a copy
          // into its own folder gets a free name instead of overwriting its source.
          const name = sameFolder ? freeName(dest, path.basename(abs)) : path.basename(abs);
          const target = path.join(dest, name);
          fs.cpSync(abs, target, { recursive: true, force: true });
          done.push({ from: relOf(root, abs), to: relOf(root, target) });
        }
      } catch (err) {
        failed.push(failure(rel, err));
      }
    }
    tell(req, done.flatMap(({ from, to }) => (kind === 'move' ? [from, to] : [to])));
    return kind === 'move' ? { moved: done, failed } : { copied: done, failed };
  };
  router.post('/api/v1/files/move', transfer('move'));
  router.post('/api/v1/files/copy', transfer('copy'));

  router.post('/api/v1/files/zip', (req, res, { body }) => {
    requireObject(body);
    const root = rootOf(ctx, req);
    const paths = requireStringList(body, 'paths');
    if (paths.length === 0) throw badRequest('"paths" is empty');
    // Each selected entry lands at the top of the archive under its own name.
    const entries = [];
    let total = 0;
    const add = (abs, base) => {
      const st = fs.statSync(abs);
      const name = path.relative(base, abs).split(path.sep).join('/');
      if (st.isDirectory()) {
        entries.push({ name: `${name}/`, data: null, mtime: st.mtime });
        return;
      }
      total += st.size;
      if (total > ZIP_LIMIT) throw new HttpError(413, 'too_large', `selection exceeds ${ZIP_LIMIT} bytes`);
      entries.push({ name, data: fs.readFileSync(abs), mtime: st.mtime });
    };
    for (const rel of paths) {
      const abs = resolveInside(root, rel);
      if (abs === root) throw badRequest('select files or folders inside the workspace');
      requireExisting(abs, rel);
      const base = path.dirname(abs);
      add(abs, base);
      if (fs.statSync(abs).isDirectory()) walk(abs, (a) => add(a, base), { skip: (n) => n === '.git' });
    }
    const name = paths.length === 1 && paths[0] ? `${path.basename(paths[0])}.zip` : `${path.basename(root) || 'files'}.zip`;
    return { name, base64: buildZip(entries).toString('base64') };
  });

  router.get('/api/v1/files/search', (req, res, { query }) => {
    const root = rootOf(ctx, req);
    const q = (query.get('q') || '').trim().toLowerCase();
    if (!q) return [];
    const hits = [];
    walk(root, (abs, d) => {
      if (hits.length < 200 && d.name.toLowerCase().includes(q)) {
        hits.push({ path: relOf(root, abs), type: d.isDirectory() ? 'dir' : 'file' });
      }
    }, { skip: skipIgnored(false), stop: () => hits.length >= 200 });
    return hits;
  });

  // Answer: {matches: [{path, line, text, ranges: [{start, end}]}], files, total, ms,
  // engine "node", truncated, timedOut}.
  router.get('/api/v1/files/grep', (req, res, { query }) => {
    const root = rootOf(ctx, req);
    const q = query.get('q') || '';
    if (!q) throw badRequest('"q" is required');
    const startRel = query.get('path') || '';
    const start = resolveInside(root, startRel);
    requireExisting(start, startRel);
    return grep(root, start, q, {
      regex: query.get('regex') === '1',
      caseSensitive: query.get('case') === '1',
      includeIgnored: query.get('ignored') === '1',
    });
  });
}

function requireQueryPath(query) {
  const rel = query.get('path');
  if (!rel) throw badRequest('"path" is required');
  return rel;
}

// GET /file-ticket/<ticket>: no bearer (the ticket is the credential), Range for media.
export function serveTicket(ctx, req, res, ticket) {
  const entry = ctx.tickets.get(ticket);
  if (!entry || entry.expires < Date.now()) {
    ctx.tickets.delete(ticket);
    throw notFound('unknown or expired file ticket');
  }
  const st = statOrNull(entry.abs);
  if (!st || !st.isFile()) throw notFound('the file is gone');
  res.setHeader('Content-Type', mimeOf(entry.abs));
  res.setHeader('Accept-Ranges', 'bytes');
  res.setHeader('Cache-Control', 'no-store');
  res.setHeader('ETag', `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}"`);
  let start = 0;
  let end = st.size - 1;
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
  if (range && (range[1] || range[2])) {
    if (range[1]) {
      start = Number(range[1]);
      if (range[2]) end = Math.min(Number(range[2]), st.size - 1);
    } else {
      start = Math.max(0, st.size - Number(range[2]));
    }
    if (start >= st.size || start > end) {
      res.statusCode = 416;
      res.setHeader('Content-Range', `bytes */${st.size}`);
      res.end();
      return;
    }
    res.statusCode = 206;
    res.setHeader('Content-Range', `bytes ${start}-${end}/${st.size}`);
  } else {
    res.statusCode = 200;
  }
  res.setHeader('Content-Length', st.size === 0 ? 0 : end - start + 1);
  if (req.method === 'HEAD' || st.size === 0) {
    res.end();
    return;
  }
  fs.createReadStream(entry.abs, { start, end }).pipe(res);
}
