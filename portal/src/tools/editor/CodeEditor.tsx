// The source editor: a transparent text area over a highlighted copy of the same text, a gutter with line
// numbers and fold buttons, a match layer for find, and undo with typed characters coalesced into steps.
// The browser keeps caret, selection, IME and clipboard; everything else here is drawn from strings.

import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type CSSProperties, type KeyboardEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { highlightCode, languageForFile } from '../../ui/markdown';
import { Icon } from '../../ui/widgets';
import { applyFoldedEdit, buildDisplayRows, indentFoldEnds, MAX_FOLD_LINES, shiftFoldsForChange, type DisplayRow } from './folds';
import { findHitsHtml, lineOfOffset, offsetOfLine } from './find';
import { splitHighlightedLines } from './highlightLines';
import { FindBar, GotoBar, withShortcut } from './FindBar';
import { useFindReplace } from './useFindReplace';
import { useUndoHistory } from './useUndoHistory';
import './codeEditor.css';

export const LINE_HEIGHT = 20;
const PAD_TOP = 12;
/** Above this many characters only the rows in view (and a margin) are highlighted: display only. */
export const WINDOWED_HIGHLIGHT_CHARS = 20_000;
const OVERSCAN_ROWS = 30;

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

export function gutterWidth(lineCount: number): number {
  return 30 + 8 * String(Math.max(lineCount, 1)).length;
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
  const lines = useMemo(() => value.split('\n'), [value]);
  const foldable = language !== 'plain' && lines.length <= MAX_FOLD_LINES;
  const ends = useMemo(() => (foldable ? indentFoldEnds(lines) : null), [foldable, lines]);

  // Collapsed heads belong to one text; when another text arrives (undo, a reload) they follow its edit.
  const [folds, setFolds] = useState<FoldState>({ text: value, collapsed: NO_FOLDS });
  let collapsed = folds.collapsed;
  if (folds.text !== value) {
    collapsed = folds.collapsed.size === 0 ? NO_FOLDS : shiftFoldsForChange(folds.collapsed, folds.text.split('\n'), lines);
    setFolds({ text: value, collapsed });
  }
  if (!foldable) collapsed = NO_FOLDS;
  const hasCollapsed = collapsed.size > 0;

  // Rows differ from lines only while a block is collapsed; otherwise row i is line i.
  const rows = useMemo<DisplayRow[] | null>(
    () => (ends && hasCollapsed ? buildDisplayRows(lines, ends, collapsed) : null),
    [lines, ends, collapsed, hasCollapsed],
  );
  const displayText = useMemo(() => (hasCollapsed && rows ? rows.map((r) => r.text).join('\n') : value), [hasCollapsed, rows, value]);
  const rowCount = rows ? rows.length : lines.length;

  const history = useUndoHistory(value, onChange);

  // The layers follow the text area's scroll at once (in the scroll event, before the frame is drawn), so
  // they never trail it by a frame; the rows in view (a state) may follow a frame later.
  const [view, setView] = useState({ top: 0, height: 600 });
  const bodyRef = useRef<HTMLDivElement>(null);
  // The last scroll position seen. Renders reuse it rather than read it, since reading the text area's
  // scroll right after its value changed would force a layout in the middle of the keystroke.
  const scrolled = useRef({ top: 0, left: 0 });
  const applyScroll = (read = true) => {
    const el = areaRef.current;
    const body = bodyRef.current;
    if (!el || !body) return;
    if (read) scrolled.current = { top: el.scrollTop, left: el.scrollLeft };
    const { top, left } = scrolled.current;
    body.querySelectorAll<HTMLElement>('.cq-code-layer').forEach((layer) => {
      layer.style.transform = `translate(${-left}px, ${-top}px)`;
    });
    body.querySelectorAll<HTMLElement>('.cq-gutter-inner').forEach((inner) => {
      inner.style.transform = `translateY(${-top}px)`;
    });
  };
  useLayoutEffect(() => applyScroll(false));
  const scrollFrame = useRef(0);
  const syncView = () => {
    applyScroll();
    const el = areaRef.current;
    if (el) setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  };
  const onScroll = () => {
    applyScroll();
    if (scrollFrame.current) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = 0;
      syncView();
    });
  };
  useLayoutEffect(() => {
    syncView();
    return () => cancelAnimationFrame(scrollFrame.current);
    // Measures once mounted; later sizes arrive with scrolling or a resize.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => syncView());
    observer.observe(el);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /** Selects display offsets start..end and scrolls their line to the middle when it is out of view. */
  const reveal = useCallback(
    (start: number, end: number, text = displayText) => {
      const el = areaRef.current;
      if (!el) return;
      el.focus({ preventScroll: true });
      el.setSelectionRange(start, end);
      const line = lineOfOffset(text, start);
      const y = PAD_TOP + line * LINE_HEIGHT;
      if (y < el.scrollTop || y + LINE_HEIGHT > el.scrollTop + el.clientHeight) {
        el.scrollTop = Math.max(0, line * LINE_HEIGHT - el.clientHeight / 2);
      }
      syncView();
    },
    [displayText],
  );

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
      const last = Math.max(lines.length - 1, 0);
      const l = Math.min(Math.max(line, 0), last);
      const start = offsetOfLine(value, l);
      const end = mode === 'line' ? start + lines[l].length : start;
      reveal(start, end, value);
    },
    [hasCollapsed, expandAll, lines, value, reveal],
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
    if (lines.length <= 1 && revealLine !== 1) return; // the text has not arrived yet
    lastRevealed.current = revealLine;
    showLine(revealLine - 1, 'line');
  }, [revealLine, lines.length, showLine]);

  const find = useFindReplace({
    text: value,
    editable: !readOnly,
    lineCount: lines.length,
    onTextChange: (next, options) => history.commit(next, options),
    reveal: (start, end) => reveal(start, end, value),
    beforeOpen: () => {
      if (!hasCollapsed) return false;
      expandAll();
      return true;
    },
    readSelection: () => {
      const el = areaRef.current;
      return el ? { start: el.selectionStart, end: el.selectionEnd } : null;
    },
    gotoLineOverride: (line) => showLine(line - 1, 'caret'),
  });

  const onInput = (e: ChangeEvent<HTMLTextAreaElement>) => {
    if (readOnly) return;
    const next = e.target.value;
    if (!hasCollapsed || !rows) {
      history.commit(next);
      return;
    }
    const edit = applyFoldedEdit(lines, rows, next, collapsed, e.target.selectionEnd);
    // Refused: nothing changes, so the controlled text area shows the rows again.
    if (!edit) return;
    setFolds({ text: edit.text, collapsed: edit.collapsed });
    history.commit(edit.text);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (find.handleShortcut(e)) return;
    const mod = e.ctrlKey || e.metaKey;
    if (!mod || e.altKey) return;
    const key = e.key.toLowerCase();
    // The browser's own undo would fight the history: it is never let through.
    if (key === 'z' && !e.shiftKey) {
      e.preventDefault();
      if (!readOnly) history.undo();
    } else if ((key === 'z' && e.shiftKey) || key === 'y') {
      e.preventDefault();
      if (!readOnly) history.redo();
    }
  };

  const toggleFold = (head: number) => {
    const next = new Set(collapsed);
    if (next.has(head)) next.delete(head);
    else next.add(head);
    setFolds({ text: value, collapsed: next });
  };

  // Rows in view, with a margin; the gutter and a large text's highlighting draw only these.
  const firstRow = Math.max(0, Math.floor((view.top - PAD_TOP) / LINE_HEIGHT) - OVERSCAN_ROWS);
  const lastRow = Math.min(rowCount, Math.ceil((view.top + view.height) / LINE_HEIGHT) + OVERSCAN_ROWS);
  const rowText = (i: number) => (rows ? rows[i].text : lines[i]);

  // Only the rows in view are drawn, one element each, so a keystroke redraws one row. A text up to the
  // threshold is highlighted whole (a comment opened above the view colours its rows); a larger one only
  // around the view (display only).
  const windowed = displayText.length > WINDOWED_HIGHLIGHT_CHARS;
  const wholeRows = useMemo(
    () => (windowed ? null : splitHighlightedLines(highlightCode(displayText, language))),
    [windowed, displayText, language],
  );
  const highlighted = useMemo(() => {
    if (wholeRows) return { rows: wholeRows.slice(firstRow, lastRow), from: firstRow };
    const parts: string[] = [];
    for (let i = firstRow; i < lastRow; i++) parts.push(rowText(i));
    return { rows: splitHighlightedLines(highlightCode(parts.join('\n'), language)), from: firstRow };
    // rowText reads rows/lines, both covered by displayText.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wholeRows, displayText, language, firstRow, lastRow]);

  const hitsHtml = useMemo(
    () => (find.open && find.matches.length > 0 ? findHitsHtml(value, find.matches, find.current) : null),
    [find.open, find.matches, find.current, value],
  );

  const gutter = gutterWidth(lines.length);
  const layerStyle: CSSProperties = { paddingLeft: gutter };
  const gutterItems: JSX.Element[] = [];
  const foldButtons: JSX.Element[] = [];
  for (let i = firstRow; i < lastRow; i++) {
    const row: DisplayRow | undefined = rows
      ? rows[i]
      : ends
        ? { kind: 'line', line: i, text: lines[i], canFold: ends[i] > i, collapsed: false }
        : undefined;
    const number = row ? (row.kind === 'line' ? row.line + 1 : row.last + 1) : i + 1;
    const top = PAD_TOP + i * LINE_HEIGHT;
    gutterItems.push(
      <div key={i} className={row?.kind === 'fold' ? 'cq-gutter-num cq-gutter-fold' : 'cq-gutter-num'} style={{ top }}>
        {number}
      </div>,
    );
    if (row?.kind === 'line' && row.canFold && !find.open) {
      const label = row.collapsed ? labels.foldExpand : labels.foldCollapse;
      foldButtons.push(
        <button
          key={'f' + i}
          type="button"
          className={row.collapsed ? 'cq-fold-btn cq-fold-btn-on' : 'cq-fold-btn'}
          style={{ top }}
          title={label}
          aria-label={label}
          aria-expanded={!row.collapsed}
          tabIndex={-1}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => toggleFold(row.line)}
        >
          <Icon name={row.collapsed ? 'chevronRight' : 'chevronDown'} size={12} />
        </button>,
      );
    }
  }

  const gotoClose = () => {
    const el = areaRef.current;
    if (!el) return;
    el.focus({ preventScroll: true });
    el.setSelectionRange(0, 0);
    el.scrollTop = 0;
    syncView();
  };

  return (
    <div className="cq-code-editor" style={{ minHeight }} onKeyDown={(e) => find.handleShortcut(e)}>
      <div className="cq-code-toolbar">
        {!readOnly && (
          <>
            <button type="button" className="cq-code-tool" title={withShortcut(labels.undo, 'Z')} aria-label={labels.undo} disabled={!history.canUndo} onClick={history.undo}>
              <Icon name="undo" size={14} />
            </button>
            <button type="button" className="cq-code-tool" title={withShortcut(labels.redo, 'Y')} aria-label={labels.redo} disabled={!history.canRedo} onClick={history.redo}>
              <Icon name="redo" size={14} />
            </button>
          </>
        )}
        <button type="button" className="cq-code-tool" title={withShortcut(labels.find, 'F')} aria-label={labels.find} onClick={() => find.openFind(false)}>
          <Icon name="search" size={14} />
        </button>
        <button type="button" className="cq-code-tool cq-code-tool-text" title={withShortcut(labels.gotoLine, 'G')} aria-label={labels.gotoLine} onClick={find.openGoto}>
          #
        </button>
      </div>
      <div className="cq-code-body" ref={bodyRef}>
        {hitsHtml !== null && (
          <pre className="cq-code-layer cq-code-hits" aria-hidden="true" style={layerStyle} dangerouslySetInnerHTML={{ __html: hitsHtml }} />
        )}
        <div className="cq-code-layer cq-code-hl" aria-hidden="true" style={{ ...layerStyle, paddingTop: PAD_TOP + highlighted.from * LINE_HEIGHT }}>
          {highlighted.rows.map((html, k) => (
            <div key={highlighted.from + k} className="cq-hl-row" dangerouslySetInnerHTML={{ __html: html }} />
          ))}
        </div>
        <textarea
          ref={areaRef}
          className="cq-code-input"
          style={{ paddingLeft: gutter }}
          value={displayText}
          onChange={onInput}
          onKeyDown={onKeyDown}
          onScroll={onScroll}
          readOnly={readOnly}
          wrap="off"
          spellCheck={false}
          autoCapitalize="off"
          autoComplete="off"
          autoCorrect="off"
          aria-label={filename || labels.find}
          aria-multiline="true"
        />
        <div className="cq-gutter" style={{ width: gutter }} aria-hidden="true">
          <div className="cq-gutter-inner">
            {gutterItems}
          </div>
        </div>
        {foldButtons.length > 0 && (
          <div className="cq-fold-col" style={{ left: gutter - 16 }}>
            <div className="cq-gutter-inner">
              {foldButtons}
            </div>
          </div>
        )}
        <FindBar find={find} readOnly={readOnly} />
        <GotoBar find={find} onCloseButton={gotoClose} />
      </div>
    </div>
  );
}



