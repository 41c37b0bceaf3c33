// The console frame's notices and file catching: the node's notifications become notices of other chats
// and attention alerts, and files pasted or dropped anywhere on the console go to a composer or, through
// the pasted-files dialog, into the project's uploads folder or a new chat.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { notifyAttention } from '../../context/notify/attention';
import type { NodeClient } from '../../lib/node';
import { punctuation } from '../../i18n';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { errorMessage } from '../chrome';
import { filesFromDataTransfer, hasDroppedFiles, normalizeFiles } from '../composer/dataTransfer';
import { uniqueFileName } from '../composer/fileNames';
import { saveUploads, takenUploadNames, UPLOADS_DIR } from '../composer/uploads';
import { NoticeStack } from './NoticeStack';
import { addNotice, chatsNeedingAttention, noticeOf, noticeText, noticeTitle, withoutChat, type ConsoleNotice } from './notices';
import { PastedFilesDialog } from './PastedFilesDialog';
import { insideDialog, isEditableTarget, pasteDestination } from './pasteRouting';
import { checkPlanNames, readDesktopClipboardFiles, renameUploadRoots, uploadFilePlan } from '../../tools/files';

export interface ConsoleNoticesOptions {
  client: NodeClient;
  projectId: string | null;
  /** The project's chat list: names for the notices and waiting statuses for the marks. */
  sessions: ReadonlyArray<{ sessionId: string; name?: string; status?: string }>;
  /** The tab in front; null on the start screen. */
  activeTab: { id: string; kind: string; ref: string } | null;
  onOpenChat: (sessionId: string) => void;
  /** The chat list should be read again (a chat was created). */
  onSessionsChanged?: () => void;
}

/** Files handed to a composer: the start screen's ("__entry") or a chat tab's ("s:" + id). */
export interface FileHandoff {
  target: string;
  files: File[];
}

/** How long the console's own info notice stays. */
export const FLASH_MS = 4_000;

