// Files carried by a clipboard or a drag, and the names and types they are stored with.

import { screenshotFileName, sniffImageType } from './fileNames';

export { filesFromDataTransfer, hasDroppedFiles } from '../../tools/files/dom';

/** The bytes of a blob, through FileReader, which every engine the console runs in provides. */
export function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsArrayBuffer(blob);
  });
}

const headBytes = (file: Blob, count: number) => blobBytes(file.slice(0, count));

/**
 * The file with a type found from its first bytes when it has none, and a screenshot name when its name
 * is generic; the same object when nothing changes.
 */
export async function normalizeFile(file: File, now: () => Date = () => new Date()): Promise<File> {
  let type = file.type;
  if (!type) type = sniffImageType(await headBytes(file, 12)) ?? '';
  const name = screenshotFileName(file.name, type, now());
  if (name === file.name && type === file.type) return file;
  return new File([file], name, { type: type || 'application/octet-stream', lastModified: file.lastModified });
}

/** `normalizeFile` over a list, one after the other. */
export async function normalizeFiles(files: readonly File[]): Promise<File[]> {
  const out: File[] = [];
  for (const file of files) out.push(await normalizeFile(file));
  return out;
}

const CHUNK = 32768;

/** The bytes as Base64, encoded in pieces so that large files never build one huge argument list. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** "data:" + type + ";base64," + the file's bytes. */
export async function readAsDataUrl(file: Blob): Promise<string> {
  const bytes = await blobBytes(file);
  return `data:${file.type || 'application/octet-stream'};base64,${bytesToBase64(bytes)}`;
}

