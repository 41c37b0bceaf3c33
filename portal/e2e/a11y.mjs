// Accessibility checks in a page: axe-core's faults, and where the keyboard's focus is and whether it shows.

import { createRequire } from 'node:module';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Beyond the serious and critical faults: the page structure a screen reader user finds their way by.
const STRUCTURE = ['page-has-heading-one', 'landmark-one-main', 'landmark-unique'];

/**
 * axe-core's serious and critical faults in the page (and the structure rules above at any impact), one line
 * each: "rule selector: html". `skip` leaves rules out (colour contrast is checked by its own test).
 * The name-against-visible-text rule is still marked experimental in axe, so it is asked for by name.
 */
export async function axeFaults(page, { skip = [] } = {}) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: axeSource });
  const violations = await page.evaluate(
    (off) =>
      window.axe
        .run(document, {
          resultTypes: ['violations'],
          rules: Object.fromEntries([['label-content-name-mismatch', { enabled: true }], ...off.map((id) => [id, { enabled: false }])]),
        })
        .then((r) => r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html })) }))),
    skip,
  );
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical' || STRUCTURE.includes(v.id))
    .flatMap((v) => v.nodes.map((n) => `${v.id} ${n.target}: ${n.html.slice(0, 140)}`));
}

/** Switches the page between the light and the dark theme without reloading. */
export async function setDark(page, dark) {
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
