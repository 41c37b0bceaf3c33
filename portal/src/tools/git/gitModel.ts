// The git panel's rules that do not need React: which repository is chosen, what an operation's answer
// means, how commit files and dates are shown.

import { punctuation } from '../../i18n';
import type { ConsoleLabelKey, ConsoleLabels } from '../../ui/labels';

export interface GitRepo {
  path: string;
  name: string;
}

export interface GitStatusEntry {
  file: string;
  status: string;
  index?: string;
  worktree?: string;
}

export interface GitOpResult {
  ok?: boolean;
  stdout?: string;
  error?: string;
}

export interface GitCommitSummary {
  hash: string;
  subject?: string;
  author?: string;
  date?: string;
}

export const LOG_SIZE = 60;

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : String((e as { message?: unknown })?.message ?? e ?? ''));

/** The node lacks the operation: it says it does not know the command, or that it is unsupported. */
export function isNodeTooOld(errorOrText: unknown): boolean {
  const text = messageOf(errorOrText);
  const lower = text.toLowerCase();
  return text.includes('未知指令') || lower.includes('unknown command') || lower.includes('unsupported');
}

export { messageOf as gitErrorText };

/** The root when nothing is listed; else the previous choice when still listed, else the root when listed, else the first. */
export function chooseRepo(repos: readonly GitRepo[], previous: string): string {
  if (repos.length === 0) return '';
  if (repos.some((r) => r.path === previous)) return previous;
  if (repos.some((r) => r.path === '')) return '';
  return repos[0].path;
}

export const repoOptionLabel = (r: GitRepo) => (r.path === '' ? r.name : `${r.name} · ${r.path}`);

/** The node's answer as success (with the first line of its output) or failure (with its error). */
export function opOutcome(result: GitOpResult | null | undefined, failed: string): { ok: true; notice: string } | { ok: false; error: string } {
  const r = result ?? {};
  if (r.ok !== false && !r.error) return { ok: true, notice: String(r.stdout ?? '').split('\n')[0].trim() };
  return { ok: false, error: r.error || failed };
}

/** A path of the repository as the workspace sees it. */
export const joinRepoPath = (repo: string, file: string) => (repo ? repo.replace(/\/+$/, '') + '/' + file : file);

/** The repository argument of a node call: none for the workspace root. */
export const repoArg = (repo: string) => (repo ? repo : undefined);

export const canStage = (e: GitStatusEntry) => (!!e.worktree && e.worktree !== ' ') || e.status === '??';
export const canUnstage = (e: GitStatusEntry) => !!e.index && e.index !== ' ' && e.index !== '?';

const STATUS_WORDS: Readonly<Record<string, ConsoleLabelKey>> = {
  A: 'gitStatusAdded',
  M: 'gitStatusModified',
  D: 'gitStatusDeleted',
  R: 'gitStatusRenamed',
  C: 'gitStatusCopied',
  T: 'gitStatusTypeChanged',
  U: 'gitStatusUnmerged',
};

/** A commit file's status letter as a word of the label set; another letter is shown as it is. */
export function commitStatusWord(status: string | undefined, labels: Readonly<ConsoleLabels>): string {
  if (!status) return '?';
  const word = STATUS_WORDS[status[0]];
  return word ? labels[word] : status;
}

// Both sides changed the file, or one changed and the other deleted it: git's unmerged codes.
const CONFLICT_CODES = new Set(['DD', 'AU', 'UD', 'UA', 'DU', 'AA', 'UU']);

/**
 * A working-tree entry's two-letter code in words, for its tooltip and for a screen reader: "Untracked",
 * "Conflicted", or the words of its letters with how much of the change is staged ("Added, Modified
 * (Partly staged)"). The letters alone say little to anyone who has not learnt git's short status.
 */
export function entryStatusName(e: GitStatusEntry, labels: Readonly<ConsoleLabels>): string {
  const code = e.status?.length === 2 ? e.status : `${e.index || ' '}${e.worktree || ' '}`;
  if (code === '??') return labels.gitStatusUntracked;
  if (CONFLICT_CODES.has(code)) return labels.gitStatusConflicted;
  const [staged, unstaged] = [code[0]!, code[1]!].map((c) => (c === ' ' || c === '?' ? '' : c));
  const words = [...new Set([staged, unstaged].filter(Boolean).map((c) => (STATUS_WORDS[c] ? labels[STATUS_WORDS[c]] : c)))];
  const p = punctuation(labels.lang);
  const text = words.join(p.list) || e.status || '?';
  if (!staged) return text;
  return text + p.aside(unstaged ? labels.gitPartlyStaged : labels.gitStaged);
}

const pad = (n: number) => String(n).padStart(2, '0');

/** Year-month-day hours:minutes in local time; the text itself when it is no date. */
export function formatCommitDate(text: string | undefined): string {
  const raw = text ?? '';
  const d = new Date(raw);
  if (!raw || Number.isNaN(d.getTime())) return raw;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export const shortHash = (hash: string, short?: string) => short || hash.slice(0, 8);

/** A chat turn's time stamp as shown in the changes list. */
export const turnTime = (ts: string | undefined) => (ts ? String(ts).replace('T', ' ').slice(0, 16) : '—');