export function useConsoleNotices(options: ConsoleNoticesOptions) {
  const { client } = options;
  const labels = useLabels();
  const [notices, setNotices] = useState<ConsoleNotice[]>([]);
  const [flash, setFlash] = useState<{ id: number; text: string } | null>(null);
  const [pending, setPending] = useState<{ files: File[]; from: 'paste' | 'drop' } | null>(null);
  const [busy, setBusy] = useState(false);
  const [handoff, setHandoff] = useState<FileHandoff | null>(null);
  const [dragging, setDragging] = useState(false);

  // One long-lived subscription and page listeners read the current values through this reference.
  const current = useRef({ ...options, labels, busy });
  current.current = { ...options, labels, busy };
  const activeChat = options.activeTab?.kind === 'session' ? options.activeTab.ref : null;

  const showFlash = useCallback((text: string) => setFlash((f) => ({ id: (f?.id ?? 0) + 1, text })), []);
  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => setFlash(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flash]);

  useEffect(() => {
    if (typeof client.subscribeNotify !== 'function') return;
    return client.subscribeNotify((n) => {
      const now = current.current;
      const nameOf = (id: string) => now.sessions.find((s) => s.sessionId === id)?.name;
      const notice = noticeOf(n, now.projectId, nameOf);
      if (!notice) return;
      const body = noticeText(notice);
      notifyAttention({ kind: notice.kind, title: noticeTitle(now.labels, notice.kind), body: body || notice.sessionName, tag: notice.id });
      const front = now.activeTab?.kind === 'session' ? now.activeTab.ref : null;
      if (notice.sessionId !== front) setNotices((list) => addNotice(list, notice));
    });
  }, [client]);

  // A chat in front needs no notice of its own.
  useEffect(() => {
    if (activeChat !== null) setNotices((list) => (list.some((n) => n.sessionId === activeChat) ? withoutChat(list, activeChat) : list));
  }, [activeChat]);

  const openNotice = useCallback((notice: ConsoleNotice) => {
    setNotices((list) => withoutChat(list, notice.sessionId));
    current.current.onOpenChat(notice.sessionId);
  }, []);
  const dismiss = useCallback((id: string) => setNotices((list) => list.filter((n) => n.id !== id)), []);

  const attention = useMemo(() => chatsNeedingAttention(notices, options.sessions, activeChat), [notices, options.sessions, activeChat]);

  const route = useCallback((files: File[]) => {
    const dest = pasteDestination(current.current.activeTab);
    if (dest === 'dialog') setPending({ files, from: 'paste' });
    else setHandoff({ target: dest.composer, files });
  }, []);

  const pasteDesktopClipboard = useCallback(async () => {
    const { projectId, labels: l } = current.current;
    if (!projectId) return showFlash(l.dropNoProject);
    setBusy(true);
    try {
      const plan = await readDesktopClipboardFiles();
      if (!plan) return showFlash(l.ftPasteFolderUnsupported);
      const taken = await takenUploadNames(client, projectId);
      // The pasted names are kept (only made unique in the folder); names the node cannot take are left out.
      const checked = checkPlanNames(plan, client.descriptor?.platform === 'windows');
      const named = renameUploadRoots(checked.plan, taken, uniqueFileName);
      const result = await uploadFilePlan(client, projectId, named, UPLOADS_DIR);
      const failed = [...checked.refused, ...result.tooLarge, ...result.failed.map((f) => f.path)];
      showFlash(uploadText(l, result.saved, failed));
    } catch (err) {
      showFlash(errorLabel(l, err));
    } finally {
      setBusy(false);
    }
  }, [client, showFlash]);

  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      if (e.defaultPrevented || isEditableTarget(e.target) || insideDialog(e.target)) return;
      const files = filesFromDataTransfer(e.clipboardData);
      if (files.length === 0) {
        if (!hasDroppedFiles(e.clipboardData)) return;
        e.preventDefault();
        if (!current.current.busy) void pasteDesktopClipboard();
        return;
      }
      e.preventDefault();
      void normalizeFiles(files).then(route);
    };
    const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
    const onDragOver = (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      setDragging(!insideDialog(e.target));
    };
    const onDragLeave = (e: DragEvent) => {
      // Leaving the window: no element is entered next.
      if (e.relatedTarget === null) setDragging(false);
    };
    // The drag is over once it is dropped anywhere: a drop target that keeps its drop to itself (the file
    // tree, a composer) stops the drop before it bubbles up here, so the hint hears it on its way down.
    const onDragDone = () => setDragging(false);
    const onDrop = (e: DragEvent) => {
      if (e.defaultPrevented || insideDialog(e.target)) return;
      const files = filesFromDataTransfer(e.dataTransfer);
      if (files.length === 0) return;
      e.preventDefault();
      const { projectId, labels: l } = current.current;
      if (!projectId) return showFlash(l.dropNoProject);
      void normalizeFiles(files).then((list) => setPending({ files: list, from: 'drop' }));
    };
    document.addEventListener('paste', onPaste);
    document.addEventListener('dragover', onDragOver);
    document.addEventListener('dragleave', onDragLeave);
    document.addEventListener('dragend', onDragDone, true);
    document.addEventListener('drop', onDragDone, true);
    document.addEventListener('drop', onDrop);
    return () => {
      document.removeEventListener('paste', onPaste);
      document.removeEventListener('dragover', onDragOver);
      document.removeEventListener('dragleave', onDragLeave);
      document.removeEventListener('dragend', onDragDone, true);
      document.removeEventListener('drop', onDragDone, true);
      document.removeEventListener('drop', onDrop);
    };
  }, [route, pasteDesktopClipboard, showFlash]);

  const upload = async () => {
    const { projectId, labels: l } = current.current;
    if (!pending || !projectId) return;
    setBusy(true);
    try {
      const result = await saveUploads(client, projectId, pending.files, l.unnamedFile);
      showFlash(uploadText(l, result.saved.length, result.failures));
    } finally {
      setBusy(false);
      setPending(null);
    }
  };

  const newChat = async () => {
    const { projectId, labels: l } = current.current;
    if (!pending || !projectId) return;
    setBusy(true);
    try {
      const created = await client.createSession(projectId, undefined, l.lang, 'auto');
      current.current.onSessionsChanged?.();
      current.current.onOpenChat(created.sessionId);
      setHandoff({ target: 's:' + created.sessionId, files: pending.files });
    } catch (err) {
      showFlash(errorMessage(err));
    } finally {
      setBusy(false);
      setPending(null);
    }
  };

  const node: ReactNode = (
    <>
      <NoticeStack items={notices} onOpen={openNotice} onDismiss={dismiss} />
      {flash && (
        <div className="cq-cn-flash" role="status" key={flash.id}>
          <span>{flash.text}</span>
          <button type="button" className="cq-cn-close" aria-label={labels.notifyClose} onClick={() => setFlash(null)}>
            ×
          </button>
        </div>
      )}
      {dragging && (
        <div className="cq-cn-drop-hint" aria-hidden="true">
          <span>{labels.dropFilesHint}</span>
        </div>
      )}
      {pending && (
        <PastedFilesDialog
          files={pending.files}
          title={pending.from === 'drop' ? labels.dropFilesTitle : undefined}
          busy={busy}
          onUpload={() => void upload()}
          onNewSession={() => void newChat()}
          onClose={() => setPending(null)}
        />
      )}
    </>
  );

  return {
    node,
    notices,
    attention,
    /** Files waiting for the composer they were meant for. */
    handoff,
    consumeHandoff: useCallback(() => setHandoff(null), []),
    showNotice: showFlash,
  };
}

function uploadText(labels: ReturnType<typeof useLabels>, saved: number, failed: readonly string[]): string {
  const parts: string[] = [];
  if (saved > 0 || failed.length === 0) parts.push(formatLabel(labels.pasteUploaded, { n: saved, dir: UPLOADS_DIR }, labels.lang));
  if (failed.length > 0) parts.push(formatLabel(labels.pasteUploadFailed, { names: failed.join(punctuation(labels.lang).list) }));
  return parts.join(' ');
}
