// Git of a project's workspace, run with the real git program. Arguments are passed as
// a list (no shell) and every user-given path goes after "--", so no input can become
// an option; branch names and hashes are checked before use.
//
// Answers (failures of git itself are answered with status 200 and an "error" text):
//   status   {entries: [{file, status "XY", index, worktree}], branch, error}
//   diff     {diff, truncated, error}
//   branches {current, detached, branches: [names]}
//   refs     {current, detached, local: [{name, current, upstream}], remote: [{name}], tags: [{name, target}]}
//   repos    {repos: [{path ("" = the workspace root), name}]}
//   log      {commits: [{hash, subject, author, date}], error}
//   show     {commit: {hash, short, subject, author, date}, files: [{file, status}], diff, truncated, error}
//   fetch / pull / push / stage / unstage / commit / checkout   {ok, stdout, error}
//   commit-message {message, error}

import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { badRequest, requireObject, requireString } from '../http-kit.js';
import { resolveInside, relOf, requireExisting, walk } from '../workspace-fs.js';

const DIFF_LIMIT = 2 * 1024 * 1024;
const SEP = '\x1f';

function git(cwd, args, { timeoutMs = 30000 } = {}) {
  return new Promise((resolve) => {
    execFile('git', args, {
      cwd,
      timeout: timeoutMs,
      maxBuffer: 16 * 1024 * 1024,
      env: {
        ...process.env,
        GIT_TERMINAL_PROMPT: '0',
        GIT_PAGER: 'cat',
        GIT_AUTHOR_NAME: process.env.GIT_AUTHOR_NAME || 'VYAgent Stand-in',
        GIT_AUTHOR_EMAIL: process.env.GIT_AUTHOR_EMAIL || 'standin@localhost',
        GIT_COMMITTER_NAME: process.env.GIT_COMMITTER_NAME || 'VYAgent Stand-in',
        GIT_COMMITTER_EMAIL: process.env.GIT_COMMITTER_EMAIL || 'standin@localhost',
      },
    }, (err, stdout, stderr) => {
      const code = err ? (typeof err.code === 'number' ? err.code : -1) : 0;
      resolve({ code, stdout: String(stdout), stderr: String(stderr || (err && code === -1 ? err.message : '')) });
    });
  });
}

const errorText = (r) => (r.stderr || r.stdout).trim() || `git exited with code ${r.code}`;
const cut = (text) => (text.length > DIFF_LIMIT ? { text: text.slice(0, DIFF_LIMIT), truncated: true } : { text, truncated: false });
const opResult = (r) => ({ ok: r.code === 0, stdout: r.stdout, error: r.code === 0 ? '' : errorText(r) });

async function repoOf(ctx, req, repo) {
  const project = ctx.store.projectOf(req);
  const root = project.workspaceRoot;
  const dir = resolveInside(root, repo || '');
  requireExisting(dir, repo || '');
  const top = await git(dir, ['rev-parse', '--show-toplevel']);
  return { root, dir, isRepo: top.code === 0 };
}

const NOT_REPO = '不是 git 仓库';

function parseStatus(out) {
  const entries = [];
  const parts = out.split('\0');
  for (let i = 0; i < parts.length; i++) {
    const item = parts[i];
    if (item.length < 4) continue;
    const index = item[0];
    const worktree = item[1];
    entries.push({ file: item.slice(3), status: `${index}${worktree}`, index, worktree });
    if (index === 'R' || index === 'C') i += 1; // the original path follows a rename
  }
  return entries;
}

async function checkBranchName(dir, name) {
  if (typeof name !== 'string' || name === '' || name.startsWith('-')) throw badRequest('not a valid branch name');
  const r = await git(dir, ['check-ref-format', '--branch', name]);
  if (r.code !== 0) throw badRequest(`not a valid branch name: ${name}`);
  return name;
}

const HASH = /^[0-9a-fA-F]{4,64}$/;

function pathsOf(body) {
  const paths = body.paths ?? [];
  if (!Array.isArray(paths) || paths.some((p) => typeof p !== 'string')) throw badRequest('"paths" must be a list of strings');
  return paths;
}

