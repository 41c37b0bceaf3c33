// References to project files and folders as they travel inside a message's plain text: "文件:" or
// "目录:" followed by the path. The path is a run of non-blank characters, so reading a text back ends a
// path at its first blank.

export type RefKind = 'file' | 'dir';

export interface FileRef {
  path: string;
  kind: RefKind;
}

export type RefPart = { text: string } | { ref: FileRef };

const FILE_WORD = '文件:';
const DIR_WORD = '目录:';
const REF_PATTERN = /(文件|目录):(\S+)/g;

export function refToken(ref: FileRef): string {
  return (ref.kind === 'dir' ? DIR_WORD : FILE_WORD) + ref.path;
}

/** The text split into plain runs and references, in order; empty runs are left out. */
export function parseRefs(text: string): RefPart[] {
  const parts: RefPart[] = [];
  let last = 0;
  for (const match of text.matchAll(REF_PATTERN)) {
    const at = match.index ?? 0;
    if (at > last) parts.push({ text: text.slice(last, at) });
    parts.push({ ref: { kind: match[1] === '目录' ? 'dir' : 'file', path: match[2]! } });
    last = at + match[0].length;
  }
  if (last < text.length) parts.push({ text: text.slice(last) });
  return parts;
}

/**
 * Whether the exact token of `ref` stands in `text` as a whole reference: "文件:a.png" does not count
 * inside "文件:a.png2", since that names another file.
 */
export function textHoldsRef(text: string, ref: FileRef): boolean {
  return parseRefs(text).some((p) => 'ref' in p && p.ref.kind === ref.kind && p.ref.path === ref.path);
}

/** The last path segment, with "/" after a folder's name. */
export function refName(ref: FileRef): string {
  const trimmed = ref.path.replace(/\/+$/, '');
  const name = trimmed.slice(trimmed.lastIndexOf('/') + 1) || ref.path || '/';
  return ref.kind === 'dir' ? name + '/' : name;
}
