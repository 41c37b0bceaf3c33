// The source editor: a transparent text area over a highlighted copy of the same text, a gutter with line
// numbers and fold buttons, a match layer for find, and undo with typed characters coalesced into steps.
// The browser keeps caret, selection, IME and clipboard; everything else here is drawn from strings.

import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { flushSync } from 'react-dom';
import { useLabels } from '../../ui/labels';
import { languageForFile } from '../../ui/markdown';
import { applyFoldedEdit, buildDisplayRows, indentFoldEnds, MAX_FOLD_LINES, shiftFoldsForChange, type DisplayRow } from './folds';
import { offsetOfLine } from './find';
import { FindBar, GotoBar } from './FindBar';
import { CARET_KEYS, gutterWidth, LINE_HEIGHT, PAD_TOP, WINDOWED_TEXT_CHARS, WINDOWED_TEXT_ROWS } from './editorMetrics';
import { EditorGutter, gutterMarks } from './editorGutter';
import { EditorToolbar } from './EditorToolbar';
import { HighlightRow } from './HighlightRow';
import { SourceTextArea } from './SourceTextArea';
import { lineFeeds } from './textWindow';
import { useEditorRows } from './useEditorRows';
import { useEditorScroll } from './useEditorScroll';
import { useFindReplace } from './useFindReplace';
import { useTextWindow, useWindowModeCarry, type Spliced } from './useTextWindow';
import { useNativeEvent } from './useNativeEvent';
import { useTypingBurst } from './useTypingBurst';
import { useUndoHistory } from './useUndoHistory';
import { useWindowEditing } from './useWindowEditing';
import './codeEditor.css';

export { gutterWidth, LINE_HEIGHT, WINDOW_OVERSCAN_ROWS, WINDOWED_HIGHLIGHT_CHARS, WINDOWED_TEXT_CHARS, WINDOWED_TEXT_ROWS } from './editorMetrics';

export interface CodeEditorProps {
  value: string;
  onChange: (text: string) => void;
  /** Chooses the highlighting language. */
  filename?: string;
  readOnly?: boolean;
  minHeight?: number | string;
  /** A 1-based line to show and select. */
  revealLine?: number | null;
}

interface FoldState {
  text: string;
  collapsed: ReadonlySet<number>;
}

const NO_FOLDS: ReadonlySet<number> = new Set();

