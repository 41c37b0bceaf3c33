// The rich input's content as DOM: text nodes, line breaks and reference chips, and the mapping between
// caret offsets in the serialised text and positions in the element. Built with DOM calls only, never
// from markup, so a path can never become HTML.

import { parseRefs, refName, refToken, type FileRef } from './refs';

const CHIP_CLASS = 'cq-ref-chip';

export function isChip(node: Node | null): node is HTMLElement {
  return node instanceof HTMLElement && node.classList.contains(CHIP_CLASS);
}

export function chipRef(chip: HTMLElement): FileRef {
  return { path: chip.dataset.path ?? '', kind: chip.dataset.kind === 'dir' ? 'dir' : 'file' };
}

export function createChip(ref: FileRef, removeLabel: string): HTMLElement {
  const chip = document.createElement('span');
  chip.className = `${CHIP_CLASS} cq-ref-${ref.kind}`;
  chip.contentEditable = 'false';
  chip.tabIndex = 0;
  chip.title = ref.path;
  chip.dataset.path = ref.path;
  chip.dataset.kind = ref.kind;
  const icon = document.createElement('span');
  icon.className = 'cq-ref-icon';
  icon.setAttribute('aria-hidden', 'true');
  icon.textContent = ref.kind === 'dir' ? '📁' : '📄';
  const name = document.createElement('span');
  name.className = 'cq-ref-name';
  name.textContent = refName(ref);
  const remove = document.createElement('span');
  remove.className = 'cq-ref-remove';
  remove.setAttribute('role', 'button');
  remove.setAttribute('aria-label', removeLabel);
  remove.tabIndex = 0;
  remove.textContent = '×';
  chip.append(icon, name, remove);
  return chip;
}

/**
 * A break the field keeps after a line break at its very end. The engines show no line for a last <br> and
 * put what is typed next before it, so a Shift+Enter at the end of the text would seem to do nothing: with
 * a filler after it, the new line shows and takes the typing. The filler holds no text.
 */
function isFiller(node: Node): boolean {
  return node instanceof HTMLElement && node.nodeName === 'BR' && node.hasAttribute('data-filler');
}

/** The last child that is not an empty text node. */
function lastShown(root: HTMLElement, before: Node | null = null): Node | null {
  let node = before ? before.previousSibling : root.lastChild;
  while (node && node.nodeType === Node.TEXT_NODE && (node.textContent ?? '') === '') node = node.previousSibling;
  return node;
}

/**
 * Puts a filler after a line break that ends the field, and drops one no longer behind a break. For the
 * breaks the field writes itself (a Shift+Enter, a paste, a text put in): the engines keep a placeholder
 * of their own after the breaks they edit.
 */
export function keepEndBreak(root: HTMLElement): void {
  const last = lastShown(root);
  if (!last) return;
  if (isFiller(last)) {
    const prev = lastShown(root, last);
    if (!prev || prev.nodeName !== 'BR' || isFiller(prev)) last.parentNode?.removeChild(last);
    return;
  }
  if (last.nodeName !== 'BR') return;
  const filler = document.createElement('br');
  filler.setAttribute('data-filler', '');
  root.appendChild(filler);
}

/** Replaces the element's content by `value`: text with line breaks, and chips for references. */
export function renderValue(root: HTMLElement, value: string, removeLabel: string): void {
  root.replaceChildren();
  for (const part of parseRefs(value)) {
    if ('ref' in part) {
      root.appendChild(createChip(part.ref, removeLabel));
      continue;
    }
    part.text.split('\n').forEach((line, i) => {
      if (i > 0) root.appendChild(document.createElement('br'));
      if (line) root.appendChild(document.createTextNode(line));
    });
  }
  keepEndBreak(root);
}

/** The length a node counts in the serialised text. */
function nodeLength(node: Node): number {
  if (node.nodeType === Node.TEXT_NODE) return (node.textContent ?? '').length;
  if (isChip(node)) return refToken(chipRef(node)).length;
  if (node.nodeName === 'BR') return isFiller(node) ? 0 : 1;
  let n = 0;
  node.childNodes.forEach((c) => (n += nodeLength(c)));
  return n;
}

