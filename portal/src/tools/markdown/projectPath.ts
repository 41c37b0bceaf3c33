// References inside a project file (Markdown images, a page's assets) turned into workspace paths. A
// reference may never leave the workspace: ".." above the root resolves to nothing, also when the dots
// or the separators are URL-encoded, and whichever separator a node's system reads ("/" or "\").

/** A reference into the project rather than an anchor, a protocol-relative or an absolute URL. */
export function isLocalRef(ref: string): boolean {
  const r = ref.trim();
  if (r === '' || r.startsWith('#') || r.startsWith('//')) return false;
  return !/^[a-z][a-z0-9+.-]*:/i.test(r);
}

/** The folder of a workspace path ("" for a top-level file). */
export function folderOf(path: string): string {
  const i = path.replace(/\\/g, '/').lastIndexOf('/');
  return i < 0 ? '' : path.slice(0, i);
}

/** The workspace path a reference names, seen from `baseFolder`; null when empty or above the root. */
export function resolveProjectPath(ref: string, baseFolder: string): string | null {
  let r = ref.trim();
  if (r === '') return null;
  const cut = r.search(/[?#]/);
  if (cut >= 0) r = r.slice(0, cut);
  // Only a query or a fragment names no file (it would be the folder itself).
  if (r.trim() === '') return null;
  // Decoded before the separators are read: an encoded backslash is a separator on a Windows node.
  try {
    r = decodeURIComponent(r);
  } catch {
    // A malformed escape: the reference is read as written.
  }
  r = r.replace(/\\/g, '/');
  const joined = r.startsWith('/') ? r.replace(/^\/+/, '') : `${baseFolder.replace(/\\/g, '/')}/${r}`;
  const out: string[] = [];
  for (const segment of joined.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (out.length === 0) return null;
      out.pop();
    } else out.push(segment);
  }
  return out.length === 0 ? null : out.join('/');
}