export function CodeEditor({ value, onChange, filename = '', readOnly = false, minHeight, revealLine }: CodeEditorProps) {
  const labels = useLabels();
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const language = languageForFile(filename);
  // The window as the last keystroke left it (see below), with the text and window it was typed into.
  const spliced = useRef<Spliced>(null);
  // The line count. A keystroke in a large text's window changes it by the window's change, so the whole
  // text is not searched for line feeds again.
  const counted = useRef<{ text: string; count: number } | null>(null);
  const lineCount = useMemo(() => {
    const prev = counted.current;
    const s = spliced.current;
    const count =
      prev && s && s.display === value && s.base === prev.text ? prev.count + s.lineDelta : lineFeeds(value) + 1;
    counted.current = { text: value, count };
    return count;
  }, [value]);
  const foldable = language !== 'plain' && lineCount <= MAX_FOLD_LINES;
  // A large text without folding is never split into lines: the rows drawn are cut from it as needed.
  const lines = useMemo(
    () => (foldable || value.length <= WINDOWED_TEXT_CHARS ? value.split('\n') : null),
    [foldable, value],
  );
  const ends = useMemo(() => (foldable && lines ? indentFoldEnds(lines) : null), [foldable, lines]);

  // Collapsed heads belong to one text; when another text arrives (undo, a reload) they follow its edit.
  const [folds, setFolds] = useState<FoldState>({ text: value, collapsed: NO_FOLDS });
  let collapsed = folds.collapsed;
  // Nothing collapsed: nothing to follow the text (comparing a large text would cost a keystroke's time).
  if (folds.collapsed.size > 0 && folds.text !== value) {
    collapsed =
      folds.collapsed.size === 0 || !lines ? NO_FOLDS : shiftFoldsForChange(folds.collapsed, folds.text.split('\n'), lines);
    setFolds({ text: value, collapsed });
  }
  if (!foldable) collapsed = NO_FOLDS;
  const hasCollapsed = collapsed.size > 0;

  // Rows differ from lines only while a block is collapsed; otherwise row i is line i.
  const rows = useMemo<DisplayRow[] | null>(
    () => (ends && lines && hasCollapsed ? buildDisplayRows(lines, ends, collapsed) : null),
    [lines, ends, collapsed, hasCollapsed],
  );
  const displayText = useMemo(() => (hasCollapsed && rows ? rows.map((r) => r.text).join('\n') : value), [hasCollapsed, rows, value]);
  const rowCount = rows ? rows.length : lineCount;

  const history = useUndoHistory(value, onChange);

  // A large text's text area holds a window of rows (below) and sits in a scroller of the whole text's size;
  // that scroller then is what scrolls.
  const windowed = displayText.length > WINDOWED_TEXT_CHARS || rowCount > WINDOWED_TEXT_ROWS;
  const scroll = useEditorScroll(areaRef, windowed);
  const { view, bodyRef, scrollerRef, scrollBox, syncView, onScroll } = scroll;
  // Whether plain typing is held in the text area (useTypingBurst, below).
  const typingHeld = useRef<() => boolean>(() => false);
  const tw = useTextWindow({ areaRef, windowed, displayText, rowCount, spliced, scroll, typingHeld });
  const { win, areaText, placed, dragging, readSelection, followCaret, reveal } = tw;

  // A line to show once the folds hiding it are open: "caret" puts the caret at its start, "line" selects it.
  const pending = useRef<{ line: number; mode: 'caret' | 'line' } | null>(null);
  const expandAll = useCallback(() => setFolds({ text: value, collapsed: NO_FOLDS }), [value]);

  const showLine = useCallback(
    (line: number, mode: 'caret' | 'line') => {
      if (hasCollapsed) {
        pending.current = { line, mode };
        expandAll();
        return;
      }
      const last = Math.max(lineCount - 1, 0);
      const l = Math.min(Math.max(line, 0), last);
      const start = offsetOfLine(value, l);
      const lineEnd = value.indexOf('\n', start);
      const end = mode === 'line' ? (lineEnd < 0 ? value.length : lineEnd) : start;
      reveal(start, end, value);
    },
    [hasCollapsed, expandAll, lineCount, value, reveal],
  );

  useLayoutEffect(() => {
    if (!pending.current || hasCollapsed) return;
    const { line, mode } = pending.current;
    pending.current = null;
    showLine(line, mode);
  });

  const lastRevealed = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (revealLine == null || revealLine < 1 || revealLine === lastRevealed.current) return;
    if (lineCount <= 1 && revealLine !== 1) return; // the text has not arrived yet
    lastRevealed.current = revealLine;
    showLine(revealLine - 1, 'line');
  }, [revealLine, lineCount, showLine]);

  const find = useFindReplace({
    text: value,
    editable: !readOnly,
    lineCount,
    onTextChange: (next, options) => history.commit(next, options),
    reveal: (start, end) => reveal(start, end, value),
    beforeOpen: () => {
      if (!hasCollapsed) return false;
      expandAll();
      return true;
    },
    readSelection: () => (areaRef.current ? readSelection() : null),
    gotoLineOverride: (line) => showLine(line - 1, 'caret'),
  });

  /** A new display text from an edit, with the caret after it: to the history, through the folds if any. */
  const commitDisplay = (next: string, caret: number) => {
    if (!hasCollapsed || !rows || !lines) {
      history.commit(next);
      return;
    }
    const edit = applyFoldedEdit(lines, rows, next, collapsed, caret);
    // Refused: nothing changes, and the text area shows the rows again.
    if (!edit) {
      if (areaRef.current) areaRef.current.value = areaText;
      return;
    }
    setFolds({ text: edit.text, collapsed: edit.collapsed });
    history.commit(edit.text);
  };

  const { onInput, caretIntoWindow, onCompositionStart, onClipboard, windowKey, pageBy } = useWindowEditing({
    areaRef,
    readOnly,
    displayText,
    rowCount,
    spliced,
    scroll,
    tw,
    commitDisplay,
  });

  const onKeyDown = (e: KeyboardEvent) => {
    // A shortcut or a move acts on the text the editor has: the typing held so far goes first, drawn at once,
    // and the key is then handled by that drawing's handlers (a large text's window and selection have
    // followed the typing by then). A key that edits hands the typing over with its own edit.
    if (burst.holds() && !isPlainTyping(e)) {
      flushSync(burst.flush);
      keyDownNow.current(e);
      return;
    }
    if (find.handleShortcut(e)) return;
    const mod = e.ctrlKey || e.metaKey;
    if (placed.current && !mod && !e.altKey && (e.key === 'PageDown' || e.key === 'PageUp')) {
      e.preventDefault();
      pageBy(e.key === 'PageDown' ? 1 : -1, e.shiftKey);
      return;
    }
    if (placed.current && !e.altKey && CARET_KEYS.has(e.key)) caretIntoWindow();
    if (!mod || e.altKey) return;
    const key = e.key.toLowerCase();
    if (windowKey(e, key)) {
      e.preventDefault();
      return;
    }
    // The browser's own undo would fight the history: it is never let through.
    if (key === 'z' && !e.shiftKey) {
      e.preventDefault();
      if (!readOnly) history.undo();
    } else if ((key === 'z' && e.shiftKey) || key === 'y') {
      e.preventDefault();
      if (!readOnly) history.redo();
    }
  };

  // Stable, so the gutter is drawn again only when its rows change; it reads the folds as they are now.
  const foldsNow = useRef({ collapsed, value });
  foldsNow.current = { collapsed, value };
  const toggleFold = useCallback((head: number) => {
    const { collapsed: was, value: text } = foldsNow.current;
    const next = new Set(was);
    if (next.has(head)) next.delete(head);
    else next.add(head);
    setFolds({ text, collapsed: next });
  }, []);

  const { firstRow, lastRow, highlighted, hits } = useEditorRows({ view, rowCount, rows, lines, win, areaText, displayText, value, language, windowed, find });

  const layerRef = useRef<HTMLDivElement>(null);
  // In a large text's window too: the text area's rows are counted from the window's first row, and the
  // typing is spliced into the whole text when it is taken, as a key's edit is.
  const burst = useTypingBurst({
    areaRef,
    layerRef,
    enabled: !readOnly && !hasCollapsed && !find.open,
    text: areaText,
    rowsFrom: highlighted.from - (win?.from ?? 0),
    rowsHtml: highlighted.rows,
    commit: onInput,
  });
  typingHeld.current = burst.holds;
  const onAreaInput = () => {
    const el = areaRef.current;
    if (!el || burst.take(el)) return;
    // The editor takes the text area's whole text now, the typing held so far with it.
    burst.settle();
    onInput(el);
  };
  const keyDownNow = useRef(onKeyDown);
  keyDownNow.current = onKeyDown;
  useNativeEvent(areaRef, 'keydown', onKeyDown);
  useNativeEvent(areaRef, 'input', onAreaInput);
  const rootRef = useRef<HTMLDivElement>(null);
  useNativeEvent(rootRef, 'keydown', (e) => find.handleShortcut(e));

  // A find or go-to bar closed with the focus in it (Escape, its close button) takes the focus away with its
  // field: it goes back to the text, where the keys typed next belong.
  const barOpen = find.open || find.gotoOpen;
  const barWasOpen = useRef(barOpen);
  useLayoutEffect(() => {
    const closed = barWasOpen.current && !barOpen;
    if (closed && (!document.activeElement || document.activeElement === document.body)) areaRef.current?.focus({ preventScroll: true });
    barWasOpen.current = barOpen;
  });

  const gutter = gutterWidth(lineCount);
  const layerStyle: CSSProperties = { paddingLeft: gutter };
  const areaStyle: CSSProperties = win
    ? { paddingLeft: gutter, top: win.from * LINE_HEIGHT, height: 2 * PAD_TOP + win.count * LINE_HEIGHT }
    : layerStyle;
  const marks = gutterMarks({ firstRow, lastRow, rows, ends, lines, foldsShown: !find.open });

  const gotoClose = () => {
    const el = areaRef.current;
    if (!el) return;
    if (win) reveal(0, 0, displayText);
    else {
      el.focus({ preventScroll: true });
      el.setSelectionRange(0, 0);
    }
    const box = scrollBox();
    if (box) box.scrollTop = 0;
    syncView();
  };

  useWindowModeCarry(areaRef, windowed, displayText, scroll, tw);

  const area = (
    <SourceTextArea
      areaRef={areaRef}
      text={areaText}
      holds={burst.holds}
      className="cq-code-input"
      style={areaStyle}
      onBlur={burst.flush}
      // A window's text area never scrolls itself, but for typing held past its width: taken at once, the
      // text area widens to it and the rows drawn over it line up again.
      onScroll={win ? burst.flushDrawn : onScroll}
      onSelect={win ? followCaret : undefined}
      onPointerDown={win ? () => (dragging.current = true) : undefined}
      onCompositionStart={() => {
        burst.flush();
        onCompositionStart();
      }}
      onCopy={(e) => onClipboard(e, false)}
      onCut={(e) => onClipboard(e, true)}
      readOnly={readOnly}
      wrap="off"
      spellCheck={false}
      autoCapitalize="off"
      autoComplete="off"
      autoCorrect="off"
      aria-label={filename || labels.find}
      aria-multiline="true"
    />
  );

  return (
    <div ref={rootRef} className="cq-code-editor" style={{ minHeight }} onPointerDownCapture={burst.flush}>
      <EditorToolbar
        readOnly={readOnly}
        canUndo={history.canUndo}
        canRedo={history.canRedo}
        onUndo={history.undo}
        onRedo={history.redo}
        onFind={find.openFind}
        onGoto={find.openGoto}
      />
      <div className="cq-code-body" ref={bodyRef}>
        {hits !== null && (
          <pre
            className="cq-code-layer cq-code-hits"
            aria-hidden="true"
            style={{ ...layerStyle, paddingTop: PAD_TOP + hits.from * LINE_HEIGHT }}
            dangerouslySetInnerHTML={{ __html: hits.html }}
          />
        )}
        <div ref={layerRef} className="cq-code-layer cq-code-hl" aria-hidden="true" style={{ ...layerStyle, paddingTop: PAD_TOP + highlighted.from * LINE_HEIGHT }}>
          {highlighted.rows.map((html, k) => (
            <HighlightRow key={highlighted.from + k} html={html} />
          ))}
        </div>
        {win ? (
          <div className="cq-code-scroll" ref={scrollerRef} onScroll={onScroll}>
            <div className="cq-code-sizer" style={{ height: 2 * PAD_TOP + rowCount * LINE_HEIGHT }} />
            {area}
          </div>
        ) : (
          area
        )}
        <EditorGutter firstRow={firstRow} marks={marks} width={gutter} labels={labels} onToggle={toggleFold} />
        <FindBar find={find} readOnly={readOnly} />
        <GotoBar find={find} onCloseButton={gotoClose} />
      </div>
    </div>
  );
}

const TYPING_KEYS = new Set(['Backspace', 'Delete', 'Enter', 'Shift', 'Dead']);

/** A key that types or deletes and nothing else (no shortcut, no caret move). */
function isPlainTyping(e: KeyboardEvent): boolean {
  return !e.ctrlKey && !e.metaKey && !e.altKey && (e.key.length === 1 || TYPING_KEYS.has(e.key));
}