export function registerGitRoutes(router, ctx) {
  router.get('/api/v1/git/repos', (req) => {
    const root = ctx.store.projectOf(req).workspaceRoot;
    const repos = [];
    if (fs.existsSync(path.join(root, '.git'))) repos.push({ path: '', name: path.basename(root) });
    walk(root, (abs, d) => {
      if (d.isDirectory() && fs.existsSync(path.join(abs, '.git'))) repos.push({ path: relOf(root, abs), name: d.name });
    }, { skip: (name, isDir) => !isDir || name === '.git' || name === 'node_modules', maxDepth: 2 });
    return { repos };
  });

  router.get('/api/v1/git/status', async (req, res, { query }) => {
    const { dir, isRepo } = await repoOf(ctx, req, query.get('repo'));
    if (!isRepo) return { entries: [], branch: '', error: NOT_REPO };
    const args = ['status', '--porcelain=v1', '-z', '--untracked-files=all'];
    if (query.get('path')) args.push('--', query.get('path'));
    const r = await git(dir, args);
    const branch = (await git(dir, ['branch', '--show-current'])).stdout.trim();
    return r.code === 0 ? { entries: parseStatus(r.stdout), branch, error: '' } : { entries: [], branch, error: errorText(r) };
  });

  router.get('/api/v1/git/diff', async (req, res, { query }) => {
    const { dir, isRepo } = await repoOf(ctx, req, query.get('repo'));
    if (!isRepo) return { diff: '', truncated: false, error: NOT_REPO };
    const file = query.get('path');
    const staged = query.get('staged') === '1';
    let r = await git(dir, ['diff', '--no-color', ...(staged ? ['--cached'] : []), ...(file ? ['--', file] : [])]);
    if (r.code === 0 && !r.stdout && file && !staged) {
      // An untracked file has no diff against the index: show it as new.
      const untracked = await git(dir, ['ls-files', '--others', '--exclude-standard', '--', file]);
      if (untracked.stdout.trim()) r = await git(dir, ['diff', '--no-color', '--no-index', '--', '/dev/null', file]);
      if (r.code === 1) r.code = 0; // --no-index answers 1 when the files differ
    }
    if (r.code !== 0) return { diff: '', truncated: false, error: errorText(r) };
    const { text, truncated } = cut(r.stdout);
    return { diff: text, truncated, error: '' };
  });

  const refs = async (dir) => {
    const current = (await git(dir, ['branch', '--show-current'])).stdout.trim();
    const local = await git(dir, ['for-each-ref', `--format=%(refname:short)${SEP}%(upstream:short)`, 'refs/heads']);
    const remote = await git(dir, ['for-each-ref', '--format=%(refname:short)', 'refs/remotes']);
    const tags = await git(dir, ['for-each-ref', `--format=%(refname:short)${SEP}%(objectname:short)`, 'refs/tags']);
    const lines = (r) => r.stdout.split('\n').filter(Boolean);
    return {
      current,
      detached: current === '',
      local: lines(local).map((l) => {
        const [name, upstream] = l.split(SEP);
        return { name, current: name === current, upstream: upstream || '' };
      }),
      remote: lines(remote).filter((n) => !n.endsWith('/HEAD')).map((name) => ({ name })),
      tags: lines(tags).map((l) => {
        const [name, target] = l.split(SEP);
        return { name, target };
      }),
    };
  };

  router.get('/api/v1/git/refs', async (req, res, { query }) => {
    const { dir, isRepo } = await repoOf(ctx, req, query.get('repo'));
    if (!isRepo) return { current: '', detached: false, local: [], remote: [], tags: [], error: NOT_REPO };
    return refs(dir);
  });

  router.get('/api/v1/git/branches', async (req, res, { query }) => {
    const { dir, isRepo } = await repoOf(ctx, req, query.get('repo'));
    if (!isRepo) return { current: '', detached: false, branches: [], error: NOT_REPO };
    const r = await refs(dir);
    return { current: r.current, detached: r.detached, branches: r.local.map((b) => b.name) };
  });

  router.get('/api/v1/git/log', async (req, res, { query }) => {
    const { dir, isRepo } = await repoOf(ctx, req, query.get('repo'));
    if (!isRepo) return { commits: [], error: NOT_REPO };
    const max = Math.min(Math.max(Number(query.get('max')) || 60, 1), 1000);
    const file = query.get('path');
    const r = await git(dir, ['log', `-n${max}`, `--format=%H${SEP}%s${SEP}%an${SEP}%aI`, ...(file ? ['--', file] : [])]);
    if (r.code !== 0) {
      // A repository without commits has no history yet; that is not a failure.
      const empty = /does not have any commits/.test(r.stderr);
      return { commits: [], error: empty ? '' : errorText(r) };
    }
    return {
      commits: r.stdout.split('\n').filter(Boolean).map((l) => {
        const [hash, subject, author, date] = l.split(SEP);
        return { hash, subject, author, date };
      }),
      error: '',
    };
  });

  router.get('/api/v1/git/show', async (req, res, { query }) => {
    const hash = query.get('hash') || '';
    if (!HASH.test(hash)) throw badRequest('"hash" must be a commit hash');
    const { dir, isRepo } = await repoOf(ctx, req, query.get('repo'));
    if (!isRepo) return { commit: null, files: [], diff: '', truncated: false, error: NOT_REPO };
    const head = await git(dir, ['show', '-s', `--format=%H${SEP}%h${SEP}%s${SEP}%an${SEP}%aI`, hash]);
    if (head.code !== 0) return { commit: null, files: [], diff: '', truncated: false, error: errorText(head) };
    const [full, short, subject, author, date] = head.stdout.trim().split(SEP);
    const names = await git(dir, ['show', '--format=', '--name-status', hash]);
    const files = names.stdout.split('\n').filter(Boolean).map((l) => {
      const cols = l.split('\t');
      return { file: cols.at(-1), status: cols[0][0] };
    });
    const file = query.get('path');
    const body = await git(dir, ['show', '--format=', '--no-color', hash, ...(file ? ['--', file] : [])]);
    const { text, truncated } = cut(body.stdout);
    return { commit: { hash: full, short, subject, author, date }, files, diff: text, truncated, error: '' };
  });

  const withRepo = (handler, { touchesFiles = false } = {}) => async (req, res, { body }) => {
    requireObject(body);
    const repo = typeof body.repo === 'string' ? body.repo : '';
    const { dir, isRepo } = await repoOf(ctx, req, repo);
    if (!isRepo) return { ok: false, stdout: '', error: NOT_REPO };
    const answer = await handler(dir, body);
    // A pull or a checkout rewrites files of the working tree: editors open on them must hear of it.
    if (touchesFiles) ctx.fileEvents.below(ctx.store.projectOf(req), repo.replace(/^\/+|\/+$/g, ''));
    return answer;
  };

  router.post('/api/v1/git/fetch', withRepo(async (dir) => opResult(await git(dir, ['fetch', '--all', '--prune'], { timeoutMs: 120000 }))));
  router.post('/api/v1/git/pull', withRepo(async (dir) => opResult(await git(dir, ['pull', '--ff-only'], { timeoutMs: 120000 })), { touchesFiles: true }));
  router.post('/api/v1/git/push', withRepo(async (dir) => opResult(await git(dir, ['push'], { timeoutMs: 120000 }))));
  router.post('/api/v1/git/stage', withRepo(async (dir, body) => {
    const paths = pathsOf(body);
    return opResult(await git(dir, paths.length ? ['add', '--', ...paths] : ['add', '-A']));
  }));
  router.post('/api/v1/git/unstage', withRepo(async (dir, body) => {
    const paths = pathsOf(body);
    const hasHead = (await git(dir, ['rev-parse', '--verify', '-q', 'HEAD'])).code === 0;
    const args = hasHead ? ['reset', '-q', 'HEAD', '--', ...paths] : ['rm', '-r', '-q', '--cached', '--', ...(paths.length ? paths : ['.'])];
    return opResult(await git(dir, args));
  }));
  router.post('/api/v1/git/commit', withRepo(async (dir, body) => {
    const message = requireString(body, 'message');
    return opResult(await git(dir, ['commit', '-m', message]));
  }));
  router.post('/api/v1/git/commit-message', withRepo(async (dir) => {
    const r = await git(dir, ['diff', '--cached', '--name-only']);
    const files = r.stdout.split('\n').filter(Boolean);
    if (files.length === 0) return { message: '', error: '没有已暂存的改动' };
    const names = files.slice(0, 3).map((f) => path.basename(f)).join(', ');
    return { message: `Update ${names}${files.length > 3 ? ` and ${files.length - 3} more` : ''}`, error: '' };
  }));
  router.post('/api/v1/git/checkout', withRepo(async (dir, body) => {
    const branch = await checkBranchName(dir, body.branch);
    const create = body.create === true;
    return opResult(await git(dir, create ? ['checkout', '-b', branch] : ['checkout', branch, '--']));
  }, { touchesFiles: true }));
}
