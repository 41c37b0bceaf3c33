// The Markdown editor: highlighted source and a live preview side by side, scrolled together by source
// line, with formatting tools, a floating outline and an HTML export.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { saveTextFile } from '../../lib/desktop/download';
import type { NodeClient } from '../../lib/node/types';
import { buildExportHtml, exportHtmlFileName } from '../../ui/export';
import { useLabels } from '../../ui/labels';
import { MarkdownView, renderMarkdown } from '../../ui/markdown';
import { Icon } from '../../ui/widgets';
import { findHitsHtml, FindBar, lineOfOffset, useFindReplace, useUndoHistory } from '../editor';
import { highlightMarkdown } from './highlightMarkdown';
import { markdownOutline, type OutlineEntry } from './outline';
import { Outline } from './Outline';
import { elementForLine, lineElements, offsetIn, topLineOf } from './scrollSync';
import { MARKDOWN_TOOLS, type TextEdit } from './textTools';
import { useNodeImageResolver } from './useNodeImageResolver';
import { ViewSwitch, type EditorView } from './ViewSwitch';
import './markdownEditor.css';

const LOCK_MS = 120;
const TOP_GAP = 8;

export interface MarkdownEditorProps {
  value: string;
  onChange: (text: string) => void;
  readOnly?: boolean;
  filename?: string;
  client?: NodeClient | null;
  projectId?: string | null;
  path?: string | null;
}

function lineHeightOf(el: HTMLElement): number {
  const h = parseFloat(getComputedStyle(el).lineHeight);
  return Number.isFinite(h) && h > 0 ? h : 20;
}

