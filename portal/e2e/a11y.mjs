// Accessibility checks in a page: axe-core's faults (with the colours and ratio axe measured for contrast),
// the page held still and switched between the themes, and where the keyboard's focus is and whether it
// shows.

import { createRequire } from 'node:module';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Beyond the serious and critical faults: the page structure a screen reader user finds their way by (one
// h1, headings that skip no level, one main landmark, landmarks told apart), and names read twice (an image
// whose text is already beside it) or not at all (an empty column header).
const STRUCTURE = ['page-has-heading-one', 'landmark-one-main', 'landmark-unique', 'heading-order', 'image-redundant-alt', 'empty-table-header'];

// Transitions would let axe read a colour halfway between the two themes; animations a fading element.
const STILL = '*, *::before, *::after { transition: none !important; animation: none !important; caret-color: transparent !important; }';

/** Stops transitions and animations in the page, so a theme switch is whole at once. */
export async function holdStill(page) {
  await page.addStyleTag({ content: STILL });
}

/**
 * axe-core's faults in the page, one line per element: "rule (impact) selector[ colours]: html". Reported:
 * the faults at `impacts` (serious and critical unless told) and the structure rules above at any impact.
 * `rules` runs only those axe rules; otherwise every rule runs but those in `skip` (colour contrast, say,
 * which has its own test). The name-against-visible-text rule is still marked experimental in axe, so a
 * full run asks for it by name.
 */
export async function axeFaults(page, { rules, skip = [], impacts = ['serious', 'critical'] } = {}) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: axeSource });
  const violations = await page.evaluate(
    ({ only, off }) =>
      window.axe
        .run(document, {
          resultTypes: ['violations'],
          ...(only
            ? { runOnly: { type: 'rule', values: only } }
            : { rules: Object.fromEntries([['label-content-name-mismatch', { enabled: true }], ...off.map((id) => [id, { enabled: false }])]) }),
        })
        .then((r) =>
          r.violations.map((v) => ({
            id: v.id,
            impact: v.impact,
            nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html || '', data: n.any?.[0]?.data ?? null })),
          })),
        ),
    { only: rules ?? null, off: skip },
  );
  const lines = [];
  for (const v of violations) {
    if (!impacts.includes(v.impact) && !STRUCTURE.includes(v.id)) continue;
    for (const node of v.nodes) {
      const d = node.data;
      const colours = d && d.fgColor ? ` ${d.fgColor} on ${d.bgColor} (${d.contrastRatio}:1, needs ${d.expectedContrastRatio})` : '';
      lines.push(`${v.id} (${v.impact}) ${node.target}${colours}: ${node.html.slice(0, 140)}`);
    }
  }
  return lines;
}

/** Switches the page between the light and the dark theme without reloading. */
export async function setTheme(page, dark) {
  await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), dark);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/**
 * The element holding the keyboard's focus (the tree row a tree's aria-activedescendant names counts as
 * it): a short description, and whether a focus indicator shows on it (see below).
 */
export function focusInfo(page) {
  return page.evaluate(() => {
    let el = document.activeElement;
    if (!el || el === document.body) return null;
    const active = el.getAttribute('aria-activedescendant');
    if (active) el = document.getElementById(active) ?? el;
    const outline = (node) => {
      const s = getComputedStyle(node);
      return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0;
    };
    const shadow = (node) => {
      const s = getComputedStyle(node);
      return s.boxShadow !== 'none' && s.boxShadow !== '';
    };
    // An outline on the element or on a box around it (a card outlined while its name button has the
    // focus); a ring drawn as a box shadow on the element or the field's own frame.
    let ring = shadow(el) || (el.parentElement !== null && el.parentElement !== document.body && shadow(el.parentElement));
    for (let node = el; !ring && node && node !== document.body; node = node.parentElement) ring = outline(node);
    const name = el.getAttribute('aria-label') || el.getAttribute('data-path') || el.textContent?.trim().slice(0, 40) || '';
    return { tag: el.tagName.toLowerCase(), role: el.getAttribute('role'), cls: String(el.className), name, ring: !!ring };
  });
}
