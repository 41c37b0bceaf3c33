// The rich composer of one chat (or of a project's start screen): puts the field, the lists under it, the
// attachments, the commands and the bar together, and decides what a key and Send do.
import './composer.css';
import { useCallback, useEffect, useRef, useState, type ComponentType, type KeyboardEvent } from 'react';
import { errorLabel, useLabels } from '../../ui/labels';
import { PromptDialog } from '../../ui/common/PromptDialog';
import type { ComposerProps } from '../chat/composerContract';
import { ComposerBar, type BarActions } from './ComposerBar';
import type { ComposerHost, RichComposerProps } from './composerTypes';
import { filesFromDataTransfer, hasDroppedFiles } from './dataTransfer';
import { normalizeMode, type PermissionMode } from './llmChoice';
import type { MentionHit } from './mentions';
import { MentionList } from './MentionList';
import type { FileRef } from './refs';
import { ReferencePicker } from './ReferencePicker';
import { RichInput, type RichInputHandle } from './RichInput';
import { composerKeyAction, sendVerdict, stepIndex } from './sendRules';
import type { SlashCommand } from './slashCommands';
import { SlashPalette } from './SlashPalette';
import { useAttachments } from './useAttachments';
import { useComposerFocus } from './useComposerFocus';
import { useComposerText } from './useComposerText';
import { useLlmSelection } from './useLlmSelection';
import { useMentions } from './useMentions';
import { useSlashCommands } from './useSlashCommands';

export type { ComposerHost, RichComposerProps, SendChoice, StartScreenProps } from './composerTypes';

const NO_COMMANDS: readonly SlashCommand[] = [];

