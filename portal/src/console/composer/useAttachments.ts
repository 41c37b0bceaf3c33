// Files attached to the composer's message: uploaded into the project, a chip inserted for each, and the
// images kept to go inline with the message while their chip stays in the text.
import { useEffect, useState, type RefObject } from 'react';
import { punctuation } from '../../i18n';
import { formatLabel, useLabels } from '../../ui/labels';
import type { NodeClient } from '../../lib/node';
import type { OutgoingAttachment } from '../chat/composerContract';
import { normalizeFiles } from './dataTransfer';
import { textHoldsRef } from './refs';
import type { RichInputHandle } from './RichInput';
import { attachFiles, attachFolder, MAX_BATCH_FILES, MAX_FOLDER_FILES, MAX_INLINE_BYTES, MAX_INLINE_MEDIA, type InlineMedia } from './uploads';

export interface AttachmentOptions {
  client: NodeClient;
  projectId: string;
  connected: boolean;
  input: RefObject<RichInputHandle>;
  /** The text the field holds now. */
  text: { readonly current: string };
  setError(message: string | null): void;
  /** Marks the composer busy with the upload, and free again (null). */
  setUploading(on: boolean): void;
  incomingFiles?: readonly File[] | null;
  onIncomingFilesConsumed?(): void;
}

export function useAttachments(options: AttachmentOptions) {
  const labels = useLabels();
  const { client, projectId, input, text, setError, setUploading } = options;
  const [media, setMedia] = useState<InlineMedia[]>([]);

  const uploadFiles = async (files: File[]) => {
    if (files.length === 0 || !options.connected) return;
    setError(null);
    setUploading(true);
    try {
      const outcome = await attachFiles(client, projectId, await normalizeFiles(files), labels.unnamedFile);
      outcome.refs.forEach((ref) => input.current?.insertRef(ref));
      setMedia((held) => {
        const kept = held.filter((m) => textHoldsRef(text.current, m.ref));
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
      setUploading(false);
    }
  };

  const uploadFolder = async (files: File[]) => {
    if (files.length === 0) return setError(labels.composerFolderEmpty);
    setError(null);
    setUploading(true);
    try {
      const outcome = await attachFolder(client, projectId, files, labels.unnamedFile);
      if (outcome.tooMany) return setError(formatLabel(labels.composerTooManyFiles, { n: MAX_FOLDER_FILES }, labels.lang));
      if (outcome.ref) input.current?.insertRef(outcome.ref);
      if (outcome.failures.length > 0 || outcome.skipped > 0) {
        const names = [...outcome.failures, ...(outcome.skipped > 0 ? [`+${outcome.skipped}`] : [])].join(punctuation(labels.lang).list);
        setError(formatLabel(labels.pasteUploadFailed, { names }));
      } else if (!outcome.ref) setError(labels.composerFolderEmpty);
    } finally {
      setUploading(false);
    }
  };

  // Files handed over by the start screen (dropped or pasted around it) are attached like pasted ones.
  useEffect(() => {
    const files = options.incomingFiles;
    if (!files || files.length === 0) return;
    options.onIncomingFilesConsumed?.();
    void uploadFiles([...files]);
  }, [options.incomingFiles]);

  return {
    uploadFiles,
    uploadFolder,
    /** The inline images whose chips `raw` still holds, as many as a message takes. */
    inlineFor: (raw: string): OutgoingAttachment[] =>
      media
        .filter((m) => textHoldsRef(raw, m.ref))
        .slice(0, MAX_INLINE_MEDIA)
        .map((m) => m.attachment),
    clear: () => setMedia([]),
  };
}
