// Everything a chat view knows and does, without its layout: the event stream and the state, the rows
// reduced from the events, the message waiting for its turn, the steering queue, the answers in flight,
// and the user's actions with their errors.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLabels } from '../../ui/labels';
import type { ApprovalDecision, NodeClient, PendingApproval, PendingQuestion } from '../../lib/node';
import { errorMessage, isNetworkError } from '../chrome/connectionErrors';
import { isBusyStatus, isSettledStatus, type SessionEvent, type SessionState } from '../session/records';
import type { EventSeq } from '../session/eventLog';
import { useSessionEvents } from '../session/useSessionEvents';
import { contextUsageOf, createTodoTracker, retryTargetOf, runPhaseOf } from '../timeline/derived';
import { reduceTimeline } from '../timeline/reduceTimeline';
import type { RunPhase, TimelineState } from '../timeline/types';
import type { OutgoingAttachment } from './composerContract';
import { pendingRowSettled, userRowCounts, type PendingUserRow } from './pendingRow';
import { answeredElsewhere, mentionsMissingApiKey, rebuildSteerQueue, steerQueueAfterEvents, type SteerEntry } from './stateSync';
import { useSessionState } from './useSessionState';

export const PENDING_ROW_MS = 30_000;

export interface ActionError {
  text: string;
  /** The full message when the text only says the connection broke. */
  tooltip?: string;
}

export interface ChatControllerOptions {
  client: NodeClient | null;
  projectId: string;
  sessionId: string;
  active: boolean;
  onSessionChanged?: () => void;
  onSessionStatus?: (status: string) => void;
}

const seqOf = (e: SessionEvent) => Number(e.seq) || 0;

/** The events after `seq`, read from the end of an ascending list. */
function eventsAfter(events: EventSeq, seq: number): SessionEvent[] {
  const out: SessionEvent[] = [];
  for (let i = events.length - 1; i >= 0 && seqOf(events.at(i)!) > seq; i--) out.push(events.at(i)!);
  return out.reverse();
}

const pendingOnly = <T extends { id: string; status: string }>(list: readonly T[] | undefined, hidden: ReadonlySet<string>) =>
  (list ?? []).filter((x) => x.status === 'pending' && !hidden.has(x.id));

