// What the main page loads before its first paint, from the built files: the entry module, what it imports
// statically (the page preloads exactly that) and the dictionary of the page's language, each as the
// desktop ships it (Brotli, quality 11). One line per language, then the fonts shipped for formulas.
// Usage: node bench/first-paint.mjs [dist folder]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const dist = path.resolve(process.argv[2] ?? path.join(import.meta.dirname, '..', 'dist'));
const GOAL = 120_000;
const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
const brotli = (file) =>
  zlib.brotliCompressSync(fs.readFileSync(path.join(dist, file)), { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

/** The entry's scripts and everything they import statically, as paths under dist. */
function staticClosure(files) {
  const seen = new Set();
  const queue = [...files];
  while (queue.length > 0) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    const code = fs.readFileSync(path.join(dist, file), 'utf8');
    // Static imports of a built chunk: `import{...}from"./x.js"` and bare `import"./x.js"`, never `import(`.
    for (const m of code.matchAll(/\bimport\s*(?:[\w${},*\s]+from\s*)?["'](\.\/[^"']+\.js)["']/g)) {
      queue.push(path.posix.join(path.posix.dirname(file), m[1]));
    }
  }
  return seen;
}

const entry = [...html.matchAll(/<(?:script type="module"[^>]*src|link rel="modulepreload"[^>]*href)="\.\/([^"]+\.js)"/g)].map((m) => m[1]);
const shared = staticClosure(entry);
const sharedBytes = [...shared].reduce((sum, f) => sum + brotli(f), 0);
const table = /var DICTIONARIES = (\{[^;]*\});/.exec(html);
if (!table) throw new Error('index.html has no dictionary table: build with the project config');
const dictionaries = JSON.parse(table[1]);

// A page loads one language's table: any dictionary chunk the entry, or another language's table, pulls in
// statically rides along in every first paint.
const dictionaryFiles = new Map(Object.entries(dictionaries).map(([lang, href]) => [href.replace(/^\.\//, ''), lang]));
const leaked = (files, own) => [...files].filter((f) => dictionaryFiles.has(f) && dictionaryFiles.get(f) !== own);

console.log(`[budget] JavaScript of the main page before its first paint, Brotli (goal ≤ ${GOAL.toLocaleString('en')} B; the build before: 153,942 B):`);
const inShared = leaked(shared, null);
if (inShared.length > 0) console.log(`  NOT met: the shared chunks load the dictionaries ${inShared.map((f) => dictionaryFiles.get(f)).join(', ')}`);
let worst = 0;
for (const [lang, href] of Object.entries(dictionaries)) {
  const own = staticClosure([href.replace(/^\.\//, '')]);
  const others = leaked(own, lang);
  if (others.length > 0) console.log(`  NOT met: ${lang} loads the dictionaries ${others.map((f) => dictionaryFiles.get(f)).join(', ')}`);
  const extra = [...own].filter((f) => !shared.has(f));
  const total = sharedBytes + extra.reduce((sum, f) => sum + brotli(f), 0);
  worst = Math.max(worst, total);
  console.log(`  ${lang.padEnd(5)} ${total.toLocaleString('en').padStart(8)} B (${shared.size} shared chunks + ${extra.join(', ')})`);
}
console.log(`  largest ${worst.toLocaleString('en')} B: ${worst <= GOAL ? 'met' : 'NOT met'}`);

const fonts = fs.readdirSync(path.join(dist, 'assets')).filter((f) => /^KaTeX_.*\.(woff2?|ttf)$/.test(f));
const byFormat = new Map();
for (const f of fonts) {
  const ext = path.extname(f).slice(1);
  byFormat.set(ext, (byFormat.get(ext) ?? 0) + brotli(path.join('assets', f)));
}
console.log(
  `[budget] KaTeX fonts shipped: ${[...byFormat].map(([ext, bytes]) => `${ext} ${bytes.toLocaleString('en')} B Brotli`).join(', ')}` +
    ` (goal: woff2 only, what WebKitGTK and Chromium use: ${[...byFormat.keys()].every((ext) => ext === 'woff2') ? 'met' : 'NOT met'})`,
);
