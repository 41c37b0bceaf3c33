// The file tree's transfers: files pasted, picked or dropped, and upload plans (dropped or picked folders,
// the desktop clipboard). They run one after another with their progress, and ask before overwriting.

import { useCallback, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { punctuation } from '../../i18n';
import { formatLabel, type ConsoleLabels } from '../../ui/labels';
import { isRefusedName, pastedFileName, typedPath } from './names';
import { MAX_PLAN_FILES, MAX_UPLOAD_BYTES, readFileBase64, checkPlanNames, uploadFilePlan, uploadRoots, type UploadPlan, type UploadProgress } from './uploadPlan';
import { messageOf, pathError } from './treeErrors';

const PROGRESS_EVERY_MS = 100;

export type Transfer = 'paste' | 'upload' | null;
export interface Question {
  /** Tells one question from the next in the queue (the dialog starts afresh for each). */
  id: number;
  title: string;
  message: string;
  confirm: string;
  /** The transfer to run on confirmation (after any other transfer). */
  run: () => Promise<void>;
}

export interface TreeTransferHost {
  client: NodeClient;
  projectId: string;
  labels: ConsoleLabels;
  reload: (dirs: readonly string[]) => void;
  setError: (text: string) => void;
  /** A Windows node cannot take some names that other systems can. */
  windowsNode: boolean;
}

export function useTreeTransfers({ client, projectId, labels, reload, setError, windowsNode }: TreeTransferHost) {
  const [transfer, setTransfer] = useState<Transfer>(null);
  const [progress, setProgressState] = useState<UploadProgress | null>(null);
  // A transfer of hundreds of small files would redraw the tree for each one; a few times a second is enough.
  const progressShownAt = useRef(0);
  const setProgress = useCallback((next: UploadProgress | null) => {
    const now = Date.now();
    if (next !== null && next.done < next.total && now - progressShownAt.current < PROGRESS_EVERY_MS) return;
    progressShownAt.current = now;
    setProgressState(next);
  }, []);
  // Two queued transfers can both clash (a second drop while the first still runs): each asks in turn, and
  // answering one never drops another's question, so no batch is lost without a word.
  // The queue lives in a ref so that two quick clicks on one answer cannot both take the same question.
  const [questions, setQuestions] = useState<readonly Question[]>([]);
  const queued = useRef<readonly Question[]>([]);
  const questionIds = useRef(0);
  const setQueued = useCallback((next: readonly Question[]) => {
    queued.current = next;
    setQuestions(next);
  }, []);
  const ask = useCallback((q: Omit<Question, 'id'>) => setQueued([...queued.current, { ...q, id: ++questionIds.current }]), [setQueued]);

  // Transfers run one after another: one asked for while another runs (a drop or a paste during an upload)
  // waits for it, and the tree says so; nothing dropped or pasted is lost.
  const line = useRef<Promise<void>>(Promise.resolve());
  const inLine = useRef(0);
  const queueTransfer = useCallback(
    (work: () => Promise<void>) => {
      if (inLine.current > 0) setError(labels.ftTransferQueued);
      inLine.current++;
      line.current = line.current
        .then(work)
        .catch((err: unknown) => setError(messageOf(err)))
        .finally(() => {
          inLine.current--;
        });
    },
    [labels.ftTransferQueued, setError],
  );

  const runTransfer = useCallback(async (mode: Exclude<Transfer, null>, work: () => Promise<void>) => {
    setTransfer(mode);
    setProgress(null);
    try {
      await work();
    } finally {
      setTransfer(null);
      setProgress(null);
    }
  }, []);

  /**
   * Names in `folder` that clash with `names` (as the node lists it now), compared without regard to case:
   * on a case-insensitive file system "my docs" would land in "My Docs".
   */
  const clashes = useCallback(
    async (folder: string, names: readonly string[]) => {
      const answer = (await client.listFiles(projectId, folder)) as { entries?: Array<{ name?: unknown }> } | null;
      const present = new Set((answer?.entries ?? []).map((e) => String(e.name ?? '').toLowerCase()));
      return names.filter((n) => present.has(n.toLowerCase()));
    },
    [client, projectId],
  );

  // ---- files pasted, picked or dropped (no folders) ----
  const pasteInto = useCallback(
    async (files: readonly File[], folder: string, opts: { overwrite?: boolean; mode: 'paste' | 'upload' }): Promise<void> => {
      if (files.length === 0) return setError(labels.ftPasteNoFiles);
      await runTransfer(opts.mode, async () => {
        const all = files.map((file) => ({ file, name: pastedFileName(file) }));
        const refusedNames = all.filter((n) => isRefusedName(n.name, windowsNode)).map((n) => n.name);
        const named = all.filter((n) => !isRefusedName(n.name, windowsNode));
        const refusedText = refusedNames.length > 0 ? formatLabel(labels.ftNamesRefused, { names: refusedNames.join(punctuation(labels.lang).list) }) : '';
        if (named.length === 0) return setError(refusedText);
        if (!opts.overwrite) {
          let taken: string[];
          try {
            taken = await clashes(folder, named.map((n) => n.name));
          } catch (err) {
            return setError(messageOf(err));
          }
          if (taken.length > 0) {
            ask({
              title: labels.ftPaste,
              message: formatLabel(labels.ftPasteConflict, { names: taken.join(punctuation(labels.lang).list) }),
              confirm: labels.ftPasteOverwrite,
              run: () => pasteInto(files, folder, { ...opts, overwrite: true }),
            });
            return;
          }
        }
        const messages: string[] = refusedText ? [refusedText] : [];
        let done = 0;
        for (const { file, name } of named) {
          if (file.size > MAX_UPLOAD_BYTES) {
            messages.push(punctuation(labels.lang).labelled(name, labels.ftPasteTooLarge));
          } else {
            try {
              const target = typedPath(folder, name);
              await client.writeFileBase64(projectId, target, await readFileBase64(file));
            } catch (err) {
              messages.push(punctuation(labels.lang).labelled(name, pathError(labels, err)));
            }
          }
          setProgress({ done: ++done, total: named.length });
        }
        reload([folder]);
        setError(messages.join(punctuation(labels.lang).clauses));
      });
    },
    [client, projectId, labels, clashes, reload, runTransfer, setError, windowsNode, ask],
  );

  // ---- upload plans (dropped or picked folders, the desktop clipboard) ----
  const uploadPlan = useCallback(
    async (raw: UploadPlan, folder: string, source: 'upload' | 'drop' | 'paste', overwrite = false): Promise<void> => {
      // Names are kept as they are; only those the node cannot take are left out, and said.
      const { plan, refusedNames } = checkPlanNames(raw, windowsNode);
      const refusedText = refusedNames.length > 0 ? formatLabel(labels.ftNamesRefused, { names: refusedNames.join(punctuation(labels.lang).list) }) : '';
      if (plan.files.length === 0 && plan.emptyDirs.length === 0) return setError(refusedText || labels.ftPasteNoFiles);
      await runTransfer(source === 'paste' ? 'paste' : 'upload', async () => {
        if (!overwrite) {
          let taken: string[];
          try {
            taken = await clashes(folder, uploadRoots(plan));
          } catch (err) {
            return setError(messageOf(err));
          }
          if (taken.length > 0) {
            ask({
              title: source === 'paste' ? labels.ftPaste : labels.ftUpload,
              message: formatLabel(labels.ftPasteConflict, { names: taken.join(punctuation(labels.lang).list) }),
              confirm: labels.ftPasteOverwrite,
              run: () => uploadPlan(raw, folder, source, true),
            });
            return;
          }
        }
        const result = await uploadFilePlan(client, projectId, plan, folder, MAX_UPLOAD_BYTES, setProgress);
        const messages = [
          ...(refusedText ? [refusedText] : []),
          ...result.tooLarge.map((p) => punctuation(labels.lang).labelled(p, labels.ftPasteTooLarge)),
          ...result.failed.map((f) => punctuation(labels.lang).labelled(f.path, pathError(labels, f.error))),
        ];
        if (result.skipped > 0) messages.push(formatLabel(labels.ftDropLimit, { n: result.skipped, max: MAX_PLAN_FILES }, labels.lang));
        reload([folder]);
        setError(messages.join(punctuation(labels.lang).clauses));
      });
    },
    [client, projectId, labels, clashes, reload, runTransfer, setError, windowsNode, ask],
  );

  /** Answers the question in front: a yes queues its transfer; either way the next question comes up. */
  const answer = useCallback(
    (confirmed: boolean) => {
      const [head, ...rest] = queued.current;
      if (!head) return;
      setQueued(rest);
      if (confirmed) queueTransfer(head.run);
    },
    [queueTransfer, setQueued],
  );

  const question = questions[0] ?? null;
  return { transfer, setTransfer, progress, question, answer, queueTransfer, runTransfer, pasteInto, uploadPlan };
}