export function useChatController({ client, projectId, sessionId, active, onSessionChanged, onSessionStatus }: ChatControllerOptions) {
  const labels = useLabels();
  const [detailsShown, setDetailsShownState] = useState(false);
  // Set when a question opened the running turn's detail rather than the user.
  const detailsOpenedByQuestion = useRef(false);
  const setDetailsShown = useCallback((next: boolean | ((shown: boolean) => boolean)) => {
    detailsOpenedByQuestion.current = false;
    setDetailsShownState(next);
  }, []);
  const [steerQueue, setSteerQueue] = useState<readonly SteerEntry[]>([]);
  const steerRef = useRef(steerQueue);
  steerRef.current = steerQueue;
  const nextSteerId = useRef(1);
  const [pending, setPending] = useState<PendingUserRow | null>(null);
  const [pendingFlag, setPendingFlag] = useState(false);
  const sendCounter = useRef(0);
  const [answeringApprovals, setAnsweringApprovals] = useState<ReadonlySet<string>>(new Set());
  const [answeringQuestions, setAnsweringQuestions] = useState<ReadonlySet<string>>(new Set());
  const [actionError, setActionError] = useState<ActionError | null>(null);
  const [modelMissing, setModelMissing] = useState(false);

  const updateSteer = useCallback((next: readonly SteerEntry[]) => {
    if (next !== steerRef.current) {
      steerRef.current = next;
      setSteerQueue(next);
    }
  }, []);

  const onApplied = useCallback(
    (state: SessionState, stateTimeMs: number) => {
      if (Array.isArray(state.pendingSteers)) {
        updateSteer(rebuildSteerQueue(steerRef.current, state.pendingSteers, stateTimeMs, () => nextSteerId.current++));
      }
      if (isSettledStatus(state.status)) updateSteer([]);
    },
    [updateSteer],
  );

  const sessionState = useSessionState({ client, projectId, sessionId, active, onApplied });
  const { state, fetchState, stateSeq } = sessionState;
  const status = state?.status ?? 'idle';

  // ---- events and rows ----

  const [phaseForDetail, setPhaseForDetail] = useState(false);
  const stream = useSessionEvents(client, projectId, { detail: detailsShown || !phaseForDetail });
  const { events } = stream;

  const timelineRef = useRef<TimelineState | null>(null);
  const timeline = useMemo(() => {
    const next = reduceTimeline(timelineRef.current, events);
    timelineRef.current = next;
    return next;
  }, [events]);

  const phase: RunPhase | null = useMemo(() => runPhaseOf(events, status), [events, status]);
  useEffect(() => setPhaseForDetail(phase !== null), [phase]);
  const contextUsage = useMemo(() => contextUsageOf(events), [events]);
  const todoTracker = useRef(createTodoTracker()).current;
  const todos = useMemo(() => todoTracker(events), [todoTracker, events]);
  // Offered only while nothing runs, so the rows are read as one list only then.
  const settled = isSettledStatus(status);
  const retryTarget = useMemo(() => (settled ? retryTargetOf(timeline.items) : null), [timeline, settled]);

  // ---- the stream follows the chat and the tab ----

  const shownChat = useRef<string | null>(null);
  useEffect(() => {
    stream.stop();
    if (shownChat.current !== sessionId) {
      shownChat.current = sessionId;
      setDetailsShown(false);
      updateSteer([]);
      setPending(null);
      setPendingFlag(false);
      setAnsweringApprovals(new Set());
      setAnsweringQuestions(new Set());
      setActionError(null);
      stream.start(sessionId);
    } else {
      stream.resume(sessionId);
    }
    if (active) fetchState();
    // The stream's functions are stable: only the chat and the tab decide when this runs.
  }, [sessionId, active]);
  useEffect(() => () => stream.stop(), [stream.stop]);

  // A stream that comes back may have missed state changes.
  const wasConnected = useRef(stream.connected);
  useEffect(() => {
    if (stream.connected && !wasConnected.current && active && sessionState.loaded) fetchState(true);
    wasConnected.current = stream.connected;
  }, [stream.connected, active, sessionState.loaded, fetchState]);

  const lastStatus = useRef<string | null>(null);
  useEffect(() => {
    if (!state?.status || state.status === lastStatus.current) return;
    lastStatus.current = state.status;
    onSessionStatus?.(state.status);
  }, [state?.status, onSessionStatus]);

  // New events: the steering queue loses what the node took; a finished turn or a new name reloads the list.
  const comparedSeq = useRef(0);
  const seenSeq = useRef(0);
  useEffect(() => {
    if (events.length === 0) {
      comparedSeq.current = 0;
      seenSeq.current = 0;
      return;
    }
    const latest = seqOf(events.at(-1)!);
    if (latest > seenSeq.current) {
      const fresh = eventsAfter(events, seenSeq.current);
      seenSeq.current = latest;
      if (fresh.some((e) => e.type === 'turn_end' || e.type === 'session_named')) onSessionChanged?.();
    }
    const threshold = Math.max(comparedSeq.current, stateSeq());
    if (latest > threshold) updateSteer(steerQueueAfterEvents(steerRef.current, eventsAfter(events, threshold)));
    comparedSeq.current = Math.max(comparedSeq.current, latest);
  }, [events, onSessionChanged, stateSeq, updateSteer]);

  // ---- the message waiting for its turn ----

  useEffect(() => {
    if (!pending) return;
    if (pendingRowSettled(pending, userRowCounts(timeline.rows, pending.text), Date.now(), PENDING_ROW_MS)) {
      setPending(null);
      return;
    }
    const timer = setTimeout(() => setPending(null), Math.max(0, pending.atMs + PENDING_ROW_MS - Date.now()));
    return () => clearTimeout(timer);
  }, [pending, timeline]);

  // ---- answers in flight leave when the state no longer lists them ----

  useEffect(() => {
    if (!state) return;
    const prune = (set: ReadonlySet<string>, list: ReadonlyArray<{ id: string; status: string }> | undefined) => {
      const open = new Set((list ?? []).filter((x) => x.status === 'pending').map((x) => x.id));
      const kept = [...set].filter((id) => open.has(id));
      return kept.length === set.size ? set : new Set(kept);
    };
    setAnsweringApprovals((s) => prune(s, state.approvals));
    setAnsweringQuestions((s) => prune(s, state.questions));
  }, [state]);

  // ---- actions ----

  /** Runs a node call; answers null on success, else the failure text (also shown as the action error). */
  const runAction = useCallback(
    async (call: () => Promise<unknown>, then?: () => void): Promise<string | null> => {
      setActionError(null);
      try {
        await call();
      } catch (err) {
        const message = errorMessage(err);
        const network = isNetworkError(err);
        const text = network ? labels.connInterrupted : message;
        setActionError({ text: labels.actionFailed + ': ' + text, tooltip: network ? message : undefined });
        if (mentionsMissingApiKey(message)) setModelMissing(true);
        return message;
      }
      then?.();
      return null;
    },
    [labels],
  );

  const stateRef = useRef(state);
  stateRef.current = state;
  const timelineNow = useRef(timeline);
  timelineNow.current = timeline;

  const send = useCallback(
    async (text: string, attachments: OutgoingAttachment[]): Promise<string | null> => {
      if (!client) return null;
      const queued = !isSettledStatus(stateRef.current?.status ?? 'idle');
      let steerId = -1;
      let sendNo = -1;
      if (queued) {
        steerId = nextSteerId.current++;
        updateSteer([...steerRef.current, { id: steerId, text, at: Date.now() }]);
      } else {
        const counts = userRowCounts(timelineNow.current.rows, text);
        sendNo = ++sendCounter.current;
        setPending({ text, attachments, at: new Date().toISOString(), atMs: Date.now(), baseCount: counts.same, baseUserCount: counts.all });
        setPendingFlag(true);
      }
      const failure = await runAction(() => client.submitTurn(projectId, sessionId, text, attachments), () => fetchState());
      const latest = sendNo === sendCounter.current;
      if (!queued && latest) setPendingFlag(false);
      if (failure !== null) {
        if (queued) updateSteer(steerRef.current.filter((e) => e.id !== steerId));
        else if (latest) setPending(null);
      }
      return failure;
    },
    [client, projectId, sessionId, runAction, fetchState, updateSteer],
  );

  const unsteer = useCallback(
    (index: number) => {
      if (!client) return;
      void runAction(
        () => client.unsteer(projectId, sessionId, index),
        () => {
          updateSteer(steerRef.current.filter((_, i) => i !== index));
          fetchState(true);
        },
      );
    },
    [client, projectId, sessionId, runAction, fetchState, updateSteer],
  );

  const interrupt = useCallback(() => {
    if (client) void runAction(() => client.interrupt(projectId, sessionId), () => fetchState());
  }, [client, projectId, sessionId, runAction, fetchState]);

  const resume = useCallback(() => {
    if (!client) return;
    // A chat that never ran has no turn to go on with: said here, rather than through the node's refusal,
    // which speaks of how "the last turn" ended.
    const now = stateRef.current;
    if (now?.status === 'idle' && !(Number(now.messageCount) > 0) && timelineNow.current.rows.length === 0) {
      setActionError({ text: labels.resumeNoTurn });
      return;
    }
    void runAction(() => client.resume(projectId, sessionId), () => fetchState());
  }, [client, projectId, sessionId, runAction, fetchState, labels]);

  const answering = useRef({ approvals: new Set<string>(), questions: new Set<string>() });
  useEffect(() => {
    answering.current.approvals = new Set(answeringApprovals);
    answering.current.questions = new Set(answeringQuestions);
  }, [answeringApprovals, answeringQuestions]);

  const answer = useCallback(
    async (kind: 'approvals' | 'questions', id: string, call: () => Promise<unknown>) => {
      const inFlight = answering.current[kind];
      if (inFlight.has(id)) return;
      inFlight.add(id);
      const setSet = kind === 'approvals' ? setAnsweringApprovals : setAnsweringQuestions;
      setSet((s) => new Set(s).add(id));
      const failure = await runAction(call);
      if (failure === null) return;
      if (answeredElsewhere(failure)) {
        fetchState();
        return;
      }
      inFlight.delete(id);
      setSet((s) => {
        const next = new Set(s);
        next.delete(id);
        return next;
      });
    },
    [runAction, fetchState],
  );

  const answerApproval = useCallback(
    (approvalId: string, decision: ApprovalDecision) => {
      if (client) void answer('approvals', approvalId, () => client.answerApproval(projectId, sessionId, approvalId, decision));
    },
    [client, projectId, sessionId, answer],
  );

  const answerQuestion = useCallback(
    (questionId: string, text: string) => {
      if (client) void answer('questions', questionId, () => client.answerQuestion(projectId, sessionId, questionId, text));
    },
    [client, projectId, sessionId, answer],
  );

  const retry = useCallback(async () => {
    const target = retryTarget;
    if (!client || !target) return;
    const attachments: OutgoingAttachment[] = [];
    for (const a of target.attachments ?? []) {
      let read: { name?: string; mimeType?: string; base64?: string } | undefined;
      const failure = await runAction(async () => {
        read = await client.readSessionAttachment(projectId, sessionId, a.path);
      });
      if (failure !== null) return;
      const type = read?.mimeType || a.mimeType;
      attachments.push({ name: read?.name || a.name, mimeType: type, dataUrl: 'data:' + type + ';base64,' + (read?.base64 ?? '') });
    }
    await send(target.text, attachments);
  }, [client, projectId, sessionId, retryTarget, runAction, send]);

  // ---- what the view shows ----

  const approvals: PendingApproval[] = useMemo(() => pendingOnly(state?.approvals, answeringApprovals), [state?.approvals, answeringApprovals]);
  const questions: PendingQuestion[] = useMemo(() => pendingOnly(state?.questions, answeringQuestions), [state?.questions, answeringQuestions]);
  const questionPending = questions.length > 0;
  // A question shows the running turn's rows; once the user has seen them they stay until the turn ends,
  // rather than vanishing behind the status bar as soon as the answer is sent.
  const running = phase !== null;
  useEffect(() => {
    if (running && questionPending && !detailsShown) {
      setDetailsShownState(true);
      detailsOpenedByQuestion.current = true;
    }
  }, [running, questionPending, detailsShown]);
  useEffect(() => {
    if (!running && detailsOpenedByQuestion.current) {
      detailsOpenedByQuestion.current = false;
      setDetailsShownState(false);
    }
  }, [running]);
  const shownPhase: RunPhase | null = phase ?? (pending ? { kind: 'prepare', since: pending.at } : null);
  const hideRunningDetail = phase !== null && !detailsShown && !questionPending;
  const empty =
    sessionState.loaded &&
    timeline.rows.length === 0 &&
    !pending &&
    status !== 'running' &&
    steerQueue.length === 0 &&
    approvals.length === 0 &&
    questions.length === 0 &&
    !stream.error &&
    !sessionState.stateError;

  return {
    stream,
    state,
    status,
    sessionState,
    timeline,
    phase: shownPhase,
    contextUsage,
    todos,
    retryTarget,
    retryBusy: pendingFlag || pending !== null,
    pending,
    steerQueue,
    approvals,
    questions,
    questionPending,
    hideRunningDetail,
    detailsShown,
    setDetailsShown,
    actionError,
    modelMissing,
    setModelMissing,
    empty,
    busy: isBusyStatus(status),
    settled,
    send,
    unsteer,
    interrupt,
    resume,
    answerApproval,
    answerQuestion,
    retry,
  };
}

export type ChatController = ReturnType<typeof useChatController>;
