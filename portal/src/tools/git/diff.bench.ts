// A 50,000-line diff: parsed, paired side by side, and drawn in both layouts. The browser's layout work
// comes on top; this is the part the app's own code decides.
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { bench, describe } from 'vitest';
import { parseUnifiedDiff, splitRows } from './diff';
import { DiffView } from './DiffView';

function bigDiff(lines: number): string {
  const out: string[] = [];
  let file = 0;
  while (out.length < lines) {
    out.push(`diff --git a/src/f${file}.ts b/src/f${file}.ts`, `index 1111111..2222222 100644`, `--- a/src/f${file}.ts`, `+++ b/src/f${file}.ts`);
    for (let h = 0; h < 20; h++) {
      out.push(`@@ -${h * 40 + 1},7 +${h * 40 + 1},7 @@ function f${h}() {`);
      out.push(`   const a${h} = compute(${h});`, `   const b${h} = a${h} * 2;`, `   const c${h} = b${h} + 1;`);
      out.push(`-  return a${h} + b${h} + c${h}; // old total of ${file}`, `+  return a${h} - b${h} + c${h}; // new total of ${file}`);
      out.push(`   // end of ${h}`, `   }`);
    }
    file++;
  }
  return out.slice(0, lines).join('\n') + '\n';
}

const TEXT = bigDiff(50_000);
const FILES = parseUnifiedDiff(TEXT);

describe('a 50,000-line diff', () => {
  bench('parseUnifiedDiff', () => {
    parseUnifiedDiff(TEXT);
  });
  bench('side-by-side rows with marks', () => {
    for (const f of FILES) splitRows(f);
  });
  bench('DiffView unified, first paint', () => {
    renderToStaticMarkup(createElement(DiffView, { diff: TEXT }));
  }, { iterations: 5, time: 0 });
  bench('DiffView side by side, first paint', () => {
    renderToStaticMarkup(createElement(DiffView, { diff: TEXT, layout: 'split' }));
  }, { iterations: 5, time: 0 });
});
