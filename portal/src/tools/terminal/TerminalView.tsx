// One terminal of a node on the xterm.js emulator. This module is loaded on first use, in a chunk of its
// own, so the emulator never weighs on the console's first load.

import { useCallback, useEffect, useRef, useState } from 'react';
import { Terminal, type ITheme } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import '@xterm/xterm/css/xterm.css';
import type { NodeClient, TerminalRecord } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { AskAiDialog } from './AskAiDialog';
import { ERASE_LINE, initialLineEditor, lineEditorInput, promptSequence, type LineEditorState } from './lineEditor';
import { askAiText, base64Bytes, createOutputDecoder, pickTheme, recordOutput, TERMINAL_THEMES } from './terminalModel';
import './terminal.css';

export interface TerminalViewProps {
  client: NodeClient;
  projectId: string;
  terminalId: string;
  label?: string;
  /** Its tab is the one in front. */
  active?: boolean;
  onReopen?: () => void;
  /** Why the last reopen failed, shown beside its button. */
  reopenError?: string;
  onAskAi?: (ask: { text: string; question: string }) => unknown;
}

type ViewState = 'connecting' | 'ready' | 'exited';

interface ReplayAnswer {
  meta?: { pty?: boolean; cwd?: string; status?: string; label?: string; seq?: number };
  output?: string;
}

const FONT_FAMILY = 'ui-monospace, SFMono-Regular, "SF Mono", Menlo, Consolas, "Liberation Mono", monospace';
const GREY = (text: string) => `\x1b[90m${text}\x1b[0m`;

function themeNow(): ITheme {
  const root = document.documentElement;
  const scheme = root.style.colorScheme || getComputedStyle(root).colorScheme;
  const prefersDark = typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
  return TERMINAL_THEMES[pickTheme(root.classList, scheme, prefersDark)];
}

