// Saving a file for the user: the native save dialog in the desktop, a download link in a browser.

import { shellInvoke } from './env';

const CHUNK = 32_768;

/** Base64 of the bytes, built 32 KiB at a time so large files do not exceed the argument limit. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(binary);
}

function base64ToBytes(base64: string): Uint8Array<ArrayBuffer> {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function browserDownload(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

async function nativeSave(name: string, base64: string): Promise<void> {
  const invoke = shellInvoke();
  // The command answers the saved path, or null when the user cancelled; neither is the caller's concern.
  await invoke!('save_download_file', { name, base64 });
}

export async function saveBase64File(name: string, base64: string, type = 'application/octet-stream'): Promise<void> {
  if (shellInvoke()) return nativeSave(name, base64);
  browserDownload(name, new Blob([base64ToBytes(base64)], { type }));
}

export async function saveTextFile(name: string, text: string, type = 'text/html;charset=utf-8'): Promise<void> {
  if (shellInvoke()) return nativeSave(name, bytesToBase64(new TextEncoder().encode(text)));
  browserDownload(name, new Blob([text], { type }));
}

export async function saveBlobFile(name: string, blob: Blob): Promise<void> {
  if (shellInvoke()) return nativeSave(name, bytesToBase64(new Uint8Array(await blob.arrayBuffer())));
  browserDownload(name, blob);
}
