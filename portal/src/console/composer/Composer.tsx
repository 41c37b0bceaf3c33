import './composer.css';
import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type KeyboardEvent } from 'react';
import { punctuation } from '../../i18n';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { NodeClient } from '../../lib/node';
import { composerControls, type ComposerProps, type OutgoingAttachment } from '../chat/composerContract';
import { meterFigures, meterWindow } from './contextMeter';
import { formatTokenCount } from '../../ui/common/formatters';
import { createDraftSaver } from './draftSaver';
import { filesFromDataTransfer, hasDroppedFiles, normalizeFiles } from './dataTransfer';
import {
  autoLlmChoice,
  clearLlmPreference,
  defaultModelOf,
  fallbackLlmChoice,
  normalizeMode,
  PERMISSION_MODES,
  readLlmPreference,
  writeLlmPreference,
  type LlmDefaults,
  type LlmProvider,
  type PermissionMode,
} from './llmChoice';
import { connectLines, findLlmConfig, modelLines, modelOptions, splitConnectArg, type ModelSource } from './llmCommands';
import { providerDisplayName } from '../../ui/common/providerName';
import { PromptDialog } from '../../ui/common/PromptDialog';
import { findMention, rankMentionHits, rootMentionHits, searchTermOf, type Mention, type MentionHit } from './mentions';
import { textHoldsRef, type FileRef } from './refs';
import { RichInput, type RichInputHandle } from './RichInput';
import { canonicalCommand, isSlashCommand, matchSlashCommands, parseSlashCommand, slashArgText, slashHelpLines, unknownCommandText } from './slashCommands';
import { ReferencePicker } from './ReferencePicker';
import { attachFiles, attachFolder, MAX_BATCH_FILES, MAX_FOLDER_FILES, MAX_INLINE_BYTES, MAX_INLINE_MEDIA, type InlineMedia } from './uploads';

const IME_ENTER_GUARD_MS = 100;
/** An empty composer takes the focus by itself only on a window at least this wide (a phone's keyboard would cover the page). */
const AUTOFOCUS_MIN_WIDTH = 721;
const SEARCH_DELAY_MS = 180;
/** Commands that act on the chat itself, meaningless before it exists. */
const CHAT_COMMANDS: ReadonlySet<string> = new Set(['/rename', '/interrupt', '/resume']);
const SEARCH_HITS = 50;

/** What a host adds to the chat view's composer properties: the node and the console's actions. */
export interface ComposerHost {
  client: NodeClient;
  connected?: boolean;
  llmMissing?: boolean;
  /** The chat's provider ("" or absent: the project's own configuration) and model. */
  sessionProviderId?: string | null;
  sessionModel?: string | null;
  /** The node whose per-project provider choice is remembered. */
  nodeId?: string;
  onOpenLlmSettings?(): void;
  onNewSession?(): void;
  onOpenSettings?(): void;
  onOpenProjects?(): void;
  onOpenFile?(path: string): void;
  onSessionChanged?(): void;
}

/** What the composer adds when it stands on a project's start screen, before any chat exists. */
export interface StartScreenProps {
  /** The text to show while the user has not typed; a new value replaces it until then. */
  draft?: string;
  /** The start screen's draft, handed to the host 600 ms after the last change. */
  onEntryDraft?(text: string): void;
  /** Files dropped or pasted for this composer; they are attached, then reported consumed. */
  incomingFiles?: readonly File[] | null;
  onIncomingFilesConsumed?(): void;
}

/** The provider, model and mode chosen when a message is sent; a start screen creates its chat with them. */
export interface SendChoice {
  model?: string;
  mode: PermissionMode;
  providerId?: string;
}

export type RichComposerProps = Omit<ComposerProps, 'sessionId' | 'onSend'> &
  ComposerHost &
  StartScreenProps & {
    /** null on the start screen. */
    sessionId: string | null;
    onSend(text: string, attachments: OutgoingAttachment[], choice: SendChoice): Promise<string | null>;
  };

type MentionList = { query: string; hits: MentionHit[]; overflow: number } | null;

