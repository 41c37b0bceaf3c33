// axe-core in a page: loads the engine once per page and reports the faults of the rules asked for, each
// with the element and, for contrast, the colours and ratio axe measured.

import { createRequire } from 'node:module';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Transitions would let axe read a colour halfway between the two themes; animations a fading element.
const STILL = '*, *::before, *::after { transition: none !important; animation: none !important; caret-color: transparent !important; }';

/** Stops transitions and animations in the page, so a theme switch is whole at once. */
export async function holdStill(page) {
  await page.addStyleTag({ content: STILL });
}

/**
 * The violations of `rules` (axe rule ids; all rules when omitted) at `impacts` or worse, one line per
 * element: "rule (impact) selector: summary". Empty when the page passes.
 */
export async function axeFaults(page, { rules, impacts = ['serious', 'critical'] } = {}) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(
    (only) => window.axe.run(document, { resultTypes: ['violations'], ...(only ? { runOnly: { type: 'rule', values: only } } : {}) }).then((r) => r.violations),
    rules ?? null,
  );
  const lines = [];
  for (const v of violations) {
    if (!impacts.includes(v.impact)) continue;
    for (const node of v.nodes) {
      const data = node.any?.[0]?.data;
      const colours = data && data.fgColor ? ` ${data.fgColor} on ${data.bgColor} (${data.contrastRatio}:1, needs ${data.expectedContrastRatio})` : '';
      lines.push(`${v.id} (${v.impact}) ${node.target.join(' ')}${colours}: ${(node.html || '').slice(0, 120)}`);
    }
  }
  return lines;
}

/** Switches the page between the light and the dark palette without reloading. */
export async function setTheme(page, dark) {
  await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), dark);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}
