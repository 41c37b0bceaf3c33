// Upload plans: files and empty folders to write below a project folder, each file read only when it is
// written. The desktop clipboard gives one (what the user copied in the file manager); its top-level names
// are renamed where the target folder already holds them, and every path stays inside the target folder.

import { clipboardPaths, readLocalFile, scanLocalPaths } from '../../lib/desktop/pasteBridge';
import type { NodeClient } from '../../lib/node';
import { safeRelativePath } from '../composer/fileNames';
import { MAX_FILE_BYTES } from '../composer/uploads';
import { errorMessage } from '../chrome';

export interface UploadPlan {
  files: Array<{ path: string; size: number; base64: () => Promise<string> }>;
  emptyDirs: string[];
  /** Files the shell left out by its limit. */
  skipped: number;
}

export interface PlanUploadResult {
  saved: number;
  emptyDirs: number;
  tooLarge: string[];
  failed: Array<{ path: string; message: string }>;
}

/** The plan of what the user copied in the operating system, or null when there is nothing to read. */
export async function readDesktopClipboardFiles(): Promise<UploadPlan | null> {
  const paths = await clipboardPaths();
  if (paths.length === 0) return null;
  const scan = await scanLocalPaths(paths);
  if (scan.files.length === 0 && scan.dirs.length === 0) return null;
  return {
    files: scan.files.map((f) => ({ path: f.path, size: f.size, base64: () => readLocalFile(f.abs) })),
    emptyDirs: scan.dirs,
    skipped: scan.skipped,
  };
}

const firstSegment = (path: string) => path.split('/')[0] ?? '';

/**
 * The plan with every path made a safe relative path ("..", absolute and empty segments gone), so that
 * nothing it names is written outside the target folder; entries left empty are dropped.
 */
export function safePlan(plan: UploadPlan): UploadPlan {
  return {
    files: plan.files.map((f) => ({ ...f, path: safeRelativePath(f.path) })).filter((f) => f.path !== ''),
    emptyDirs: plan.emptyDirs.map(safeRelativePath).filter((d) => d !== ''),
    skipped: plan.skipped,
  };
}

/** The distinct first segments of the plan's files and empty folders, in order. */
export function uploadRoots(plan: UploadPlan): string[] {
  return [...new Set([...plan.files.map((f) => firstSegment(f.path)), ...plan.emptyDirs.map(firstSegment)])];
}

/**
 * Every top-level name the target folder already holds (compared in lower case) gets the name `unique`
 * gives it; names given are taken in turn. A plan without renames comes back as it was.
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

/** Writes the plan below `folder`, one file at a time; then creates its empty folders (failures ignored). */
export async function uploadFilePlan(
  client: Pick<NodeClient, 'writeFileBase64' | 'createDir'>,
  projectId: string,
  plan: UploadPlan,
  folder: string,
  limit = MAX_FILE_BYTES,
): Promise<PlanUploadResult> {
  const result: PlanUploadResult = { saved: 0, emptyDirs: 0, tooLarge: [], failed: [] };
  const safe = safePlan(plan);
  const target = (path: string) => (folder ? folder.replace(/\/+$/, '') + '/' + path : path);
  for (const file of safe.files) {
    if (file.size > limit) {
      result.tooLarge.push(file.path);
      continue;
    }
    try {
      await client.writeFileBase64(projectId, target(file.path), await file.base64());
      result.saved++;
    } catch (err) {
      result.failed.push({ path: file.path, message: errorMessage(err) });
    }
  }
  for (const dir of safe.emptyDirs) {
    try {
      await client.createDir(projectId, target(dir));
      result.emptyDirs++;
    } catch {
      // An empty folder that cannot be made loses nothing.
    }
  }
  return result;
}