/** The rich composer for one chat: chips, "@" mentions, slash commands, attachments, drafts. */
export function RichComposer(props: RichComposerProps) {
  const labels = useLabels();
  const { client, projectId, sessionId, connected = true } = props;
  const inputRef = useRef<RichInputHandle>(null);
  const [text, setText] = useState('');
  const textRef = useRef(text);
  textRef.current = text;
  const [mode, setMode] = useState<PermissionMode>(normalizeMode(props.sessionMode));
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<{ title: string; lines: string[] } | null>(null);
  const [busyWith, setBusyWith] = useState<'send' | 'command' | 'upload' | null>(null);
  const [media, setMedia] = useState<InlineMedia[]>([]);
  const [mention, setMention] = useState<Mention | null>(null);
  const [dismissed, setDismissed] = useState<{ start: number; len: number } | null>(null);
  const [mentionList, setMentionList] = useState<MentionList>(null);
  const [selected, setSelected] = useState(0);
  const composingRef = useRef(false);
  const [renaming, setRenaming] = useState(false);
  const [viewing, setViewing] = useState<FileRef | null>(null);
  const llm = useLlmSelection(props, setError);
  const showFailure = (e: unknown) => setError(e instanceof Error ? e.message : String(e));
  const composedAtRef = useRef(0);

  // The selector shows the chat's own mode, and follows it when the node reports a change.
  useEffect(() => setMode(normalizeMode(props.sessionMode)), [props.sessionMode]);

  const entryDraftRef = useRef(props.onEntryDraft);
  entryDraftRef.current = props.onEntryDraft;
  // Drafts are saved on the node per chat (on the start screen, handed to the host); a chat switch saves the old chat's text first.
  const saver = useMemo(
    () =>
      createDraftSaver<string | null>((chat, draft) => {
        if (chat === null) entryDraftRef.current?.(draft);
        else void client.setSessionDraft(projectId, chat, draft).catch(() => undefined);
      }),
    [client, projectId],
  );
  // A chat's saved draft fills the field until the user types; a late answer never overwrites typing. The
  // field starts afresh when another chat comes in front, never on a first run that comes after the user's
  // first keys (on a loaded machine a keystroke can reach a chat opened a moment ago before this effect),
  // nor when only the node's client changes under the same chat.
  const editedRef = useRef(false);
  const shownChatRef = useRef<string | undefined>(undefined);
  useEffect(() => {
    const chat = `${projectId}\u0000${sessionId ?? ''}`;
    const previous = shownChatRef.current;
    shownChatRef.current = chat;
    if (previous !== chat && (previous !== undefined || !editedRef.current)) {
      editedRef.current = false;
      setText(sessionId === null ? (props.draft ?? '') : '');
      setMedia([]);
      setMention(null);
      setViewing(null);
    }
    let live = true;
    if (sessionId !== null) {
      Promise.resolve()
        .then(() => client.getState(projectId, sessionId))
        .then((state) => {
          const draft = typeof state?.draft === 'string' ? state.draft : '';
          if (live && !editedRef.current && draft !== '') setText(draft);
        })
        .catch(() => undefined);
    }
    return () => {
      live = false;
      saver.flush();
    };
  }, [client, projectId, saver, sessionId]);

  // The start screen's draft comes from the host and may arrive late; typing always wins.
  useEffect(() => {
    if (sessionId === null && !editedRef.current) setText(props.draft ?? '');
  }, [props.draft]);

  const seedId = props.seed?.id;
  useEffect(() => {
    if (!props.seed) return;
    editedRef.current = true;
    setText(props.seed.text);
    requestAnimationFrame(() => inputRef.current?.moveCaretToEnd());
  }, [seedId]);

  // An empty chat (or the start screen) puts the caret in its composer, once per chat; never while the user
  // is in another field or a dialog (the keys typed there would land in the composer behind it).
  const focusedFor = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (!props.empty || focusedFor.current === sessionId) return;
    focusedFor.current = sessionId;
    if (window.innerWidth < AUTOFOCUS_MIN_WIDTH) return;
    const frame = requestAnimationFrame(() => {
      if (!userIsElsewhere(document.activeElement)) inputRef.current?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [props.empty, sessionId]);

  const palette = useMemo(() => (mention ? [] : matchSlashCommands(text)), [text, mention]);
  useEffect(() => setSelected(0), [text]);
  // The lists scroll: an entry chosen with the arrows beyond the visible part is brought into sight.
  const listRef = useRef<HTMLUListElement>(null);
  useEffect(() => {
    listRef.current?.querySelector('.cq-active')?.scrollIntoView?.({ block: 'nearest' });
  }, [selected, palette, mentionList]);

  // Mention search: the root listing at once, a node search 180 ms after the last keystroke.
  useEffect(() => {
    if (!mention) {
      setMentionList(null);
      return;
    }
    let live = true;
    const query = mention.query;
    const run = async () => {
      try {
        if (query === '') {
          const answer = await client.listFiles<{ entries?: Array<{ path?: string; name?: string; type?: string }> }>(projectId, '');
          const root = rootMentionHits(answer?.entries ?? []);
          if (live) setMentionList({ query, hits: root.hits, overflow: root.overflow });
        } else {
          const found = await client.searchFiles<Array<{ path: string; type?: string }>>(projectId, searchTermOf(query));
          const hits = rankMentionHits((found ?? []).map((h) => ({ path: h.path, type: h.type === 'dir' ? 'dir' : 'file' }) as MentionHit), query);
          if (live) setMentionList({ query, hits: hits.slice(0, SEARCH_HITS), overflow: 0 });
        }
      } catch {
        if (live) setMentionList({ query, hits: [], overflow: 0 });
      }
    };
    setMentionList(null);
    const timer = setTimeout(run, query === '' ? 0 : SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [client, projectId, mention?.start, mention?.query]);

  const updateMention = (value: string, at: number, allowInline: boolean) => {
    if (dismissed && value.length < dismissed.len) setDismissed(null);
    const found = findMention(value, at, { allowInline });
    if (found && dismissed && found.start === dismissed.start && value.length >= dismissed.len) return setMention(null);
    setMention(found);
  };

  const onChange = (value: string, at: number) => {
    editedRef.current = true;
    setText(value);
    saver.change(sessionId, value);
    updateMention(value, at, true);
  };

  const uploadFiles = async (files: File[]) => {
    if (files.length === 0 || !connected) return;
    setError(null);
    setBusyWith('upload');
    try {
      const outcome = await attachFiles(client, projectId, await normalizeFiles(files));
      outcome.refs.forEach((ref) => inputRef.current?.insertRef(ref));
      setMedia((held) => {
        const kept = held.filter((m) => textHoldsRef(textRef.current, m.ref));
        let bytes = kept.reduce((n, m) => n + (m.attachment.dataUrl.length * 3) / 4, 0);
        for (const item of outcome.media) {
          const size = (item.attachment.dataUrl.length * 3) / 4;
          if (kept.length >= MAX_INLINE_MEDIA || bytes + size > MAX_INLINE_BYTES) break;
          kept.push(item);
          bytes += size;
        }
        return kept;
      });
      if (outcome.failures.length > 0) setError(formatLabel(labels.pasteUploadFailed, { names: outcome.failures.join(punctuation(labels.lang).list) }));
      else if (outcome.skipped > 0) setError(formatLabel(labels.composerTooManyFiles, { n: MAX_BATCH_FILES }, labels.lang));
    } finally {
      setBusyWith(null);
    }
  };

  const uploadFolder = async (files: File[]) => {
    if (files.length === 0) return setError(labels.composerFolderEmpty);
    setError(null);
    setBusyWith('upload');
    try {
      const outcome = await attachFolder(client, projectId, files);
      if (outcome.tooMany) return setError(formatLabel(labels.composerTooManyFiles, { n: MAX_FOLDER_FILES }, labels.lang));
      if (outcome.ref) inputRef.current?.insertRef(outcome.ref);
      if (outcome.failures.length > 0 || outcome.skipped > 0) {
        const names = [...outcome.failures, ...(outcome.skipped > 0 ? [`+${outcome.skipped}`] : [])].join(punctuation(labels.lang).list);
        setError(formatLabel(labels.pasteUploadFailed, { names }));
      } else if (!outcome.ref) setError(labels.composerFolderEmpty);
    } finally {
      setBusyWith(null);
    }
  };

  // Files handed over by the start screen (dropped or pasted around it) are attached like pasted ones.
  useEffect(() => {
    const files = props.incomingFiles;
    if (!files || files.length === 0) return;
    props.onIncomingFilesConsumed?.();
    void uploadFiles([...files]);
  }, [props.incomingFiles]);

  const renameTo = async (name: string) => {
    if (sessionId === null) return;
    await client.renameSession(projectId, sessionId, name);
    props.onSessionChanged?.();
  };

  const runCommand = async (raw: string): Promise<boolean> => {
    const parsed = parseSlashCommand(raw)!;
    const name = canonicalCommand(parsed.name);
    // On the start screen no chat exists yet: a command about the chat says so instead of passing silently.
    if (sessionId === null && CHAT_COMMANDS.has(name)) {
      setError(formatLabel(labels.cmdNeedsChat, { cmd: name }));
      return false;
    }
    const list = async (title: string, load: () => Promise<string[]>) => {
      const lines = await load();
      setResult({ title: `${labels.cmdResult} · ${title}`, lines: lines.length > 0 ? lines : ['—'] });
    };
    switch (name) {
      case '/help':
        setResult({ title: labels.cmdPalette, lines: slashHelpLines(labels) });
        return true;
      case '/new':
      case '/clear':
        props.onNewSession?.();
        return true;
      case '/rename':
        if (!parsed.arg) {
          setRenaming(true);
          return true;
        }
        await renameTo(parsed.arg);
        return true;
      case '/connect': {
        if (!parsed.arg) {
          setResult({
            title: labels.llmConfig,
            lines: connectLines(llm.providers, llm.providerId, (llm.project?.models ?? []).length > 0, { ...labels, builtinName: labels.builtinModelName }),
          });
          return true;
        }
        const { config, model } = splitConnectArg(parsed.arg);
        const found = findLlmConfig(llm.providers, config, labels.builtinModelName);
        if (found === null) {
          setError(punctuation(labels.lang).labelled(labels.unknownLlmConfig, config));
          return false;
        }
        await llm.chooseProvider(found === '' ? '' : found.id, model);
        const shown = found === '' ? labels.projectConfig : providerDisplayName(found, labels.builtinModelName);
        setResult({ title: labels.llmConfig, lines: [shown + (model ? ` · ${model}` : '')] });
        return true;
      }
      case '/model':
        if (parsed.arg) {
          await llm.chooseModel(parsed.arg);
          return true;
        }
        setResult({ title: labels.cmdModels, lines: modelLines(llm.modelSource, labels.nonChatModel) });
        return true;
      case '/models':
        setResult({ title: labels.cmdModels, lines: modelLines(llm.modelSource, labels.nonChatModel) });
        return true;
      case '/tools':
        await list('/tools', async () =>
          ((await client.listTools<any[]>(projectId)) ?? []).map((t) => `${t.name}  —  ${t.description || t.category || ''}`),
        );
        return true;
      case '/mcp':
        await list('/mcp', async () =>
          ((await client.listMcp<any[]>(projectId)) ?? []).map((s) => `${s.name}  (${s.type})  ${s.url || s.command || ''}`),
        );
        return true;
      case '/sessions':
        await list('/sessions', async () =>
          ((await client.listSessions<any>(projectId)) ?? []).map((s) => `${s.name || labels.untitledSession}  [${s.status}]  ${s.model ?? ''}`),
        );
        return true;
      case '/settings':
        props.onOpenSettings?.();
        return true;
      case '/projects':
        props.onOpenProjects?.();
        return true;
      case '/interrupt':
        props.onInterrupt();
        return true;
      case '/resume':
        props.onResume();
        return true;
      default:
        setError(unknownCommandText(parsed.name, labels));
        return false;
    }
  };

  const send = async (raw = textRef.current) => {
    if (raw.trim() === '' || busyWith !== null) return;
    setError(null);
    if (!connected) return setError(labels.notConnected);
    const command = raw.trim().startsWith('/') && parseSlashCommand(raw) !== null;
    if (props.llmMissing && !isSlashCommand(raw)) return setError(labels.llmMissingBlocked);
    if (command) {
      setBusyWith('command');
      try {
        if (await runCommand(raw)) {
          setText('');
          saver.saveNow(sessionId, '');
        }
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
      } finally {
        setBusyWith(null);
      }
      return;
    }
    const attachments: OutgoingAttachment[] = media
      .filter((m) => textHoldsRef(raw, m.ref))
      .slice(0, MAX_INLINE_MEDIA)
      .map((m) => m.attachment);
    setText('');
    saver.saveNow(sessionId, '');
    setBusyWith('send');
    let failure: string | null;
    try {
      failure = await props.onSend(raw.trim(), attachments, {
        mode,
        ...(llm.model ? { model: llm.model } : {}),
        ...(llm.providerId ? { providerId: llm.providerId } : {}),
      });
    } catch (e) {
      failure = e instanceof Error ? e.message : String(e);
    }
    setBusyWith(null);
    if (failure === null) return setMedia([]);
    setText(raw);
    saver.saveNow(sessionId, raw);
    requestAnimationFrame(() => inputRef.current?.moveCaretToEnd());
  };

  const chooseHit = (hit: MentionHit | undefined) => {
    if (!hit || !mention) return;
    inputRef.current?.insertRef({ path: hit.path, kind: hit.type } as FileRef, mention.start);
    setMention(null);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const native = e.nativeEvent as globalThis.KeyboardEvent;
    if (composingRef.current || native.isComposing || (e.key === 'Enter' && Date.now() - composedAtRef.current < IME_ENTER_GUARD_MS)) return;
    if ((e.key === 'Enter' && (e.shiftKey || e.ctrlKey || e.metaKey)) || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'j')) {
      e.preventDefault();
      inputRef.current?.insertText('\n');
      return;
    }
    if (palette.length > 0) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        setSelected((i) => (i + (e.key === 'ArrowDown' ? 1 : palette.length - 1)) % palette.length);
        return;
      }
      if (e.key === 'Tab' || (e.key === 'Enter' && !e.shiftKey)) {
        e.preventDefault();
        const command = palette[selected] ?? palette[0]!;
        if (e.key === 'Tab' || command.arg) {
          setText(command.name + (command.arg ? ' ' : ''));
          requestAnimationFrame(() => inputRef.current?.moveCaretToEnd());
        } else void send(command.name);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        setText('');
        return;
      }
    }
    if (mention) {
      if (e.key === 'Escape') {
        e.preventDefault();
        setDismissed({ start: mention.start, len: textRef.current.length });
        setMention(null);
        return;
      }
      const hits = mentionList?.hits ?? [];
      if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && hits.length > 0) {
        e.preventDefault();
        setSelected((i) => (i + (e.key === 'ArrowDown' ? 1 : hits.length - 1)) % hits.length);
        return;
      }
      if (e.key === 'Enter' || e.key === 'Tab') {
        e.preventDefault();
        if (hits.length > 0) chooseHit(hits[selected] ?? hits[0]);
        return;
      }
    }
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const changeMode = async (next: PermissionMode) => {
    setMode(next);
    setError(null);
    if (sessionId === null) return; // the start screen's chat is created with this mode
    try {
      await client.setSessionMode(projectId, sessionId, next);
      props.onSessionChanged?.();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };

  const contextWindow = meterWindow(llm.modelSource?.modelMeta, llm.model);
  const meter = props.contextUsage && contextWindow ? meterFigures(props.contextUsage.used, contextWindow.tokens) : null;
  // "~" marks a figure that is only estimated: the usage by the node, the window by the model table.
  const meterTexts = {
    used: (props.contextUsage?.estimated ? '~' : '') + formatTokenCount(props.contextUsage?.used ?? 0),
    total: (contextWindow?.fromApi ? '' : '~') + formatTokenCount(contextWindow?.tokens ?? 0),
    estimated: !!props.contextUsage?.estimated || !contextWindow?.fromApi,
  };
  const controls = composerControls(props.status);
  const disabled = text.trim() === '' || busyWith !== null || !connected;
  const modeLabels: Record<PermissionMode, string> = {
    auto: labels.modeAuto,
    interactive: labels.modeInteractive,
    plan: labels.modePlan,
    discuss: labels.modeDiscuss,
  };

  // The bar under the field shows nothing that the text changes but Send's state: it is made again only when
  // what it shows changes, so a keystroke renders the field's part of the composer alone. Its handlers are
  // read through `act`, always the latest.
  const act = useRef({ send, changeMode, uploadFiles, uploadFolder, showFailure, setError, llm, props });
  act.current = { send, changeMode, uploadFiles, uploadFolder, showFailure, setError, llm, props };
  const bar = useMemo(
    () => (
          <div className="cq-composer-bar">
            <select
              className="cq-provider-select"
              aria-label={labels.llmConfig}
              value={llm.providerId}
              onChange={(e) => {
                if (e.target.value === OPEN_LLM_SETTINGS) return (act.current.props.onOpenLlmSettings ?? act.current.props.onOpenSettings)?.();
                act.current.setError(null);
                void act.current.llm.chooseProvider(e.target.value, '').catch(act.current.showFailure);
              }}
            >
              <option value="">{labels.workspaceDefault}</option>
              {llm.providers.map((p) => (
                <option key={p.id} value={p.id}>
                  {providerDisplayName(p, labels.builtinModelName)}
                  {p.global ? ` · ${labels.globalScope}` : ''}
                  {p.hasApiKey ? '' : ` (${labels.noApiKey})`}
                </option>
              ))}
              <option value={OPEN_LLM_SETTINGS}>⚙ {labels.llmConfigure}…</option>
            </select>
            <select className="cq-model-select" aria-label={labels.cmdModel} value={llm.model} onChange={(e) => {
                act.current.setError(null);
                void act.current.llm.chooseModel(e.target.value).catch(act.current.showFailure);
              }}>
              {modelOptions(llm.modelSource, llm.model, labels.nonChatModel).map((m) => (
                <option key={m.id} value={m.id}>
                  {m.label}
                </option>
              ))}
            </select>
            <select className="cq-mode-select" aria-label={labels.modeLabel} title={labels.modeHint} value={mode} onChange={(e) => void act.current.changeMode(normalizeMode(e.target.value))}>
              {PERMISSION_MODES.map((m) => (
                <option key={m} value={m}>
                  {modeLabels[m]}
                </option>
              ))}
            </select>
            <AttachMenu disabled={busyWith === 'upload' || !connected} onFiles={(files) => void act.current.uploadFiles(files)} onFolder={(files) => void act.current.uploadFolder(files)} />
            {busyWith === 'upload' && <span className="cq-muted">{labels.ftUploading}</span>}
            {meter && (
              <span
                className={`cq-ctx-meter cq-ctx-${meter.level}`}
                title={labels.ctxUsageTip
                  .replace('{used}', meterTexts.used)
                  .replace('{total}', meterTexts.total)
                  .replace('{pct}', String(meter.percent))
                  .replace('{estimated}', meterTexts.estimated ? labels.ctxUsageEstimated : '')}
                aria-label={`${labels.ctxUsage} ${meterTexts.used}/${meterTexts.total} ${meter.percent}%`}
              >
                <span className="cq-ctx-bar" style={{ width: `${meter.fill}%` }} />
                {meterTexts.used}/{meterTexts.total} {meter.percent}%
              </span>
            )}
            <span className="cq-composer-run">
              {controls.running && <span className="cq-muted" data-testid="composer-running">{labels.running}</span>}
              {controls.canStop && (
                <button
                  type="button"
                  className="cq-btn cq-small cq-danger"
                  data-action="interrupt"
                  title={controls.waiting ? labels.stopTask : labels.interrupt}
                  aria-label={controls.waiting ? labels.stopTask : labels.interrupt}
                  onClick={() => act.current.props.onInterrupt()}
                >
                  <Icon name="stop" size={13} />
                </button>
              )}
              {controls.canResume && (
                <button type="button" className="cq-btn cq-small" data-action="resume" onClick={() => act.current.props.onResume()}>
                  <Icon name="play" size={13} />
                  {labels.resume}
                </button>
              )}
              <button
                type="button"
                className="cq-btn cq-small cq-primary"
                data-action="send"
                title={!connected ? labels.notConnected : controls.running ? labels.steerPlaceholder : labels.send}
                disabled={disabled}
                onClick={() => void act.current.send()}
              >
                <Icon name="send" size={13} />
                {labels.send}
              </button>
            </span>
          </div>
    ),
    [labels, llm.providerId, llm.providers, llm.model, llm.modelSource, mode, busyWith, connected, disabled, props.status,
     meter?.level, meter?.percent, meter?.fill, meterTexts.used, meterTexts.total, meterTexts.estimated],
  );

  return (
    <div
      className="cq-composer cq-rich-composer"
      // The browser's floating bubble keeps off the composer and its Send button.
      data-keep-clear=""
      style={props.height !== null ? { height: props.height } : undefined}
      onDragOver={(e) => {
        if (!hasDroppedFiles(e.dataTransfer)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDrop={(e) => {
        // Files dropped on the composer are attached here; left alone, the browser would open them.
        const files = filesFromDataTransfer(e.dataTransfer);
        if (files.length === 0) return;
        e.preventDefault();
        e.stopPropagation();
        void uploadFiles(files);
      }}
    >
      {props.steerQueue.length > 0 && (
        <ul className="cq-steer-queue" aria-label={labels.steerQueued}>
          {props.steerQueue.map((entry, index) => (
            <li key={entry.id} className="cq-steer-entry">
              <span className="cq-tag">{labels.tlSteer}</span>
              <span className="cq-steer-text">{entry.text}</span>
              <span className="cq-muted">{labels.steerQueued}</span>
              <button type="button" className="cq-link-btn" onClick={() => props.onUnsteer(index)}>
                {labels.steerRemove}
              </button>
            </li>
          ))}
        </ul>
      )}
      {palette.length > 0 && (
        <ul ref={listRef} className="cq-slash-palette" role="listbox" aria-label={labels.cmdPalette}>
          {palette.map((c, i) => (
            <li
              key={c.name}
              role="option"
              aria-selected={i === selected}
              className={i === selected ? 'cq-active' : undefined}
              onMouseEnter={() => setSelected(i)}
              onMouseDown={(e) => {
                e.preventDefault();
                setText(c.name + (c.arg ? ' ' : ''));
                requestAnimationFrame(() => inputRef.current?.moveCaretToEnd());
              }}
            >
              <b>{c.name}</b> {c.arg && <span className="cq-muted">{slashArgText(c, labels)}</span>} <span>{labels[c.description]}</span>
            </li>
          ))}
        </ul>
      )}
      {mention && (
        <ul ref={listRef} className="cq-mention-list" role="listbox">
          {mentionList === null ? (
            <li className="cq-muted">…</li>
          ) : mentionList.hits.length === 0 ? (
            <li className="cq-muted">{mention.query === '' ? labels.fileMentionEmpty : labels.searchNoResult}</li>
          ) : (
            mentionList.hits.map((hit, i) => (
              <li
                key={hit.path}
                role="option"
                aria-selected={i === selected}
                className={i === selected ? 'cq-active' : undefined}
                onMouseDown={(e) => {
                  e.preventDefault();
                  chooseHit(hit);
                }}
              >
                <Icon name={hit.type === 'dir' ? 'folder' : 'file'} size={13} /> {hit.path}
                {hit.type === 'file' && props.onOpenFile && (
                  <button
                    type="button"
                    className="cq-link-btn"
                    onMouseDown={(e) => {
                      e.stopPropagation();
                      e.preventDefault();
                      props.onOpenFile?.(hit.path);
                    }}
                  >
                    <Icon name="expand" size={12} />
                  </button>
                )}
              </li>
            ))
          )}
          {mentionList && mentionList.overflow > 0 && <li className="cq-muted">{formatLabel(labels.fileMentionMore, { n: mentionList.overflow }, labels.lang)}</li>}
        </ul>
      )}
      {result && (
        <div className="cq-cmd-result" role="status">
          <div className="cq-cmd-result-head">
            <b>{result.title}</b>
            <button type="button" className="cq-link-btn" aria-label={labels.close} onClick={() => setResult(null)}>
              ×
            </button>
          </div>
          <pre>{result.lines.join('\n')}</pre>
        </div>
      )}
      <RichInput
        ref={inputRef}
        value={text}
        fill={props.height !== null}
        placeholder={controls.running ? labels.steerPlaceholder : labels.sendPlaceholder}
        removeLabel={labels.remove}
        onChange={onChange}
        onSelectionChange={(value, at) => updateMention(value, at, false)}
        onKeyDown={onKeyDown}
        onPasteFiles={(files) => void uploadFiles(files)}
        onOpenRef={setViewing}
        onBlur={() => setMention(null)}
        onCompositionStart={() => (composingRef.current = true)}
        onCompositionEnd={() => {
          composingRef.current = false;
          composedAtRef.current = Date.now();
        }}
      />
      {viewing && <ReferencePicker client={client} projectId={projectId} item={viewing} onClose={() => setViewing(null)} />}
      {renaming && (
        <PromptDialog title={labels.sessionName} multiline onConfirm={renameTo} onClose={() => setRenaming(false)} />
      )}
      {error && (
        <div className="cq-err-text" role="alert">
          {error}
        </div>
      )}
      {bar}
    </div>
  );
}

const OPEN_LLM_SETTINGS = '__open_llm_settings__';

/** Whether the focus is in a field the user types in, or in a dialog: a place the composer must not take it from. */
function userIsElsewhere(active: Element | null): boolean {
  if (!(active instanceof HTMLElement) || active === document.body) return false;
  // Another chat's composer, or a field no longer on screen, holds no typing worth keeping the focus for.
  if (active.closest('.cq-rich-box') || active.getClientRects().length === 0) return false;
  if (active.closest('[role="dialog"]')) return true;
  if (active.isContentEditable || active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement) return true;
  return active instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image', 'range', 'color'].includes(active.type);
}

interface ProjectLlmConfig extends ModelSource {
  model?: string;
  hasApiKey?: boolean;
  providers?: Array<{ id?: string; hasApiKey?: boolean }>;
  activeProviderId?: string;
}

/** The project has a key of its own, or its active provider has one. */
function projectHasKeyOf(config: ProjectLlmConfig | null): boolean {
  if (!config) return false;
  return !!config.hasApiKey || !!config.providers?.find((p) => p?.id === config.activeProviderId)?.hasApiKey;
}

type NodeLlm = { providers: LlmProvider[]; defaults: LlmDefaults };

/**
 * The chat's provider and model: the node's and the project's configurations read per chat, the
 * selectors' and commands' choices sent to the node and remembered for the project's new chats.
 */
function useLlmSelection(props: RichComposerProps, onError: (message: string) => void) {
  const { client, projectId, sessionId, nodeId } = props;
  // null until read, and after a failed read: a failure must not look like every provider vanished.
  const [nodeLlm, setNodeLlm] = useState<NodeLlm | null>(null);
  const [project, setProject] = useState<ProjectLlmConfig | null>(null);
  const [projectHasKey, setProjectHasKey] = useState<boolean | null>(null);
  const [providerId, setProviderId] = useState(props.sessionProviderId ?? '');
  const [model, setModel] = useState(props.sessionModel ?? '');
  const userPicked = useRef(false);
  const seenProviders = useRef<LlmProvider[]>([]);
  const onChanged = useRef(props.onSessionChanged);
  onChanged.current = props.onSessionChanged;
  const providers = nodeLlm?.providers ?? [];

  useEffect(() => setProviderId(props.sessionProviderId ?? ''), [props.sessionProviderId]);
  useEffect(() => setModel(props.sessionModel ?? ''), [props.sessionModel]);

  useEffect(() => {
    let live = true;
    setProjectHasKey(null);
    Promise.resolve()
      .then(() => client.getNodeLlm<{ providers?: LlmProvider[] } & LlmDefaults>())
      .then((answer) => {
        if (!live) return;
        const list = Array.isArray(answer?.providers) ? answer.providers : [];
        setNodeLlm({ providers: list, defaults: { defaultProviderId: answer?.defaultProviderId, globalIsDefault: answer?.globalIsDefault } });
      })
      .catch(() => live && setNodeLlm(null));
    Promise.resolve()
      .then(() => client.getConfig<ProjectLlmConfig>(projectId))
      .then((answer) => {
        if (!live) return;
        setProject(answer ?? null);
        setProjectHasKey(projectHasKeyOf(answer ?? null));
      })
      .catch(() => {
        if (!live) return;
        setProject(null);
        setProjectHasKey(false);
      });
    return () => {
      live = false;
    };
  }, [client, projectId, sessionId, props.llmCheckKey]);

  const remember = (id: string, chosen: string) => nodeId && writeLlmPreference(nodeId, projectId, { providerId: id, model: chosen });

  // Until the user picks a provider, the composer follows the node's default (or the stored preference on the start screen).
  useEffect(() => {
    if (userPicked.current || !nodeLlm) return;
    const preferred = !sessionId && nodeId ? readLlmPreference(nodeId, projectId) : null;
    const choice = autoLlmChoice({
      chosenProviderId: providerId,
      sessionProviderId: props.sessionProviderId,
      projectHasKey,
      providers: nodeLlm.providers,
      defaults: nodeLlm.defaults,
      preferred,
    });
    if (!choice) return;
    setProviderId(choice.providerId);
    if (choice.model) setModel(choice.model);
    if (preferred && preferred.providerId !== choice.providerId) remember(choice.providerId, choice.model);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nodeLlm, projectHasKey]);

  // A provider or model removed from the node's configuration must not stay chosen; the chat is told.
  useEffect(() => {
    if (!nodeLlm) return;
    const before = seenProviders.current;
    seenProviders.current = nodeLlm.providers;
    const next = fallbackLlmChoice(before, nodeLlm.providers, { providerId, model });
    if (!next) return;
    setProviderId(next.providerId);
    setModel(next.model);
    if (next.providerId) remember(next.providerId, next.model);
    else if (nodeId) clearLlmPreference(nodeId, projectId);
    if (!sessionId) return;
    const change = next.providerChanged ? (next.providerId ? { providerId: next.providerId, model: next.model } : { providerId: '' }) : { model: next.model };
    Promise.resolve()
      .then(() => client.setSessionLlm(projectId, sessionId, change))
      .then(() => onChanged.current?.())
      .catch((e: unknown) => onError(e instanceof Error ? e.message : String(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nodeLlm]);

  const provider = providers.find((p) => p.id === providerId) ?? null;
  const modelSource: ModelSource | null = providerId ? provider : project;
  const shownModel = model || (providerId ? defaultModelOf(provider) : (project?.model ?? ''));

  /** Chooses a provider ("" = the project's own) and its model; a refused change returns to the previous provider. */
  const chooseProvider = async (id: string, given: string) => {
    userPicked.current = true;
    const previous = providerId;
    const next = providers.find((p) => p.id === id) ?? null;
    const chosen = given || defaultModelOf(next);
    setProviderId(id);
    setModel(chosen);
    remember(id, chosen);
    if (sessionId === null) return; // the start screen only remembers the choice for its new chat
    try {
      const answer = await client.setSessionLlm<{ model?: string } | undefined>(projectId, sessionId, given ? { providerId: id, model: given } : { providerId: id });
      if (answer?.model) {
        setModel(answer.model);
        remember(id, answer.model);
      }
      onChanged.current?.();
    } catch (e) {
      const back = defaultModelOf(providers.find((p) => p.id === previous));
      setProviderId(previous);
      setModel(back);
      remember(previous, back);
      throw e;
    }
  };

  const chooseModel = async (chosen: string) => {
    setModel(chosen);
    if (providerId) remember(providerId, chosen);
    if (sessionId === null) return;
    await client.setSessionLlm(projectId, sessionId, { model: chosen });
    onChanged.current?.();
  };

  return { providers, project, providerId, model: shownModel, modelSource, chooseProvider, chooseModel };
}

function AttachMenu(props: { disabled: boolean; onFiles(files: File[]): void; onFolder(files: File[]): void }) {
  const labels = useLabels();
  const fileRef = useRef<HTMLInputElement>(null);
  const folderRef = useRef<HTMLInputElement>(null);
  const take = (input: HTMLInputElement, handle: (files: File[]) => void) => {
    const files = Array.from(input.files ?? []);
    input.value = '';
    handle(files);
  };
  return (
    <span className="cq-attach">
      <button type="button" className="cq-icon-btn" title={labels.ftUpload} disabled={props.disabled} onClick={() => fileRef.current?.click()}>
        <Icon name="paperclip" size={14} />
      </button>
      <button type="button" className="cq-icon-btn" title={labels.composerUploadFolder} disabled={props.disabled} onClick={() => folderRef.current?.click()}>
        <Icon name="folderPlus" size={14} />
      </button>
      <input ref={fileRef} type="file" multiple hidden onChange={(e) => take(e.currentTarget, props.onFiles)} />
      <input
        ref={folderRef}
        type="file"
        hidden
        {...({ webkitdirectory: '' } as Record<string, string>)}
        onChange={(e) => take(e.currentTarget, props.onFolder)}
      />
    </span>
  );
}

/** The chat view's composer slot filled with the rich composer for one host (node and actions). */
export function useChatComposer(host: ComposerHost): ComponentType<ComposerProps> {
  const hostRef = useRef(host);
  hostRef.current = host;
  return useCallback(function ChatComposer(props: ComposerProps) {
    // What the chat view leaves unset must not hide what the host gave.
    const given = Object.fromEntries(Object.entries(props).filter(([, v]) => v !== undefined)) as ComposerProps;
    return <RichComposer {...hostRef.current} {...given} />;
  }, []);
}
