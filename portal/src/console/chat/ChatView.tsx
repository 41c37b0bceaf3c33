import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type DragEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import type { NodeClient } from '../../lib/node';
import { lastUserText } from '../timeline/derived';
import { ApprovalCard } from './ApprovalCard';
import { ChatHeader } from './ChatHeader';
import { ModelGuide, Starters } from './ModelGuide';
import type { ComposerProps } from './composerContract';
import { PlainComposer } from './PlainComposer';
import { QuestionCard } from './QuestionCard';
import { ChatDetails } from '../details';
import type { ChromeAction } from '../chrome/consoleChromeMenu';
import { TimelineList } from './rows/TimelineList';
import { RunStatusBar } from './RunStatusBar';
import { ShellTasksPanel } from './ShellTasksPanel';
import { SteerQueue } from './SteerQueue';
import { TodoPanel } from './TodoPanel';
import type { TodoLane } from './todoPosition';
import { useChatController } from './useChatController';
import { useComposerHeight } from './useComposerHeight';
import { useBalanceDialog } from './useBalanceDialog';
import { useModelCheck } from './useModelCheck';
import { useSessionLanguage } from './useSessionLanguage';
import { useStickToBottom } from './useStickToBottom';
import { filesFromDataTransfer, normalizeFiles } from '../composer/dataTransfer';
import { TOAST_CLEAR_ATTR } from '../../context/notify/toastClearance';
import './chat.css';

export interface ChatViewProps {
  client: NodeClient | null;
  projectId: string;
  sessionId: string;
  /** The tab is the visible one; default true. */
  active?: boolean;
  immersive?: boolean;
  hideHeader?: boolean;
  onSessionChanged?: () => void;
  onSessionStatus?: (status: string) => void;
  onBack?: () => void;
  onOpenFile?: (path: string, line?: number) => void;
  onShowBalance?: (amount: number | null) => void;
  onOpenLlmSettings?: () => void;
  onNewSession?: () => void;
  onOpenSettings?: () => void;
  onOpenProjects?: () => void;
  onOpenCloudAccount?: () => void;
  /** Opens the quick switcher; the view hands it its own actions (the details). */
  onOpenSwitcher?: (extra: readonly ChromeAction[]) => void;
  /** The view's own actions, for the console's chrome. */
  onExtraActions?: (actions: readonly ChromeAction[]) => void;
  /** Display names of the actors of a shared node and this user's own actor, for the turn details. */
  actorNames?: Readonly<Record<string, string>>;
  selfActorId?: string;
  /** Time of the last finished top-up. */
  topupDoneAt?: number | null;
  /** Changes when the model configuration may have changed. */
  llmCheckKey?: unknown;
  /** The input below the timeline; the plain text input by default. */
  composer?: ComponentType<ComposerProps>;
  /** Files pasted or dropped onto this tab by the frame, for the composer. */
  pastedFiles?: readonly File[] | null;
  onPastedFilesConsumed?: () => void;
}

