// Paths of workspace entries as the tree builds them, and the names of files brought in from outside.
// Every name that a user types or that comes with an upload is placed below the folder it was meant for:
// no ".." segment, no absolute or drive path, and the root folder (the empty path) joins without a "/".

const MAX_NAME_LENGTH = 180;
const FALLBACK_NAME = 'attachment.bin';

/** The last segment of a name given with "/" or "\" separators. */
export function lastSegment(name: string): string {
  const cut = Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  return name.slice(cut + 1);
}

// Names that Windows resolves to devices whatever the extension; a node on Windows cannot store them.
const RESERVED_NAME = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$/i;
const DRIVE = /^[A-Za-z]:$/;

/**
 * A single, harmless file name: the last segment, trimmed, without control characters, blanks as "-",
 * at most 180 characters. Trailing dots, which Windows drops, are removed; what is left empty (also "."
 * and "..") gives "attachment.bin"; a device name such as "con.txt" is prefixed with "_".
 */
export function safeFileName(name: string): string {
  let out = lastSegment(name)
    .trim()
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .replace(/\s+/g, '-');
  out = Array.from(out).slice(0, MAX_NAME_LENGTH).join('');
  out = out.replace(/[.\s]+$/, '');
  if (out === '') return FALLBACK_NAME;
  if (RESERVED_NAME.test(out)) out = '_' + out;
  return out;
}

/**
 * A relative path whose every non-empty "/" or "\" segment is made safe; never absolute, never "..", and a
 * drive ("C:") in front is dropped.
 */
export function safeRelativePath(path: string): string {
  return path
    .split(/[/\\]/)
    .filter((segment, i) => segment.trim() !== '' && !(i === 0 && DRIVE.test(segment)))
    .map(safeFileName)
    .join('/');
}

const WINDOWS_BAD_CHARACTERS = /[<>:"|?*]/;

/**
 * A name a node cannot store an entry under: empty, "." or "..", or holding a control character or a path
 * separator; on a Windows node also one holding <>:"|?*, ending in a dot or a blank, or naming a device
 * ("con", "lpt1.txt"). Any other name is kept exactly as given.
 */
export function isRefusedName(name: string, windows: boolean): boolean {
  if (name === '' || name === '.' || name === '..' || /[\u0000-\u001f\u007f/\\]/.test(name)) return true;
  return windows && (WINDOWS_BAD_CHARACTERS.test(name) || /[. ]$/.test(name) || RESERVED_NAME.test(name));
}

/**
 * A path from outside (a dropped or picked folder, the clipboard) split into its names: "/" or "\"
 * separated, empty segments left out (a path of none gives no names). Null when a name is one the node cannot take, or the path starts
 * with a drive ("C:"), which would lead out of the target folder; `bad` collects the refused names.
 */
export function uploadPathNames(path: string, windows: boolean, bad?: Set<string>): string[] | null {
  const names = path.split(/[/\\]/).filter((s) => s !== '');
  const refused = names.filter((name, i) => (i === 0 && DRIVE.test(name)) || isRefusedName(name, windows));
  for (const name of refused) bad?.add(name);
  return refused.length > 0 ? null : names;
}

/** `rel` below `folder`; the root folder is the empty path. */
export function joinPath(folder: string, rel: string): string {
  const base = folder.replace(/\/+$/, '');
  return base === '' ? rel : base + '/' + rel;
}

/** The folder holding `path` ("" for a top-level entry). */
export function parentOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut < 0 ? '' : path.slice(0, cut);
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** `path` is `folder` or lies below it ("srcx" is not below "src"). */
export function isSameOrInside(path: string, folder: string): boolean {
  return path === folder || path.startsWith(folder + '/');
}

/** Why a typed path is refused; thrown by `typedPath` and `typedName`. */
export class BadPathError extends Error {
  constructor(readonly text: string) {
    super('bad path: ' + text);
    this.name = 'BadPathError';
  }
}

/**
 * A path typed for a new file or folder, below `folder`: "/" or "\" separated, "." and empty segments
 * dropped. A ".." segment, an absolute path or a drive path is refused, since it would leave the folder.
 */
export function typedPath(folder: string, text: string): string {
  const trimmed = text.trim();
  if (/^[/\\]/.test(trimmed) || /^[A-Za-z]:/.test(trimmed)) throw new BadPathError(text);
  const segments = trimmed.split(/[/\\]/).filter((s) => s !== '' && s !== '.');
  if (segments.length === 0 || segments.some((s) => s === '..' || /[\u0000]/.test(s))) throw new BadPathError(text);
  return joinPath(folder, segments.join('/'));
}

/** A new name for an entry: one segment, not "." or "..". */
export function typedName(text: string): string {
  const name = text.trim();
  if (name === '' || name === '.' || name === '..' || /[/\\\u0000]/.test(name)) throw new BadPathError(text);
  return name;
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

/** The extension of a pasted file without a name: the image subtype ("jpeg" as "jpg"), else "bin". */
function pastedExtension(type: string): string {
  const lower = type.toLowerCase();
  if (!lower.startsWith('image/')) return 'bin';
  const sub = lower.slice(6).split(';')[0]!.trim();
  // A type is outside input: only a plain subtype may become part of a file name.
  if (!/^[a-z0-9][a-z0-9+.-]*$/.test(sub)) return 'bin';
  return sub === 'jpeg' ? 'jpg' : sub;
}

/**
 * The name a pasted file is stored under: the last segment of its own name, trimmed; a file without one
 * (a screenshot) gets "pasted-<ms>-<4 base-36 characters>.<extension>".
 */
export function pastedFileName(file: { name: string; type: string }, now: number = Date.now(), random: () => number = Math.random): string {
  const own = lastSegment(file.name ?? '').trim();
  if (own !== '') return own;
  let tag = '';
  for (let i = 0; i < 4; i++) tag += BASE36[Math.floor(random() * 36) % 36];
  return `pasted-${now}-${tag}.${pastedExtension(file.type ?? '')}`;
}

/**
 * `name`, or the first of name-2, name-3, ... (before the extension) whose lower-cased form is not in
 * `taken`. Names are compared without regard to case because the node may store on a case-insensitive
 * file system, where A.TXT and a.txt are one file.
 */
export function uniqueFileName(name: string, taken: ReadonlySet<string>): string {
  if (!taken.has(name.toLowerCase())) return name;
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : '';
  for (let n = 2; ; n++) {
    const candidate = `${stem}-${n}${ext}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}
