// The desktop shell's paste bridge: the files the user copied in the operating system's file manager,
// scanned and read by the shell, since a page cannot read folders (or local paths) from the clipboard.
// Each call looks the shell's command function up when it runs.

import { CodedError } from '../codedError';
import { shellInvoke } from './env';

/** What the shell found under the copied paths: files with their path relative to the copied root. */
export interface LocalScan {
  files: Array<{ path: string; abs: string; size: number }>;
  dirs: string[];
  skipped: number;
}

/** The file paths on the system clipboard, in clipboard order; none outside the desktop or on failure. */
export async function clipboardPaths(): Promise<string[]> {
  const invoke = shellInvoke();
  if (!invoke) return [];
  try {
    const answer = await invoke('clipboard_paths');
    return Array.isArray(answer) ? answer.filter((p): p is string => typeof p === 'string' && p !== '') : [];
  } catch (err) {
    console.warn('[desktop] 读取剪贴板文件失败:', err);
    return [];
  }
}

/** The files and folders below local paths, as the shell scans them (with its own size and count limits). */
export async function scanLocalPaths(paths: readonly string[]): Promise<LocalScan> {
  const invoke = shellInvoke();
  if (!invoke) throw new CodedError('local_files_unavailable', 'not inside the desktop shell');
  const answer = (await invoke('scan_local_paths', { paths })) as Partial<LocalScan> | null;
  const files = Array.isArray(answer?.files)
    ? answer!.files.filter((f) => f && typeof f.path === 'string' && typeof f.abs === 'string').map((f) => ({ path: f.path, abs: f.abs, size: Number(f.size) || 0 }))
    : [];
  const dirs = Array.isArray(answer?.dirs) ? answer!.dirs.filter((d): d is string => typeof d === 'string') : [];
  const skipped = typeof answer?.skipped === 'number' && Number.isFinite(answer.skipped) ? answer.skipped : 0;
  return { files, dirs, skipped };
}

/** A local file's content in Base64. */
export async function readLocalFile(abs: string): Promise<string> {
  const invoke = shellInvoke();
  if (!invoke) throw new CodedError('local_files_unavailable', 'not inside the desktop shell');
  const answer = await invoke('read_local_file', { path: abs });
  if (typeof answer !== 'string') throw new CodedError('local_file_unreadable', 'read_local_file gave no content');
  return answer;
}
