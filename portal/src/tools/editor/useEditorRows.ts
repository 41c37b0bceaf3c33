// What the source editor draws of its text: the rows in view with a margin, highlighted (a large text only
// around the view), and the find matches' layer.

import { useMemo } from 'react';
import { highlightCode } from '../../ui/markdown';
import { FIND_MARK_LIMIT, findHitsHtml } from './find';
import { LINE_HEIGHT, OVERSCAN_ROWS, PAD_TOP, WINDOWED_HIGHLIGHT_CHARS } from './editorMetrics';
import type { DisplayRow } from './folds';
import { splitHighlightedLines } from './highlightLines';
import { sliceWindow, type TextWindow } from './textWindow';
import type { FindReplace } from './useFindReplace';

export interface EditorRowsHost {
  view: { top: number; height: number };
  rowCount: number;
  rows: DisplayRow[] | null;
  lines: string[] | null;
  win: TextWindow | null;
  areaText: string;
  displayText: string;
  value: string;
  language: string;
  windowed: boolean;
  find: FindReplace;
}

export function useEditorRows({ view, rowCount, rows, lines, win, areaText, displayText, value, language, windowed, find }: EditorRowsHost) {
  // Rows in view, with a margin; the gutter and a large text's highlighting draw only these.
  const firstRow = Math.max(0, Math.floor((view.top - PAD_TOP) / LINE_HEIGHT) - OVERSCAN_ROWS);
  const lastRow = Math.min(rowCount, Math.ceil((view.top + view.height) / LINE_HEIGHT) + OVERSCAN_ROWS);
  // A large text's rows in view: from the window when it holds them (it does, once it has followed the view).
  const viewRows = useMemo(() => {
    if (rows || lines) return null;
    if (win && firstRow >= win.from && lastRow <= win.from + win.count) return { from: win.from, texts: areaText.split('\n') };
    const w = sliceWindow(displayText, { from: firstRow, count: lastRow - firstRow });
    return { from: w.from, texts: displayText.slice(w.start, w.end).split('\n') };
    // The window's text is covered by win and displayText.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows, lines, win, displayText, firstRow, lastRow]);
  const rowText = (i: number) => (rows ? rows[i].text : lines ? lines[i] : viewRows?.texts[i - viewRows.from] ?? '');

  // Only the rows in view are drawn, one element each, so a keystroke redraws one row. A text up to the
  // threshold is highlighted whole (a comment opened above the view colours its rows); a larger one only
  // around the view (display only).
  const highlightInView = displayText.length > WINDOWED_HIGHLIGHT_CHARS;
  const wholeRows = useMemo(
    () => (highlightInView ? null : splitHighlightedLines(highlightCode(displayText, language))),
    [highlightInView, displayText, language],
  );
  const highlighted = useMemo(() => {
    if (wholeRows) return { rows: wholeRows.slice(firstRow, lastRow), from: firstRow };
    const parts: string[] = [];
    for (let i = firstRow; i < lastRow; i++) parts.push(rowText(i));
    return { rows: splitHighlightedLines(highlightCode(parts.join('\n'), language)), from: firstRow };
    // rowText reads rows/lines, both covered by displayText.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wholeRows, displayText, language, firstRow, lastRow]);

  // The match layer: the whole text, or for a windowed text only the rows in view (drawing megabytes of
  // marked text would cost seconds per keystroke of the query).
  const hits = useMemo(() => {
    if (!find.open || find.matches.length === 0) return null;
    if (!windowed) return { html: findHitsHtml(value, find.matches, find.current), from: 0 };
    const rowsInView = sliceWindow(value, { from: firstRow, count: Math.max(lastRow - firstRow, 1) });
    const marked = find.matches.slice(0, FIND_MARK_LIMIT);
    const first = marked.findIndex((m) => m.end > rowsInView.start);
    const inView = first < 0 ? [] : marked.slice(first).filter((m) => m.start < rowsInView.end);
    const local = inView.map((m) => ({ start: Math.max(m.start, rowsInView.start) - rowsInView.start, end: Math.min(m.end, rowsInView.end) - rowsInView.start }));
    const html = findHitsHtml(value.slice(rowsInView.start, rowsInView.end), local, first < 0 ? -1 : find.current - first);
    return { html, from: rowsInView.from };
  }, [find.open, find.matches, find.current, value, windowed, firstRow, lastRow]);

  return { firstRow, lastRow, highlighted, hits };
}
