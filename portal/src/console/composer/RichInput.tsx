// The editable message field: plain text with chips for project files and folders. It holds its own text:
// React renders it once and leaves it alone while the user types (a re-render of the composer per key cost
// more than the key itself in the desktop's web view); the owner reads what it holds from each change and
// replaces it through the handle.
import { forwardRef, useImperativeHandle, useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { filesFromDataTransfer } from './dataTransfer';
import type { FileRef } from './refs';
import {
  caretOffset,
  caretToEnd,
  chipRef,
  createChip,
  fieldValue,
  isChip,
  keepEndBreak,
  placeCaret,
  positionOf,
  removeChip,
  renderValue,
} from './richDom';

export interface RichInputHandle {
  focus(): void;
  moveCaretToEnd(): void;
  insertText(text: string): void;
  insertRef(ref: FileRef, start?: number): void;
  /** Replaces what the field holds (no change when it holds that already); in the field, the caret goes to the end. */
  setValue(text: string): void;
}

export interface RichInputProps {
  placeholder?: string;
  onChange(text: string, caret: number): void;
  onSelectionChange?(text: string, caret: number): void;
  onKeyDown?(event: KeyboardEvent<HTMLDivElement>): void;
  onPasteFiles?(files: File[]): void;
  onOpenRef?(ref: FileRef): void;
  removeLabel: string;
  onCompositionStart?(): void;
  onCompositionEnd?(): void;
  onBlur?(): void;
  className?: string;
  /** The composer's height was set by dragging: the field fills it instead of growing. */
  fill?: boolean;
}

export const RichInput = forwardRef<RichInputHandle, RichInputProps>(function RichInput(props, ref) {
  const rootRef = useRef<HTMLDivElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  // The box around the field is a layout boundary (contain: size layout): a keystroke lays out the field
  // alone instead of the page around it, which in a web view without a GPU cost several times what the key
  // itself did. The field keeps its natural height (up to its max-height); the box takes that height when
  // it changes (lines added or removed, a chip, the window's width), never on a key that changes no line.
  const boxRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = rootRef.current;
    const box = boxRef.current;
    if (!el || !box) return;
    if (props.fill || typeof ResizeObserver === 'undefined') {
      box.style.height = '';
      return;
    }
    const follow = () => {
      const height = `${el.offsetHeight}px`;
      if (box.style.height !== height) box.style.height = height;
    };
    follow();
    const observer = new ResizeObserver(follow);
    observer.observe(el);
    return () => observer.disconnect();
  }, [props.fill]);

  // The placeholder shows while the field is empty; the attribute is written only when that changes.
  const markEmpty = (el: HTMLElement, value: string) => {
    const empty = value === '';
    if (empty !== (el.getAttribute('data-empty') === 'true')) {
      if (empty) el.setAttribute('data-empty', 'true');
      else el.removeAttribute('data-empty');
    }
  };
  useLayoutEffect(() => {
    const el = rootRef.current;
    if (el) markEmpty(el, fieldValue(el));
  }, []);

  const report = () => {
    const el = rootRef.current;
    if (!el) return;
    const value = fieldValue(el);
    markEmpty(el, value);
    propsRef.current.onChange(value, caretOffset(el));
  };

  const reportSelection = () => {
    const el = rootRef.current;
    if (el) propsRef.current.onSelectionChange?.(fieldValue(el), caretOffset(el));
  };

  // The content is rebuilt only when the value differs from what the field already shows, so the caret
  // stays where it is. Rebuilt while the user is in the field, the caret goes to the end: left where the
  // engine puts it (the start), each key typed next would land before the one typed before it.
  const setValue = (value: string) => {
    const el = rootRef.current;
    if (!el || fieldValue(el) === value) return;
    renderValue(el, value, propsRef.current.removeLabel);
    markEmpty(el, value);
    if (document.activeElement === el) caretToEnd(el);
  };

  /** The selection when it lies inside the field, else a range at the field's end. */
  const currentRange = (): Range => {
    const el = rootRef.current!;
    const sel = window.getSelection();
    if (sel && sel.rangeCount > 0 && el.contains(sel.getRangeAt(0).commonAncestorContainer)) return sel.getRangeAt(0);
    const range = document.createRange();
    range.selectNodeContents(el);
    range.collapse(false);
    return range;
  };

  const insertNodes = (range: Range, nodes: Node[]) => {
    range.deleteContents();
    const fragment = document.createDocumentFragment();
    nodes.forEach((n) => fragment.appendChild(n));
    const last = nodes[nodes.length - 1];
    range.insertNode(fragment);
    // The filler goes in before the caret is placed: the engine moves a caret set after a last break back
    // before it, where the next key would land on the line above.
    keepEndBreak(rootRef.current!);
    if (last) {
      if (last.nodeType === Node.TEXT_NODE) placeCaret(last, (last.textContent ?? '').length);
      else placeCaret(last.parentNode!, Array.prototype.indexOf.call(last.parentNode!.childNodes, last) + 1);
    }
  };

  const insertText = (text: string) => {
    const nodes: Node[] = [];
    text.split(/\r?\n/).forEach((line, i) => {
      if (i > 0) nodes.push(document.createElement('br'));
      if (line) nodes.push(document.createTextNode(line));
    });
    insertNodes(currentRange(), nodes);
    report();
  };

  useImperativeHandle(ref, () => ({
    focus: () => rootRef.current?.focus(),
    moveCaretToEnd: () => {
      const el = rootRef.current;
      if (!el) return;
      el.focus();
      caretToEnd(el);
    },
    insertText,
    setValue,
    insertRef: (target: FileRef, start?: number) => {
      const el = rootRef.current;
      if (!el) return;
      const sel = window.getSelection();
      const inside = !!sel && sel.rangeCount > 0 && el.contains(sel.getRangeAt(0).commonAncestorContainer);
      let range = currentRange();
      if (start !== undefined && inside) {
        const end = caretOffset(el);
        const from = positionOf(el, Math.min(start, end), 'start');
        const to = positionOf(el, end, 'end');
        range = document.createRange();
        range.setStart(from.node, from.offset);
        range.setEnd(to.node, to.offset);
      }
      insertNodes(range, [createChip(target, propsRef.current.removeLabel), document.createTextNode(' ')]);
      report();
    },
  }));

  const chipAction = (target: EventTarget | null): { chip: HTMLElement; remove: boolean } | null => {
    let node = target as Node | null;
    let remove = false;
    while (node && node !== rootRef.current) {
      if (node instanceof HTMLElement && node.classList.contains('cq-ref-remove')) remove = true;
      if (isChip(node)) return { chip: node, remove };
      node = node.parentNode;
    }
    return null;
  };

  const dropChip = (chip: HTMLElement) => {
    removeChip(rootRef.current!, chip);
    report();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const hit = chipAction(event.target);
    if (hit) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        if (hit.remove) dropChip(hit.chip);
        else props.onOpenRef?.(chipRef(hit.chip));
        return;
      }
      if (event.key === 'Backspace' || event.key === 'Delete') {
        event.preventDefault();
        dropChip(hit.chip);
        return;
      }
    }
    props.onKeyDown?.(event);
  };

  return (
    <div ref={boxRef} className={props.fill ? 'cq-rich-box cq-rich-fill' : 'cq-rich-box'}>
      <div
        ref={rootRef}
        className={['cq-rich-input', props.className ?? ''].filter(Boolean).join(' ')}
        role="textbox"
        aria-multiline="true"
        aria-label={props.placeholder}
        contentEditable
        suppressContentEditableWarning
        spellCheck={false}
        data-placeholder={props.placeholder}
        onInput={report}
        onKeyDown={onKeyDown}
        onKeyUp={(e) => e.key !== 'Escape' && reportSelection()}
        onMouseUp={reportSelection}
        onFocus={reportSelection}
        onBlur={() => props.onBlur?.()}
        onCompositionStart={() => props.onCompositionStart?.()}
        onCompositionEnd={() => props.onCompositionEnd?.()}
        onClick={(e) => {
          const hit = chipAction(e.target);
          if (!hit) return;
          e.preventDefault();
          if (hit.remove) dropChip(hit.chip);
          else props.onOpenRef?.(chipRef(hit.chip));
        }}
        onPaste={(e) => {
          e.preventDefault();
          const files = filesFromDataTransfer(e.clipboardData);
          if (files.length > 0) {
            props.onPasteFiles?.(files);
            return;
          }
          const text = e.clipboardData.getData('text/plain');
          if (text) insertText(text);
        }}
        onDrop={(e) => {
          // Dropped files belong to the surrounding view; dropped text goes in at the caret.
          if (filesFromDataTransfer(e.dataTransfer).length > 0) return;
          const text = e.dataTransfer.getData('text/plain');
          if (!text) return;
          e.preventDefault();
          insertText(text);
        }}
      />
    </div>
  );
});