export default function TerminalView({ client, projectId, terminalId, label, active = true, onReopen, reopenError, onAskAi }: TerminalViewProps) {
  const labels = useLabels();
  const hostRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
  const fitRef = useRef<FitAddon | null>(null);
  const activeRef = useRef(active);
  activeRef.current = active;
  const [state, setState] = useState<ViewState>('connecting');
  const [error, setError] = useState('');
  const [hint, setHint] = useState('');
  const [meta, setMeta] = useState<{ label?: string; cwd?: string }>({});
  const [asking, setAsking] = useState<string | null>(null);

  const fitAndReport = useCallback(() => {
    const term = termRef.current;
    const fit = fitRef.current;
    if (!term || !fit) return;
    try {
      fit.fit();
    } catch {
      // a hidden host has no size to fit to
    }
    Promise.resolve()
      .then(() => client.resizeTerminal(projectId, terminalId, term.cols, term.rows))
      .catch(() => undefined);
  }, [client, projectId, terminalId]);

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const term = new Terminal({
      convertEol: true,
      cursorBlink: true,
      fontSize: 13,
      lineHeight: 1.3,
      fontFamily: FONT_FAMILY,
      scrollback: 5000,
      allowProposedApi: true,
      theme: themeNow(),
    });
    const fit = new FitAddon();
    term.loadAddon(fit);
    term.open(host);
    termRef.current = term;
    fitRef.current = fit;
    try {
      fit.fit();
    } catch {
      // as above
    }

    let disposed = false;
    let pty = false;
    let cwd = '';
    let editor: LineEditorState = initialLineEditor();
    // One decoder for the whole stream: a character whose bytes arrive in two records is kept whole (with
    // a pseudo-terminal the emulator's own decoder does the same with the bytes).
    const decode = createOutputDecoder();
    const drawPrompt = () => {
      if (!pty) term.write(promptSequence(cwd, editor.line));
    };
    const fail = (e: unknown) => {
      if (disposed) return;
      setError(errorLabel(labels, e));
      setState('exited');
    };
    // Input goes out one request at a time, in order: keys typed while a request is under way wait and go
    // together in the next, so a fast typist's keys never overtake each other on the way to the node.
    const outbox: string[] = [];
    let sending = false;
    const flush = () => {
      if (sending || outbox.length === 0 || disposed) return;
      // An empty text (the line editor's interrupt) goes on its own; other texts are joined.
      const data = outbox[0] === '' ? outbox.shift()! : outbox.splice(0, outbox.indexOf('') < 0 ? outbox.length : outbox.indexOf('')).join('');
      sending = true;
      Promise.resolve()
        .then(() => client.writeTerminal(projectId, terminalId, data))
        .then(
          () => {
            sending = false;
            flush();
          },
          (e) => {
            sending = false;
            outbox.length = 0;
            fail(e);
          },
        );
    };
    const send = (data: string) => {
      outbox.push(data);
      flush();
    };
    const writeAbovePrompt = (text: string) => {
      term.write(ERASE_LINE + text + (text.endsWith('\n') ? '' : '\r\n'));
    };

    const input = term.onData((data) => {
      if (pty) {
        send(data);
        return;
      }
      const r = lineEditorInput(editor, data);
      editor = r.state;
      for (const effect of r.effects) {
        if ('write' in effect) term.write(effect.write);
        else if ('send' in effect) send(effect.send);
        else if ('clearScreen' in effect) term.clear();
        else drawPrompt();
      }
    });

    const onRecord = (record: TerminalRecord) => {
      if (record.kind === 'data') {
        const out = recordOutput(String(record.data ?? ''), pty, decode);
        setState('ready');
        if (out.length === 0) return;
        if (typeof out !== 'string') term.write(out);
        else {
          writeAbovePrompt(out);
          drawPrompt();
        }
      } else if (record.kind === 'opened') setState('ready');
      else if (record.kind === 'exited') {
        term.write('\r\n' + GREY(labels.termExitedHint) + '\r\n');
        setState('exited');
      } else if (record.kind === 'error') {
        let text = '';
        try {
          text = new TextDecoder().decode(base64Bytes(String(record.data ?? '')));
        } catch {
          text = '';
        }
        setError(text || labels.errUnknown);
        setState('exited');
      }
    };

    // The stream is joined before the replay is asked for, and what it brings meanwhile waits: a node that
    // numbers its records says up to which one the replay reaches, so nothing is lost or shown twice.
    // Without numbers the waiting records are dropped, as if the stream had been joined after the replay.
    let queue: TerminalRecord[] | null = [];
    const unsubscribe = client.streamTerminals(
      projectId,
      (record) => {
        if (disposed || record.terminalId !== terminalId) return;
        if (queue) queue.push(record);
        else onRecord(record);
      },
      () => {
        if (!disposed) setState((s) => (s === 'exited' ? s : 'connecting'));
      },
    );
    const release = (replaySeq: number | null) => {
      const waiting = queue ?? [];
      queue = null;
      for (const record of waiting) {
        if (replaySeq !== null && typeof record.seq === 'number' && record.seq > replaySeq) onRecord(record);
      }
    };
    Promise.resolve()
      .then(() => client.replayTerminal<ReplayAnswer>(projectId, terminalId))
      .then(
        (replay) => {
          if (disposed) return;
          pty = replay?.meta?.pty === true;
          cwd = replay?.meta?.cwd ?? '';
          setMeta({ label: replay?.meta?.label, cwd });
          const output = String(replay?.output ?? '');
          if (output) {
            if (pty) term.write(output);
            else writeAbovePrompt(output);
          }
          setState(replay?.meta?.status === 'exited' ? 'exited' : 'ready');
          // The line editor's prompt only once the node said there is no pseudo-terminal: a shell that
          // has one draws its own.
          drawPrompt();
          release(typeof replay?.meta?.seq === 'number' ? replay.meta.seq : null);
        },
        () => {
          if (disposed) return;
          setState('ready');
          drawPrompt();
          release(null);
        },
      );

    // Colours follow the page's theme and the system's.
    const retheme = () => {
      term.options.theme = themeNow();
    };
    const classes = new MutationObserver(retheme);
    classes.observe(document.documentElement, { attributes: true, attributeFilter: ['class', 'style'] });
    const media = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
    media?.addEventListener?.('change', retheme);

    return () => {
      disposed = true;
      unsubscribe();
      input.dispose();
      classes.disconnect();
      media?.removeEventListener?.('change', retheme);
      termRef.current = null;
      fitRef.current = null;
      term.dispose();
    };
    // The labels' texts are read when an event comes; a language change does not restart the terminal.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, projectId, terminalId]);

  // The emulator names its input field in English whatever the language: the field is named here, for
  // each new emulator and again when the language changes.
  useEffect(() => {
    termRef.current?.textarea?.setAttribute('aria-label', labels.termInput);
  }, [labels.termInput, client, projectId, terminalId]);

  // Size: every change of the host while the tab is in front reaches the node.
  useEffect(() => {
    const host = hostRef.current;
    if (!host || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (activeRef.current) fitAndReport();
    });
    observer.observe(host);
    return () => observer.disconnect();
  }, [fitAndReport]);
  useEffect(() => {
    if (!active) return;
    // The tab has just been shown: its host has its size once the browser laid it out.
    const timer = setTimeout(fitAndReport, 30);
    return () => clearTimeout(timer);
  }, [active, fitAndReport]);

  useEffect(() => {
    if (!hint) return;
    const timer = setTimeout(() => setHint(''), 3000);
    return () => clearTimeout(timer);
  }, [hint]);

  const askAi = () => {
    const term = termRef.current;
    if (!term) return;
    const text = askAiText(term);
    if (!text) {
      setHint(labels.termAskAiNoOutput);
      return;
    }
    setAsking(text);
  };

  const shownLabel = meta.label || label || terminalId;
  return (
    <div className="cq-term-view" data-testid="terminal-view" data-state={state} data-terminal-id={terminalId}>
      <div className="cq-term-bar">
        <Icon name="terminal" size={14} />
        <span className="cq-term-label">{shownLabel}</span>
        {meta.cwd && (
          <span className="cq-term-cwd" title={meta.cwd}>
            {meta.cwd}
          </span>
        )}
        <span className="cq-term-hint">{hint}</span>
        {onAskAi && (
          <button type="button" className="cq-btn cq-ghost cq-small" disabled={state === 'connecting'} onClick={askAi} title={labels.termAskAiTitle} data-action="ask-ai">
            <Icon name="robot" size={14} /> {labels.termAskAi}
          </button>
        )}
        <span className={'cq-term-state cq-term-state-' + state}>
          {state === 'ready' ? labels.termRunning : state === 'exited' ? labels.termExited : labels.termConnecting}
        </span>
      </div>
      {error && state !== 'ready' && <div className="cq-term-error">{error}</div>}
      {state === 'exited' && (
        <div className="cq-term-exited">
          <span>{labels.termExitedHint}</span>
          {onReopen && (
            <button type="button" className="cq-btn cq-small" onClick={onReopen} data-action="reopen">
              {labels.termReopen}
            </button>
          )}
          {reopenError && <span className="cq-err-text">{reopenError}</span>}
        </div>
      )}
      <div className="cq-term-host" ref={hostRef} data-testid="terminal-host" />
      {asking !== null && onAskAi && (
        <AskAiDialog
          onClose={() => setAsking(null)}
          onAsk={(question) => onAskAi({ text: asking, question })}
        />
      )}
    </div>
  );
}
