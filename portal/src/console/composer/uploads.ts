// Storing attached, pasted and dropped files into the project's "uploads" folder. Files are read and
// written one after the other: the set of taken names stays exact and memory holds one file at a time
// (plus the inline media collected for the message).

import type { NodeClient } from '../../lib/node';
import { readAsDataUrl } from './dataTransfer';
import { safeFileName, safeRelativePath, uniqueFileName } from './fileNames';
import type { FileRef } from './refs';

export const UPLOADS_DIR = 'uploads';
export const MAX_FILE_BYTES = 10 * 1024 * 1024;
export const MAX_BATCH_FILES = 20;
export const MAX_INLINE_MEDIA = 4;
export const MAX_INLINE_BYTES = 10 * 1024 * 1024;
export const MAX_FOLDER_FILES = 100;
export const MAX_FOLDER_BYTES = 50 * 1024 * 1024;

export type UploadClient = Pick<NodeClient, 'listFiles' | 'writeFileBase64'>;

export interface InlineMedia {
  ref: FileRef;
  attachment: { name: string; mimeType: string; dataUrl: string };
}

export interface AttachResult {
  refs: FileRef[];
  media: InlineMedia[];
  failures: string[];
  skipped: number;
}

export interface FolderResult {
  ref: FileRef | null;
  saved: number;
  failures: string[];
  skipped: number;
  tooMany: boolean;
}

/** Lower-cased names in "uploads"; none when the listing fails (the folder may not exist yet). */
export async function takenUploadNames(client: UploadClient, projectId: string): Promise<Set<string>> {
  try {
    const answer = await client.listFiles<{ entries?: Array<{ name?: unknown }> }>(projectId, UPLOADS_DIR);
    return new Set((answer?.entries ?? []).map((e) => String(e.name ?? '').toLowerCase()));
  } catch {
    return new Set();
  }
}

const base64Of = (dataUrl: string) => dataUrl.slice(dataUrl.indexOf(',') + 1);
const isMedia = (type: string) => /^(image|audio|video)\//.test(type);

/**
 * Composer attachments: up to 20 files, each into "uploads" under a safe and unique name. A failed file
 * without a name of its own is reported as `unnamed` (the user's word for it).
 */
export async function attachFiles(client: UploadClient, projectId: string, files: readonly File[], unnamed: string): Promise<AttachResult> {
  const handled = files.slice(0, MAX_BATCH_FILES);
  const result: AttachResult = { refs: [], media: [], failures: [], skipped: files.length - handled.length };
  const taken = await takenUploadNames(client, projectId);
  let mediaBytes = 0;
  for (const file of handled) {
    if (file.size > MAX_FILE_BYTES) {
      result.failures.push(file.name || unnamed);
      continue;
    }
    const name = uniqueFileName(safeFileName(file.name), taken);
    const path = `${UPLOADS_DIR}/${name}`;
    try {
      const dataUrl = await readAsDataUrl(file);
      await client.writeFileBase64(projectId, path, base64Of(dataUrl));
      taken.add(name.toLowerCase());
      const ref: FileRef = { path, kind: 'file' };
      result.refs.push(ref);
      if (isMedia(file.type) && result.media.length < MAX_INLINE_MEDIA && mediaBytes + file.size <= MAX_INLINE_BYTES) {
        mediaBytes += file.size;
        result.media.push({ ref, attachment: { name: file.name || name, mimeType: file.type || 'application/octet-stream', dataUrl } });
      }
    } catch {
      result.failures.push(file.name || path);
    }
  }
  return result;
}

/** The path of a folder-input file relative to the chosen folder's parent. */
const relativePathOf = (file: File) => (file as File & { webkitRelativePath?: string }).webkitRelativePath || '';

/** A folder from a folder input: at most 100 files and 50 MB, stored below "uploads/<folder>". */
export async function attachFolder(client: UploadClient, projectId: string, files: readonly File[], unnamed: string): Promise<FolderResult> {
  const result: FolderResult = { ref: null, saved: 0, failures: [], skipped: 0, tooMany: false };
  if (files.length === 0) return result;
  if (files.length > MAX_FOLDER_FILES) return { ...result, tooMany: true, skipped: files.length };
  const firstSegment = relativePathOf(files[0]!).split('/').find((s) => s !== '') ?? '';
  const taken = await takenUploadNames(client, projectId);
  const folder = `${UPLOADS_DIR}/${uniqueFileName(firstSegment ? safeFileName(firstSegment) : 'folder', taken)}`;
  let bytes = 0;
  for (const file of files) {
    if (bytes + file.size > MAX_FOLDER_BYTES) {
      result.skipped++;
      continue;
    }
    if (file.size > MAX_FILE_BYTES) {
      result.failures.push(file.name || unnamed);
      continue;
    }
    const inner = relativePathOf(file).split('/').slice(1).join('/') || file.name;
    const target = safeRelativePath(inner);
    if (target === '') continue;
    try {
      await client.writeFileBase64(projectId, `${folder}/${target}`, base64Of(await readAsDataUrl(file)));
      bytes += file.size;
      result.saved++;
    } catch {
      result.failures.push(file.name || target);
    }
  }
  if (result.saved > 0) result.ref = { path: folder, kind: 'dir' };
  return result;
}

/** Pasted or dropped files for the workspace, each into "uploads" under a safe and unique name. */
export async function saveUploads(
  client: UploadClient,
  projectId: string,
  files: readonly File[],
  unnamed: string,
): Promise<{ saved: string[]; failures: string[] }> {
  const result = { saved: [] as string[], failures: [] as string[] };
  const taken = await takenUploadNames(client, projectId);
  for (const file of files) {
    if (file.size > MAX_FILE_BYTES) {
      result.failures.push(file.name || unnamed);
      continue;
    }
    // Names from outside are made safe here as for composer attachments, so none escapes "uploads".
    const name = uniqueFileName(safeFileName(file.name || 'attachment.bin'), taken);
    const path = `${UPLOADS_DIR}/${name}`;
    try {
      await client.writeFileBase64(projectId, path, base64Of(await readAsDataUrl(file)));
      taken.add(name.toLowerCase());
      result.saved.push(path);
    } catch {
      result.failures.push(file.name || path);
    }
  }
  return result;
}
