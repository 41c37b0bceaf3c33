// Upload plans: files and empty folders to write below a project folder, each file read only when it is
// written. A plan comes from a dropped folder, a folder picker, or in the desktop from the clipboard (what the
// user copied in the file manager) or a drop from the file manager; its top-level names may be renamed where the target folder holds them, and
// every path stays inside the target folder.

import { clipboardPaths, readLocalFile, scanLocalPaths } from '../../lib/desktop/pasteBridge';
import type { NodeClient } from '../../lib/node';
import { joinPath, uploadPathNames } from './names';
import { CodedError } from '../../lib/codedError';

/** Files larger than this are never sent (10 MiB). */
export const MAX_UPLOAD_BYTES = 10 * 1024 * 1024;
/** Files taken from one folder drop, folder pick or clipboard plan. */
export const MAX_PLAN_FILES = 500;

export interface UploadPlan {
  files: Array<{ path: string; size: number; base64: () => Promise<string> }>;
  emptyDirs: string[];
  /** Files left out by the file limit. */
  skipped: number;
}

export interface PlanUploadResult {
  /** Paths left out because a name in them is one the node cannot take. */
  refused: string[];
  saved: number;
  emptyDirs: number;
  tooLarge: string[];
  /** Files whose reading or writing failed, with the failure (worded where it is shown). */
  failed: Array<{ path: string; error: unknown }>;
  skipped: number;
}

/** A file's content in Base64: the text after the first comma of its data URL. */
export function readFileBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      const comma = url.indexOf(',');
      if (comma < 0) reject(new CodedError('file_unreadable', 'no data URL'));
      else resolve(url.slice(comma + 1));
    };
    reader.onerror = () => reject(new CodedError('file_unreadable', String(reader.error?.message ?? 'FileReader failed')));
    reader.readAsDataURL(file);
  });
}

/** The plan of what the user copied in the operating system, or null when there is nothing to read. */
export async function readDesktopClipboardFiles(): Promise<UploadPlan | null> {
  return planFromLocalPaths(await clipboardPaths());
}

/** The plan of local files and folders as the desktop shell scans them, or null when there is nothing to read. */
export async function planFromLocalPaths(paths: readonly string[]): Promise<UploadPlan | null> {
  if (paths.length === 0) return null;
  const scan = await scanLocalPaths(paths);
  if (scan.files.length === 0 && scan.dirs.length === 0) return null;
  return {
    files: scan.files.map((f) => ({ path: f.path, size: f.size, base64: () => readLocalFile(f.abs) })),
    emptyDirs: scan.dirs,
    skipped: scan.skipped,
  };
}

/** The files of a folder picker, with their paths below the picked folder's parent; null when none has one. */
export function planFromFolderInput(files: readonly File[], limit = MAX_PLAN_FILES): UploadPlan | null {
  const plan: UploadPlan = { files: [], emptyDirs: [], skipped: 0 };
  for (const file of files) {
    const rel = ((file as File & { webkitRelativePath?: string }).webkitRelativePath ?? '').replace(/\\/g, '/');
    if (rel === '') continue;
    if (plan.files.length >= limit) {
      plan.skipped++;
      continue;
    }
    plan.files.push({ path: rel, size: file.size, base64: () => readFileBase64(file) });
  }
  return plan.files.length > 0 ? plan : null;
}

// The parts of the browser's file-system entries that a folder walk needs (fakes in tests).
export interface WalkEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
}
export interface WalkFileEntry extends WalkEntry {
  file(ok: (file: File) => void, fail?: (err: unknown) => void): void;
}
export interface WalkDirEntry extends WalkEntry {
  createReader(): { readEntries(ok: (batch: WalkEntry[]) => void, fail?: (err: unknown) => void): void };
}

const openFile = (entry: WalkFileEntry) =>
  new Promise<File | null>((resolve) => {
    try {
      entry.file(resolve, () => resolve(null));
    } catch {
      resolve(null);
    }
  });

/** Every entry of a folder, batch by batch until an empty batch; a reading error ends it as incomplete. */
async function readFolder(entry: WalkDirEntry): Promise<{ entries: WalkEntry[]; complete: boolean }> {
  const reader = entry.createReader();
  const entries: WalkEntry[] = [];
  for (;;) {
    const batch = await new Promise<WalkEntry[] | null>((resolve) => {
      try {
        reader.readEntries(resolve, () => resolve(null));
      } catch {
        resolve(null);
      }
    });
    if (batch === null) return { entries, complete: false };
    if (batch.length === 0) return { entries, complete: true };
    entries.push(...batch);
  }
}

/**
 * A dropped selection walked depth first, in the order given: at most `limit` files (the rest counted as
 * skipped, not opened); a folder that holds no file and was read completely is kept as an empty folder.
 * A file that cannot be opened is left out.
 */
