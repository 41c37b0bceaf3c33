// @vitest-environment node
// Imports point down: a folder may import only itself and the folders below it (see README.md beside this
// file). A wrong arrow fails here, naming the file and the import, before it can grow into a knot.

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = dirname(fileURLToPath(import.meta.url));

/** What each top folder of src may import, besides itself and outside packages. */
export const ALLOWED: Record<string, readonly string[]> = {
  lib: [],
  i18n: [],
  styles: [],
  context: ['lib', 'i18n'],
  ui: ['context', 'lib', 'i18n', 'styles'],
  tools: ['ui', 'context', 'lib', 'i18n', 'styles'],
  console: ['tools', 'ui', 'context', 'lib', 'i18n', 'styles'],
  pages: ['console', 'tools', 'ui', 'context', 'lib', 'i18n', 'styles'],
  bubble: ['ui', 'context', 'lib', 'i18n', 'styles'],
  update: ['ui', 'context', 'lib', 'i18n', 'styles'],
  app: ['pages', 'console', 'tools', 'bubble', 'update', 'ui', 'context', 'lib', 'i18n', 'styles'],
  // The two entry modules start the windows: they stand above everything.
  '(entry)': ['app', 'pages', 'console', 'tools', 'bubble', 'update', 'ui', 'context', 'lib', 'i18n', 'styles'],
};

const IMPORT = /(?:\bfrom\s*|\bimport\s*\(?\s*|vi\.mock\(\s*)(['"])(\.{1,2}\/[^'"]*)\1/g;

function sourceFiles(dir: string, out: string[] = []): string[] {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(path, out);
    else if (/\.(ts|tsx)$/.test(entry.name)) out.push(path);
  }
  return out;
}

/** The top folder of src a path lies in; null when it lies outside src (stand-in servers used by tests). */
function topFolder(path: string): string | null {
  const rel = relative(SRC, path);
  if (rel.startsWith('..')) return null;
  const parts = rel.split(sep);
  return parts.length === 1 && /\.[a-z]+$/.test(parts[0]) ? '(entry)' : parts[0];
}

/** Every import of a file that crosses a folder boundary the table does not allow. */
export function wrongImports(file: string, text: string): string[] {
  const from = topFolder(file);
  if (!from) return [];
  const allowed = ALLOWED[from];
  const wrong: string[] = [];
  for (const match of text.matchAll(IMPORT)) {
    const target = topFolder(resolve(dirname(file), match[2]));
    if (target === null || target === from) continue;
    if (!allowed || !allowed.includes(target)) wrong.push(`${relative(SRC, file)} imports ${match[2]} (${from} → ${target})`);
  }
  return wrong;
}

describe('web app layers', () => {
  it('every top folder of src has a place in the table', () => {
    const folders = readdirSync(SRC, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name);
    expect(folders.filter((f) => !(f in ALLOWED))).toEqual([]);
  });

  it('no file imports a folder above its own', () => {
    const wrong = sourceFiles(SRC).flatMap((file) => wrongImports(file, readFileSync(file, 'utf8')));
    expect(wrong).toEqual([]);
  });

  it('catches the arrows that must not exist', () => {
    const cases: Array<[string, string, boolean]> = [
      ['console/chat/ChatView.tsx', "import { navigate } from '../../app/router';", true],
      ['tools/files/Tree.tsx', "import { ChatView } from '../../console/chat/ChatView';", true],
      ['lib/node/client.ts', "import { useAuth } from '../../context/auth/authContext';", true],
      ['ui/widgets/Button.tsx', "const m = await import('../../console/x');", true],
      ['context/router/hooks.ts', "vi.mock('../../ui/widgets/Icon');", true],
      ['pages/fleet/Devices.tsx', "import { NodeConsole } from '../../console/frame/NodeConsole';", false],
      ['console/chat/ChatView.tsx', "import { Icon } from '../../ui/widgets/Icon';", false],
      ['lib/hub/realtime.test.ts', "import { startHub } from '../../../../testing/standin-hub/index.js';", false],
      ['app/App.tsx', "import { LocalChatConsole } from '../console/LocalChatConsole';", false],
    ];
    for (const [file, text, isWrong] of cases) {
      expect(wrongImports(join(SRC, file), text).length > 0, `${file}: ${text}`).toBe(isWrong);
    }
  });
});