/** One chat of a project: its timeline, the running turn's status, approvals, questions and the input. */
export function ChatView(props: ChatViewProps) {
  const { client, projectId, sessionId, active = true } = props;
  const labels = useLabels();
  const chat = useChatController({
    client,
    projectId,
    sessionId,
    active,
    onSessionChanged: props.onSessionChanged,
    onSessionStatus: props.onSessionStatus,
  });
  const { stream, sessionState } = chat;

  const scrollRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const composerRef = useRef<HTMLDivElement>(null);
  const rowsChanged = useMemo(() => ({}), [chat.timeline, chat.detailsShown, chat.pending]);
  const stick = useStickToBottom(scrollRef, contentRef, rowsChanged);
  const composerHeight = useComposerHeight(composerRef, scrollRef, () => {
    if (stick.stuck) stick.toBottom();
  });
  const [fullscreen, setFullscreen] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  // The view's own action, offered in the header's "more" menu, the switcher and the console's chrome.
  const extraActions = useMemo<readonly ChromeAction[]>(
    () => [{ id: 'details', label: labels.sessionDetails, icon: 'activity', onSelect: () => setDetailsOpen(true) }],
    [labels.sessionDetails],
  );
  const { onExtraActions } = props;
  useEffect(() => {
    if (active) onExtraActions?.(extraActions);
  }, [active, extraActions, onExtraActions]);
  const [seed, setSeed] = useState<{ id: number; text: string } | null>(null);
  const [topupBanner, setTopupBanner] = useState(false);
  // The side the to-do panel keeps for itself: the timeline leaves it free.
  const [todoLane, setTodoLane] = useState<TodoLane | null>(null);
  useModelCheck(client, props.llmCheckKey, chat.setModelMissing);
  useSessionLanguage(client, projectId, sessionId, labels.lang);
  // The frame shows the balance for all its chats; without it this view opens its own.
  const ownBalance = useBalanceDialog(props.onShowBalance ? null : client);
  const showBalance = props.onShowBalance ?? ownBalance.show;
  const topupDoneAt = props.onShowBalance ? props.topupDoneAt : ownBalance.topupDoneAt;

  // A new chat starts at its end with nothing of the previous one.
  const shown = useRef(sessionId);
  useEffect(() => {
    if (shown.current === sessionId) return;
    shown.current = sessionId;
    setFullscreen(false);
    setTopupBanner(false);
    stick.reset();
  }, [sessionId, stick]);

  const wasActive = useRef(active);
  useEffect(() => {
    if (wasActive.current === active) return;
    wasActive.current = active;
    if (active) stick.restore();
    else stick.remember();
  }, [active, stick]);

  useEffect(() => {
    if (!fullscreen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) setFullscreen(false);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [fullscreen]);

  // After a top-up: offer the last message again.
  const lastTopup = useRef(topupDoneAt);
  useEffect(() => {
    const at = topupDoneAt;
    if (at === lastTopup.current) return;
    lastTopup.current = at;
    if (at === null || at === undefined) return;
    const text = lastUserText(chat.timeline.items);
    if (text !== '') setSeed((s) => ({ id: (s?.id ?? 0) + 1, text }));
    setTopupBanner(true);
  }, [topupDoneAt, chat.timeline]);

  // Files for this chat's composer: dropped on the view, or pasted and dropped around it (from the frame).
  const [incoming, setIncoming] = useState<File[] | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const { onPastedFilesConsumed } = props;
  useEffect(() => {
    if (!props.pastedFiles || props.pastedFiles.length === 0) return;
    setIncoming([...props.pastedFiles]);
    onPastedFilesConsumed?.();
  }, [props.pastedFiles, onPastedFilesConsumed]);
  const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
  const onDragOver = (e: DragEvent<HTMLDivElement>) => {
    if (!carriesFiles(e)) return;
    // Claimed here: the console's own drop hint and dialog stay out of a chat's drop.
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = 'copy';
    setDragOver(true);
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    const files = filesFromDataTransfer(e.dataTransfer);
    if (files.length === 0) return;
    e.preventDefault();
    void normalizeFiles(files).then(setIncoming);
  };

  const { send: sendMessage } = chat;
  const send = useCallback<ComposerProps['onSend']>(
    (text, attachments) => {
      setTopupBanner(false);
      if (!stick.stuck) stick.toBottom();
      return sendMessage(text, attachments);
    },
    [sendMessage, stick],
  );

  const onLoadEarlier = async () => {
    const el = scrollRef.current;
    const before = el?.scrollHeight ?? 0;
    const keepPlace = !stick.stuck;
    await stream.loadEarlier();
    if (keepPlace && el) requestAnimationFrame(() => (el.scrollTop += el.scrollHeight - before));
  };

  const { retry } = chat;
  const onRetry = useCallback(() => void retry(), [retry]);
  const openFile = props.onOpenFile;
  const onOpenFile = useCallback((path: string) => openFile?.(path), [openFile]);

  const Composer = props.composer ?? PlainComposer;
  const consumeIncoming = useCallback(() => setIncoming(null), []);
  const loading = !sessionState.loaded && !sessionState.stateError;
  const connectionError = stream.error ?? null;
  const { setDetailsShown } = chat;
  const flipDetail = useCallback(() => setDetailsShown((v) => !v), [setDetailsShown]);
  // While a question waits, its card needs the room: the detail stays as it is.
  const toggleDetail = chat.questionPending ? undefined : flipDetail;

  return (
    <div
      className={'cq-chat' + (dragOver ? ' cq-chat-over' : '')}
      data-status={chat.status}
      data-testid="chat-view"
      onDragOver={onDragOver}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDragOver(false);
      }}
      // Heard on the way down: the composer keeps a drop on itself from the view.
      onDropCapture={() => setDragOver(false)}
      onDrop={onDrop}
    >
      {!props.hideHeader && (
        <ChatHeader
          state={chat.state}
          connected={stream.connected}
          immersive={props.immersive}
          fullscreen={fullscreen}
          canFullscreen={!chat.empty}
          onToggleFullscreen={() => setFullscreen((v) => !v)}
          onBack={props.onBack}
          onOpenSwitcher={props.onOpenSwitcher ? () => props.onOpenSwitcher!(extraActions) : undefined}
          onOpenDetails={() => setDetailsOpen(true)}
          moreActions={extraActions}
        />
      )}
      {chat.modelMissing && <ModelGuide onOpenCloudAccount={props.onOpenCloudAccount} onOpenLlmSettings={props.onOpenLlmSettings} />}
      {/* Full screen covers the window with the timeline, and with the cards of what the agent waits on, so
          that a question or approval arriving meanwhile can be answered where it shows. The same elements
          stay in place either way: a card keeps what was typed or opened in it. */}
      <div className={fullscreen ? 'cq-chat-stage cq-fullscreen' : 'cq-chat-stage'}>
        {fullscreen && (
          // A bar of its own, so the way out never hides behind the chat's first lines.
          <div className="cq-fullscreen-bar">
            <span className="cq-fullscreen-title">{typeof chat.state?.name === 'string' && chat.state.name ? chat.state.name : labels.untitledSession}</span>
            <button type="button" className="cq-btn cq-small cq-fullscreen-exit" title={labels.chatFullscreenExit + ' (Esc)'} onClick={() => setFullscreen(false)}>
              <Icon name="collapse" size={13} />
              {labels.chatFullscreenExit}
            </button>
          </div>
        )}
        <div className="cq-chat-body">
          <div
            className="cq-chat-scroll"
            ref={scrollRef}
            onScroll={stick.onScroll}
            style={todoLane ? { [todoLane.side === 'left' ? 'paddingLeft' : 'paddingRight']: todoLane.width } : undefined}
          >
            <div ref={contentRef}>
              {stream.hasMore === true && (
                <div className="cq-load-earlier">
                  <button type="button" className="cq-link-btn" disabled={stream.loadingEarlier} onClick={() => void onLoadEarlier()}>
                    {stream.loadingEarlier ? labels.loadEarlierBusy : labels.loadEarlier}
                  </button>
                </div>
              )}
              {chat.empty ? (
                <div className="cq-chat-empty">
                  <Icon name="robot" size={36} />
                  <div>{labels.emptyChat}</div>
                </div>
              ) : (
                <TimelineList
                  items={chat.timeline.rows}
                  client={client}
                  projectId={projectId}
                  sessionId={sessionId}
                  hideRunningDetail={chat.hideRunningDetail}
                  onOpenFile={onOpenFile}
                  onShowBalance={showBalance}
                  onRetry={onRetry}
                  retryNoticeId={chat.retryTarget?.noticeId ?? null}
                  retryBusy={chat.retryBusy}
                />
              )}
              {chat.pending && (
                <div className="cq-row cq-row-user cq-row-pending" data-kind="pending">
                  <div className="cq-user-bubble">
                    <div className="cq-user-text">{chat.pending.text}</div>
                  </div>
                </div>
              )}
            </div>
          </div>
          {!stick.stuck && (
            <button type="button" className="cq-btn cq-small cq-back-to-bottom" onClick={stick.toBottom}>
              {'↓ ' + labels.tlBackToBottom}
            </button>
          )}
          <TodoPanel state={chat.todos} onLane={setTodoLane} />
        </div>
        <SteerQueue entries={chat.steerQueue} onRemove={chat.unsteer} />
        <RunStatusBar phase={chat.phase} detailShown={chat.detailsShown} onToggleDetail={toggleDetail} />
        {(connectionError || sessionState.stateError) && (
          <div className="cq-conn-error" role="alert">
            <Tooltip content={connectionError ?? sessionState.stateError}>
              <div className="cq-grow">
                <div className="cq-conn-error-title">{connectionError ? labels.connInterrupted : labels.stateLoadFailed}</div>
                {connectionError && <div className="cq-muted">{labels.connInterruptedHint}</div>}
              </div>
            </Tooltip>
            <ConsoleButton
              size="sm"
              onClick={() => {
                stream.retry(sessionId);
                chat.sessionState.fetchState();
              }}
            >
              {labels.retryNow}
            </ConsoleButton>
          </div>
        )}
        <ApprovalCard approvals={chat.approvals} onAnswer={chat.answerApproval} />
        <QuestionCard questions={chat.questions} onAnswer={chat.answerQuestion} />
      </div>
      <ShellTasksPanel client={client} projectId={projectId} active={active} connected={stream.connected} />
      {topupBanner && (
        <div className="cq-topup-banner">
          <span className="cq-grow">{labels.topupDoneHint}</span>
          <button type="button" className="cq-link-btn" aria-label={labels.close} onClick={() => setTopupBanner(false)}>
            <Icon name="close" size={13} />
          </button>
        </div>
      )}
      {chat.empty && !chat.modelMissing && <Starters onPick={(text) => setSeed((s) => ({ id: (s?.id ?? 0) + 1, text }))} />}
      {!chat.empty && (
        <div className="cq-composer-resizer" title={labels.composerResizeHint} role="separator" aria-orientation="horizontal" {...composerHeight.bar} />
      )}
      <div ref={composerRef} className="cq-composer-slot" {...{ [TOAST_CLEAR_ATTR]: '' }}>
        <Composer
          projectId={projectId}
          sessionId={sessionId}
          status={chat.status}
          sessionMode={typeof chat.state?.permissionMode === 'string' ? chat.state.permissionMode : null}
          seed={seed}
          contextUsage={chat.contextUsage}
          height={chat.empty ? null : composerHeight.height}
          sessionProviderId={typeof chat.state?.providerId === 'string' ? chat.state.providerId : null}
          sessionModel={typeof chat.state?.model === 'string' ? chat.state.model : null}
          nodeId={client?.descriptor.id}
          llmCheckKey={props.llmCheckKey}
          onSend={send}
          onInterrupt={chat.interrupt}
          onResume={chat.resume}
          onNewSession={props.onNewSession}
          onOpenSettings={props.onOpenSettings}
          onOpenLlmSettings={props.onOpenLlmSettings}
          onOpenProjects={props.onOpenProjects}
          onOpenFile={props.onOpenFile ? onOpenFile : undefined}
          onSessionChanged={props.onSessionChanged}
          llmMissing={chat.modelMissing}
          connected={stream.connected || !connectionError}
          empty={chat.empty}
          incomingFiles={incoming}
          onIncomingFilesConsumed={consumeIncoming}
        />
      </div>
      {/* The line under the composer is kept for it: an error that comes or goes moves nothing above. */}
      <div className="cq-action-error-line">
        {chat.actionError && (
          <div className="cq-err-text cq-action-error" role="alert" title={chat.actionError.tooltip ?? chat.actionError.text}>
            {chat.actionError.text}
          </div>
        )}
      </div>
      {ownBalance.node}
      {detailsOpen && (
        <ChatDetails
          client={client}
          projectId={projectId}
          sessionId={sessionId}
          events={stream.events.toArray()}
          actorNames={props.actorNames}
          selfActorId={props.selfActorId}
          onClose={() => setDetailsOpen(false)}
          onOpenFile={props.onOpenFile ? onOpenFile : undefined}
        />
      )}
      {dragOver && (
        <div className="cq-drop-veil" aria-hidden="true">
          <Icon name="upload" size={22} />
          <span>{labels.attach}</span>
        </div>
      )}
      {loading && (
        <div className="cq-loading-veil">
          <Icon name="robot" size={36} />
          <div>{labels.sessionLoading}</div>
        </div>
      )}
    </div>
  );
}