export async function walkDroppedEntries(roots: readonly WalkEntry[], limit = MAX_PLAN_FILES): Promise<UploadPlan> {
  const plan: UploadPlan = { files: [], emptyDirs: [], skipped: 0 };
  // Answers how many files below `entry` were added or skipped.
  const visit = async (entry: WalkEntry, parent: string): Promise<number> => {
    const path = parent === '' ? entry.name : parent + '/' + entry.name;
    if (entry.isFile) {
      if (plan.files.length >= limit) {
        plan.skipped++;
        return 1;
      }
      const file = await openFile(entry as WalkFileEntry);
      if (!file) return 0;
      plan.files.push({ path, size: file.size, base64: () => readFileBase64(file) });
      return 1;
    }
    if (!entry.isDirectory) return 0;
    const { entries, complete } = await readFolder(entry as WalkDirEntry);
    let below = 0;
    for (const child of entries) below += await visit(child, path);
    if (below === 0 && complete) plan.emptyDirs.push(path);
    return below;
  };
  for (const root of roots) await visit(root, '');
  return plan;
}

const firstSegment = (path: string) => path.split('/')[0] ?? '';

export interface CheckedPlan {
  plan: UploadPlan;
  /** The names (path segments) the node cannot take, each once; the paths holding them are left out. */
  refusedNames: string[];
  /** The paths left out. */
  refused: string[];
}

/**
 * The plan with every name kept as it is ("My Docs" stays "My Docs"), "/"-separated; a path with a name
 * the node cannot take (see `isRefusedName`; the Windows rules for a Windows node) is left out and said.
 * Nothing it keeps can lead out of the target folder.
 */
export function checkPlanNames(plan: UploadPlan, windows = false): CheckedPlan {
  const bad = new Set<string>();
  const refused: string[] = [];
  const keep = (path: string): string | null => {
    const names = uploadPathNames(path, windows, bad);
    if (names === null) refused.push(path);
    return names === null || names.length === 0 ? null : names.join('/');
  };
  const files = plan.files.flatMap((f) => {
    const path = keep(f.path);
    return path === null ? [] : [{ ...f, path }];
  });
  const emptyDirs = plan.emptyDirs.flatMap((d) => {
    const path = keep(d);
    return path === null ? [] : [path];
  });
  return { plan: { files, emptyDirs, skipped: plan.skipped }, refusedNames: [...bad], refused };
}

/** The distinct first segments of the plan's files and empty folders, in order. */
export function uploadRoots(plan: UploadPlan): string[] {
  return [...new Set([...plan.files.map((f) => firstSegment(f.path)), ...plan.emptyDirs.map(firstSegment)])];
}

/**
 * Every top-level name gets the name `unique` gives it among `taken` (which the caller compares as it
 * likes; names given are added in lower case); a root whose name changes moves every path below it. A plan
 * without renames comes back as it was.
 */
export function renameUploadRoots(plan: UploadPlan, taken: Set<string>, unique: (name: string, taken: ReadonlySet<string>) => string): UploadPlan {
  const renames = new Map<string, string>();
  for (const root of uploadRoots(plan)) {
    const name = unique(root, taken);
    taken.add(name.toLowerCase());
    if (name !== root) renames.set(root, name);
  }
  if (renames.size === 0) return plan;
  const move = (path: string) => {
    const root = firstSegment(path);
    const to = renames.get(root);
    return to === undefined ? path : to + path.slice(root.length);
  };
  return { ...plan, files: plan.files.map((f) => ({ ...f, path: move(f.path) })), emptyDirs: plan.emptyDirs.map(move) };
}

export interface UploadProgress {
  /** Files handled so far (written, refused or failed). */
  done: number;
  total: number;
}

/**
 * Writes the plan below `folder`, one file at a time (files over `limit` are never sent); then creates
 * its empty folders (failures ignored). Paths are checked first (`checkPlanNames`), so none leaves the
 * folder; callers check with the node's own rules before and say what was refused.
 */
export async function uploadFilePlan(
  client: Pick<NodeClient, 'writeFileBase64' | 'createDir'>,
  projectId: string,
  plan: UploadPlan,
  folder: string,
  limit = MAX_UPLOAD_BYTES,
  onProgress?: (progress: UploadProgress) => void,
): Promise<PlanUploadResult> {
  const checked = checkPlanNames(plan);
  const safe = checked.plan;
  const result: PlanUploadResult = { refused: checked.refused, saved: 0, emptyDirs: 0, tooLarge: [], failed: [], skipped: plan.skipped };
  const total = safe.files.length;
  let done = 0;
  for (const file of safe.files) {
    if (file.size > limit) {
      result.tooLarge.push(file.path);
    } else {
      try {
        await client.writeFileBase64(projectId, joinPath(folder, file.path), await file.base64());
        result.saved++;
      } catch (err) {
        result.failed.push({ path: file.path, error: err });
      }
    }
    onProgress?.({ done: ++done, total });
  }
  for (const dir of safe.emptyDirs) {
    try {
      await client.createDir(projectId, joinPath(folder, dir));
      result.emptyDirs++;
    } catch {
      // An empty folder that cannot be made loses nothing.
    }
  }
  return result;
}