/** The rich composer for one chat: chips, "@" mentions, slash commands, attachments, drafts. */
export function RichComposer(props: RichComposerProps) {
  const labels = useLabels();
  const { client, projectId, sessionId, connected = true } = props;
  const inputRef = useRef<RichInputHandle>(null);
  const [mode, setMode] = useState<PermissionMode>(normalizeMode(props.sessionMode));
  const [error, setError] = useState<string | null>(null);
  const [busyWith, setBusyWith] = useState<'send' | 'command' | 'upload' | null>(null);
  const [selected, setSelected] = useState(0);
  const [viewing, setViewing] = useState<FileRef | null>(null);
  const composingRef = useRef(false);
  const composedAtRef = useRef(0);
  const llm = useLlmSelection(props, setError);
  const showFailure = (e: unknown) => setError(errorLabel(labels, e));

  // The selector shows the chat's own mode, and follows it when the node reports a change.
  useEffect(() => setMode(normalizeMode(props.sessionMode)), [props.sessionMode]);

  const text = useComposerText(inputRef, {
    client,
    projectId,
    sessionId,
    draft: props.draft,
    seed: props.seed,
    onEntryDraft: props.onEntryDraft,
    // A changed text starts the lists under the field at their first entry.
    onTextChange: () => setSelected(0),
    onFreshChat: () => {
      attachments.clear();
      mentions.close();
      setViewing(null);
    },
  });
  useComposerFocus(inputRef, props.empty, sessionId);
  const mentions = useMentions(client, projectId);
  const commands = useSlashCommands(props, llm, setError);
  const attachments = useAttachments({
    client,
    projectId,
    connected,
    input: inputRef,
    text: text.ref,
    setError,
    setUploading: (on) => setBusyWith(on ? 'upload' : null),
    incomingFiles: props.incomingFiles,
    onIncomingFilesConsumed: props.onIncomingFilesConsumed,
  });

  const palette = mentions.mention ? NO_COMMANDS : text.commands;
  // The lists scroll: an entry chosen with the arrows beyond the visible part is brought into sight.
  const listRef = useRef<HTMLUListElement>(null);
  useEffect(() => {
    listRef.current?.querySelector('.cq-active')?.scrollIntoView?.({ block: 'nearest' });
  }, [selected, palette, mentions.list]);

  const onChange = (value: string, at: number) => {
    text.typed(value);
    mentions.update(value, at, true);
  };

  const send = async (raw = text.ref.current) => {
    const verdict = sendVerdict(raw, { busy: busyWith !== null, connected, llmMissing: props.llmMissing });
    if (verdict === 'ignore') return;
    setError(null);
    if (verdict === 'notConnected') return setError(labels.notConnected);
    if (verdict === 'llmMissing') return setError(labels.llmMissingBlocked);
    if (verdict === 'command') {
      setBusyWith('command');
      try {
        if (await commands.run(raw)) text.write('', true);
      } catch (e) {
        showFailure(e);
      } finally {
        setBusyWith(null);
      }
      return;
    }
    const inline = attachments.inlineFor(raw);
    text.write('', true);
    setBusyWith('send');
    let failure: string | null;
    try {
      failure = await props.onSend(raw.trim(), inline, {
        mode,
        ...(llm.model ? { model: llm.model } : {}),
        ...(llm.providerId ? { providerId: llm.providerId } : {}),
      });
    } catch (e) {
      failure = errorLabel(labels, e);
    }
    setBusyWith(null);
    if (failure === null) return attachments.clear();
    // Refused: the text comes back to be sent again.
    text.write(raw, true);
    requestAnimationFrame(() => inputRef.current?.moveCaretToEnd());
  };

  /** The command's name in the field (and a blank for its argument), the caret after it. */
  const completeCommand = (command: SlashCommand) => {
    text.write(command.name + (command.arg ? ' ' : ''));
    requestAnimationFrame(() => inputRef.current?.moveCaretToEnd());
  };

  const chooseHit = (hit: MentionHit | undefined) => {
    const mention = mentions.mention;
    if (!hit || !mention) return;
    inputRef.current?.insertRef({ path: hit.path, kind: hit.type } as FileRef, mention.start);
    mentions.close();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const native = e.nativeEvent as globalThis.KeyboardEvent;
    const hits = mentions.list?.hits ?? [];
    const action = composerKeyAction(
      {
        key: e.key,
        shiftKey: e.shiftKey,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        composing: composingRef.current || native.isComposing,
        sinceComposition: Date.now() - composedAtRef.current,
      },
      { commands: palette.length, mention: mentions.mention !== null, hits: hits.length },
    );
    if (!action) return;
    e.preventDefault();
    switch (action.kind) {
      case 'newline':
        return inputRef.current?.insertText('\n');
      case 'move':
        return setSelected((i) => stepIndex(i, action.step, palette.length > 0 ? palette.length : hits.length));
      case 'pickCommand': {
        const command = palette[selected] ?? palette[0]!;
        if (action.complete || command.arg) completeCommand(command);
        else void send(command.name);
        return;
      }
      case 'clearCommand':
        return text.write('');
      case 'dismissMention':
        return mentions.dismiss(text.ref.current.length);
      case 'chooseHit':
        return chooseHit(hits[selected] ?? hits[0]);
      case 'send':
        return void send();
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
      showFailure(e);
    }
  };

  // The bar's handlers are read through this ref at the time of a click, always the latest.
  const barActions = useRef<BarActions>(null!);
  barActions.current = {
    send: () => void send(),
    changeMode: (next) => void changeMode(next),
    chooseProvider: (id) => {
      setError(null);
      void llm.chooseProvider(id, '').catch(showFailure);
    },
    chooseModel: (model) => {
      setError(null);
      void llm.chooseModel(model).catch(showFailure);
    },
    openLlmSettings: () => (props.onOpenLlmSettings ?? props.onOpenSettings)?.(),
    uploadFiles: (files) => void attachments.uploadFiles(files),
    uploadFolder: (files) => void attachments.uploadFolder(files),
    interrupt: () => props.onInterrupt(),
    resume: () => props.onResume(),
  };

  const running = props.status === 'running';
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
        void attachments.uploadFiles(files);
      }}
    >
      {palette.length > 0 && <SlashPalette listRef={listRef} commands={palette} selected={selected} onHover={setSelected} onPick={completeCommand} />}
      {mentions.mention && (
        <MentionList listRef={listRef} mention={mentions.mention} list={mentions.list} selected={selected} onChoose={chooseHit} onOpenFile={props.onOpenFile} />
      )}
      {commands.result && (
        <div className="cq-cmd-result" role="status">
          <div className="cq-cmd-result-head">
            <b>{commands.result.title}</b>
            <button type="button" className="cq-link-btn" aria-label={labels.close} onClick={commands.closeResult}>
              ×
            </button>
          </div>
          <pre>{commands.result.lines.join('\n')}</pre>
        </div>
      )}
      <RichInput
        ref={inputRef}
        fill={props.height !== null}
        placeholder={running ? labels.steerPlaceholder : labels.sendPlaceholder}
        removeLabel={labels.remove}
        onChange={onChange}
        onSelectionChange={(value, at) => mentions.update(value, at, false)}
        onKeyDown={onKeyDown}
        onPasteFiles={(files) => void attachments.uploadFiles(files)}
        onOpenRef={setViewing}
        onBlur={mentions.close}
        onCompositionStart={() => (composingRef.current = true)}
        onCompositionEnd={() => {
          composingRef.current = false;
          composedAtRef.current = Date.now();
        }}
      />
      {viewing && <ReferencePicker client={client} projectId={projectId} item={viewing} onClose={() => setViewing(null)} />}
      {commands.renaming && <PromptDialog title={labels.sessionName} multiline onConfirm={commands.renameTo} onClose={commands.stopRenaming} />}
      {error && (
        <div className="cq-err-text" role="alert">
          {error}
        </div>
      )}
      <ComposerBar
        providerId={llm.providerId}
        providers={llm.providers}
        model={llm.model}
        modelSource={llm.modelSource}
        mode={mode}
        busyWith={busyWith}
        connected={connected}
        canSend={!text.empty && busyWith === null && connected}
        status={props.status}
        contextUsage={props.contextUsage}
        actions={barActions}
      />
    </div>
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