export function MarkdownEditor({ value, onChange, readOnly = false, filename = '', client, projectId, path }: MarkdownEditorProps) {
  const labels = useLabels();
  const [view, setView] = useState<EditorView>('split');
  const history = useUndoHistory(value, onChange);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const highlightRef = useRef<HTMLPreElement>(null);
  const matchRef = useRef<HTMLPreElement>(null);
  const previewRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const [previewPane, setPreviewPane] = useState<HTMLDivElement | null>(null);
  const lock = useRef<{ until: number; source: 'editor' | 'preview' | null }>({ until: 0, source: null });
  const pendingSelection = useRef<TextEdit | null>(null);
  const [topLine, setTopLine] = useState(0);
  const resolveImage = useNodeImageResolver({ client, projectId, path });

  const lines = useMemo(() => value.split('\n'), [value]);
  const highlighted = useMemo(() => highlightMarkdown(value) + '\n', [value]);
  const outline = useMemo(() => markdownOutline(value), [value]);

  const holds = (source: 'editor' | 'preview') => lock.current.source === source && performance.now() < lock.current.until;
  const take = (source: 'editor' | 'preview') => {
    lock.current = { until: performance.now() + LOCK_MS, source };
  };

  const find = useFindReplace({
    text: value,
    editable: !readOnly,
    lineCount: lines.length,
    onTextChange: (next, options) => history.commit(next, options),
    reveal: (start, end) => {
      const el = areaRef.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(start, end);
      const line = lineOfOffset(value, start);
      const lh = lineHeightOf(el);
      if (line * lh < el.scrollTop || line * lh > el.scrollTop + el.clientHeight - lh) el.scrollTop = Math.max(0, line * lh - el.clientHeight / 3);
    },
    beforeOpen: () => {
      if (view === 'preview') setView('split');
      return false;
    },
    readSelection: () => {
      const el = areaRef.current;
      return el ? { start: el.selectionStart, end: el.selectionEnd } : null;
    },
  });
  const matchesHtml = useMemo(
    () => (find.open && find.matches.length > 0 ? findHitsHtml(value, find.matches, find.current) : null),
    [find.open, find.matches, find.current, value],
  );

  // A tool's edit puts the caret where it belongs once the new text is in the area.
  useLayoutEffect(() => {
    const sel = pendingSelection.current;
    const el = areaRef.current;
    if (!sel || !el || el.value !== sel.text) return;
    pendingSelection.current = null;
    el.focus();
    el.setSelectionRange(sel.selectionStart, sel.selectionEnd);
  }, [value]);

  const applyTool = (apply: (t: string, s: number, e: number) => TextEdit) => {
    const el = areaRef.current;
    if (readOnly || !el) return;
    const edit = apply(value, el.selectionStart, el.selectionEnd);
    pendingSelection.current = edit;
    history.commit(edit.text, { coalesce: false });
  };

  const onInput = (e: ChangeEvent<HTMLTextAreaElement>) => {
    if (!readOnly) history.commit(e.target.value);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (find.handleShortcut(e)) return;
    const mod = e.ctrlKey || e.metaKey;
    if (!mod || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === 'z' && !e.shiftKey) {
      e.preventDefault();
      history.undo();
    } else if ((key === 'z' && e.shiftKey) || key === 'y') {
      e.preventDefault();
      history.redo();
    }
  };

  // --- Scroll synchronisation by source line.
  const scrollPreviewTo = (el: HTMLElement, top: number) => {
    const pane = previewRef.current;
    if (pane) pane.scrollTop = Math.max(0, offsetIn(pane, el) - top);
  };

  const onCaretMove = () => {
    if (view === 'edit') return;
    requestAnimationFrame(() => {
      const area = areaRef.current;
      const pane = previewRef.current;
      const content = contentRef.current;
      if (!area || !pane || !content) return;
      const target = elementForLine(lineElements(content), lineOfOffset(value, area.selectionStart));
      if (!target) return;
      const top = target.el.getBoundingClientRect().top - pane.getBoundingClientRect().top;
      if (top < TOP_GAP) {
        take('editor');
        scrollPreviewTo(target.el, TOP_GAP);
      } else if (top > pane.clientHeight - 48) {
        take('editor');
        scrollPreviewTo(target.el, pane.clientHeight - 64);
      }
    });
  };

  const onAreaScroll = () => {
    const area = areaRef.current;
    if (!area) return;
    for (const layer of [highlightRef.current, matchRef.current]) {
      if (!layer) continue;
      layer.style.transform = `translate(${-area.scrollLeft}px, ${-area.scrollTop}px)`;
    }
    if (view !== 'split' || holds('preview')) return;
    take('editor');
    requestAnimationFrame(() => {
      const content = contentRef.current;
      if (!content || !areaRef.current) return;
      const line = Math.floor(areaRef.current.scrollTop / lineHeightOf(areaRef.current));
      const target = elementForLine(lineElements(content), line);
      if (target) scrollPreviewTo(target.el, TOP_GAP);
    });
  };

  const frame = useRef(0);
  const onPreviewScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const pane = previewRef.current;
      const content = contentRef.current;
      if (!pane || !content) return;
      const line = topLineOf(pane, lineElements(content));
      if (line === null) return;
      setTopLine(line);
      if (view === 'preview' || holds('editor')) return;
      const area = areaRef.current;
      if (!area) return;
      take('preview');
      area.scrollTop = line * lineHeightOf(area);
    });
  };
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const activeEntry = useMemo(() => {
    let active = -1;
    outline.forEach((e, i) => {
      if (e.line <= topLine) active = i;
    });
    return active;
  }, [outline, topLine]);

  const pickEntry = useCallback((entry: OutlineEntry) => {
    const pane = previewRef.current;
    const content = contentRef.current;
    if (!pane || !content) return;
    const target = lineElements(content).find((x) => x.line === entry.line) ?? elementForLine(lineElements(content), entry.line);
    if (target) pane.scrollTop = Math.max(0, offsetIn(pane, target.el) - TOP_GAP);
  }, []);

  // A failed export is said beside its button, as a reply's export says it, until the next export.
  const [exportError, setExportError] = useState('');
  const exportHtml = () => {
    setExportError('');
    const name = exportHtmlFileName(filename);
    const html = buildExportHtml({
      title: name.replace(/\.html$/, ''),
      body: renderMarkdown(value),
      dark: document.documentElement.classList.contains('dark'),
    });
    void saveTextFile(name, html, 'text/html;charset=utf-8').catch((e: unknown) => {
      console.warn('[markdown] export failed', e);
      setExportError(labels.tlExportFailed);
    });
  };

  return (
    <div className={`mde-root cq-view-${view}`} data-testid="markdown-editor">
      <div className="mde-toolbar">
        <button type="button" className="mde-tool" title={labels.undo} aria-label={labels.undo} disabled={readOnly || !history.canUndo} onClick={history.undo}>
          <Icon name="undo" size={14} />
        </button>
        <button type="button" className="mde-tool" title={labels.redo} aria-label={labels.redo} disabled={readOnly || !history.canRedo} onClick={history.redo}>
          <Icon name="redo" size={14} />
        </button>
        <button type="button" className="mde-tool" title={labels.find} aria-label={labels.find} onClick={() => find.openFind(false)}>
          <Icon name="search" size={14} />
        </button>
        <span className="mde-sep" />
        {MARKDOWN_TOOLS.map((tool) => (
          <button
            key={tool.label}
            type="button"
            className="mde-tool mde-tool-text"
            title={labels[tool.tip]}
            aria-label={labels[tool.tip]}
            disabled={readOnly}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => applyTool(tool.apply)}
          >
            {tool.label}
          </button>
        ))}
        <span className="mde-spacer" />
        <button type="button" className="mde-tool mde-tool-text" data-testid="md-export-html" onClick={exportHtml}>
          <Icon name="download" size={13} /> {labels.mdExportHtml}
        </button>
        {exportError && (
          <span className="mde-export-error" role="alert">
            {exportError}
          </span>
        )}
        <ViewSwitch view={view} onChange={setView} />
      </div>
      <FindBar find={find} readOnly={readOnly} />
      <div className="mde-panes">
        <div className="mde-source">
          <pre ref={highlightRef} className="mde-layer mde-highlight" aria-hidden="true" dangerouslySetInnerHTML={{ __html: highlighted }} />
          {matchesHtml !== null && <pre ref={matchRef} className="mde-layer mde-matches" aria-hidden="true" dangerouslySetInnerHTML={{ __html: matchesHtml + '\n' }} />}
          <textarea
            ref={areaRef}
            className="mde-input"
            value={value}
            readOnly={readOnly}
            spellCheck={false}
            wrap="off"
            onChange={onInput}
            onKeyDown={onKeyDown}
            onKeyUp={onCaretMove}
            onClick={onCaretMove}
            onSelect={onCaretMove}
            onScroll={onAreaScroll}
          />
        </div>
        <div ref={setPreviewPane} className="mde-preview">
          <div ref={previewRef} className="mde-preview-scroll" onScroll={onPreviewScroll}>
            <MarkdownView ref={contentRef} className="mde-preview-body" text={value} resolveImage={resolveImage} />
          </div>
          {outline.length > 0 && view !== 'edit' && <Outline entries={outline} active={activeEntry} pane={previewPane} onPick={pickEntry} />}
        </div>
      </div>
    </div>
  );
}