/** Text nodes (no-break spaces as blanks), chips as their tokens, line breaks as "\n". */
export function serialize(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return (node.textContent ?? '').replace(/\u00a0/g, ' ');
  if (isChip(node)) return refToken(chipRef(node));
  if (node.nodeName === 'BR') return isFiller(node) ? '' : '\n';
  let out = '';
  node.childNodes.forEach((c, i) => {
    // Browsers wrap new lines of an editable block in <div>s: each starts a line.
    if (i > 0 && c.nodeName === 'DIV') out += '\n';
    out += serialize(c);
  });
  return out;
}

/** The field's value: the empty text when it holds only blanks. */
export function fieldValue(root: HTMLElement): string {
  const text = serialize(root);
  return text.trim() === '' ? '' : text;
}

/** The serialised length before (container, offset) within root; null when outside root. */
export function offsetOf(root: HTMLElement, container: Node, offset: number): number | null {
  if (!root.contains(container)) return null;
  let total = 0;
  const walk = (node: Node): boolean => {
    if (node === container) {
      if (node.nodeType === Node.TEXT_NODE) total += offset;
      else for (let i = 0; i < offset && i < node.childNodes.length; i++) total += nodeLength(node.childNodes[i]!);
      return true;
    }
    if (node.nodeType === Node.TEXT_NODE || isChip(node) || node.nodeName === 'BR') {
      total += nodeLength(node);
      return false;
    }
    for (const child of Array.from(node.childNodes)) if (walk(child)) return true;
    return false;
  };
  for (const child of Array.from(root.childNodes)) if (walk(child)) return total;
  return total;
}

export function caretOffset(root: HTMLElement): number {
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return serialize(root).length;
  const range = sel.getRangeAt(0);
  return offsetOf(root, range.endContainer, range.endOffset) ?? serialize(root).length;
}

/**
 * The DOM position of a serialised offset among root's children. An offset inside a chip resolves
 * before it (`side` "start") or after it ("end").
 */
export function positionOf(root: HTMLElement, target: number, side: 'start' | 'end'): { node: Node; offset: number } {
  let total = 0;
  const children = Array.from(root.childNodes);
  for (let i = 0; i < children.length; i++) {
    const child = children[i]!;
    const len = nodeLength(child);
    if (child.nodeType === Node.TEXT_NODE && target <= total + len) return { node: child, offset: target - total };
    if (target < total + len || (target === total && child.nodeType !== Node.TEXT_NODE)) {
      if (isChip(child) || child.nodeName === 'BR') {
        const after = side === 'end' && target > total;
        return { node: root, offset: after ? i + 1 : i };
      }
      return positionOf(child as HTMLElement, target - total, side);
    }
    total += len;
  }
  return { node: root, offset: children.length };
}

export function placeCaret(node: Node, offset: number): void {
  const sel = window.getSelection();
  if (!sel) return;
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  sel.removeAllRanges();
  sel.addRange(range);
}

export function caretToEnd(root: HTMLElement): void {
  placeCaret(root, root.childNodes.length);
}

/** Removes a chip and one blank after it, and puts the caret where it was. */
export function removeChip(root: HTMLElement, chip: HTMLElement): void {
  const next = chip.nextSibling;
  if (next && next.nodeType === Node.TEXT_NODE && /^[ \u00a0]/.test(next.textContent ?? '')) {
    next.textContent = (next.textContent ?? '').slice(1);
  }
  const parent = chip.parentNode ?? root;
  const following = chip.nextSibling;
  chip.remove();
  if (following && following.parentNode === parent) {
    if (following.nodeType === Node.TEXT_NODE) placeCaret(following, 0);
    else placeCaret(parent, Array.prototype.indexOf.call(parent.childNodes, following));
  } else if (parent !== root || root.contains(parent)) {
    placeCaret(parent, parent.childNodes.length);
  } else {
    caretToEnd(root);
  }
}
