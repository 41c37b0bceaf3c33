// What a file is, by its name: which view opens it and which type its bytes have.

import { imageMimeFor } from '../../ui/common';
import { isHtmlFile } from '../html/useHtmlPreview';

export type FileKind = 'image' | 'media' | 'pdf' | 'markdown' | 'html' | 'text';

export const MEDIA_TYPES: Readonly<Record<string, { type: string; kind: 'video' | 'audio' }>> = {
  mp4: { type: 'video/mp4', kind: 'video' },
  m4v: { type: 'video/mp4', kind: 'video' },
  webm: { type: 'video/webm', kind: 'video' },
  ogv: { type: 'video/ogg', kind: 'video' },
  mov: { type: 'video/quicktime', kind: 'video' },
  mp3: { type: 'audio/mpeg', kind: 'audio' },
  wav: { type: 'audio/wav', kind: 'audio' },
  m4a: { type: 'audio/mp4', kind: 'audio' },
  aac: { type: 'audio/aac', kind: 'audio' },
  flac: { type: 'audio/flac', kind: 'audio' },
  ogg: { type: 'audio/ogg', kind: 'audio' },
  oga: { type: 'audio/ogg', kind: 'audio' },
  opus: { type: 'audio/ogg', kind: 'audio' },
  weba: { type: 'audio/webm', kind: 'audio' },
};

const EDITABLE_IMAGES = new Set(['png', 'jpg', 'jpeg', 'webp']);

export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

export function extensionOf(path: string): string {
  const name = baseName(path).toLowerCase();
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1) : '';
}

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export function mediaTypeFor(path: string): { type: string; kind: 'video' | 'audio' } | null {
  const ext = extensionOf(path);
  return own(MEDIA_TYPES, ext) ? MEDIA_TYPES[ext] : null;
}

export function fileKindOf(path: string): FileKind {
  const name = baseName(path);
  if (imageMimeFor(name)) return 'image';
  if (mediaTypeFor(name)) return 'media';
  const ext = extensionOf(name);
  if (ext === 'pdf') return 'pdf';
  if (/\.(md|markdown|mdx)$/i.test(name)) return 'markdown';
  if (isHtmlFile(name)) return 'html';
  return 'text';
}

export function isEditableImage(path: string): boolean {
  return EDITABLE_IMAGES.has(extensionOf(path));
}

/** Sizes as the viewers show them: one decimal from KB up. */
export function formatFileSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes >= 1024 ** 3) return (bytes / 1024 ** 3).toFixed(1) + ' GB';
  if (bytes >= 1024 ** 2) return (bytes / 1024 ** 2).toFixed(1) + ' MB';
  if (bytes >= 1024) return (bytes / 1024).toFixed(1) + ' KB';
  return bytes + ' B';
}

/** m:ss, or h:mm:ss from one hour. */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '';
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}
