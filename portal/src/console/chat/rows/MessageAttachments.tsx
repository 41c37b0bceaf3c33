import { memo, useEffect, useState } from 'react';
import { useLabels } from '../../../ui/labels';
import { Dialog } from '../../../ui/widgets/Modal';
import { Icon } from '../../../ui/widgets/Icon';
import { Tooltip } from '../../../ui/widgets/Tooltip';
import type { NodeClient } from '../../../lib/node';
import { fileIconFor } from '../../../ui/common/fileIcons';
import { ImageViewer } from '../../../tools/viewers/ImageViewer';
import type { SessionAttachment } from '../../session/records';
import { cachedAttachmentImage, formatFileSize, readAttachmentImage } from './attachmentImages';

export interface MessageAttachmentsProps {
  client?: NodeClient | null;
  projectId?: string | null;
  sessionId?: string | null;
  attachments: readonly SessionAttachment[];
  compact?: boolean;
}

type ImageState = { url: string } | 'failed' | 'loading';

function useAttachmentImage(props: MessageAttachmentsProps, attachment: SessionAttachment): ImageState | null {
  const { client, projectId, sessionId } = props;
  const isImage = attachment.mimeType.startsWith('image/') && !!client && !!projectId && !!sessionId;
  const [state, setState] = useState<ImageState | null>(() => {
    if (!isImage) return null;
    const hit = cachedAttachmentImage(sessionId!, attachment.path);
    return hit ? { url: hit } : 'loading';
  });
  useEffect(() => {
    if (!isImage) return;
    let live = true;
    readAttachmentImage(client!, projectId!, sessionId!, attachment).then(
      (url) => live && setState({ url }),
      () => live && setState('failed'),
    );
    return () => {
      live = false;
    };
  }, [isImage, client, projectId, sessionId, attachment]);
  return state;
}

function AttachmentChip({ props, attachment }: { props: MessageAttachmentsProps; attachment: SessionAttachment }) {
  const labels = useLabels();
  const image = useAttachmentImage(props, attachment);
  const [preview, setPreview] = useState(false);
  if (image && typeof image === 'object') {
    return (
      <>
        <Tooltip content={labels.attachPreview}>
          <button type="button" className="cq-att-thumb" onClick={() => setPreview(true)} aria-label={labels.attachPreview + ' ' + attachment.name}>
            <img src={image.url} alt={attachment.name} />
          </button>
        </Tooltip>
        {preview && (
          <Dialog title={attachment.name} icon="image" onClose={() => setPreview(false)} className="cq-att-preview">
            <div className="cq-att-viewer">
              <ImageViewer src={image.url} alt={attachment.name} />
            </div>
          </Dialog>
        )}
      </>
    );
  }
  const icon = fileIconFor(attachment.name);
  return (
    <span className="cq-att-file" title={attachment.path}>
      <Icon name={icon.name} size={14} style={{ color: icon.color }} />
      <span className="cq-att-name">{attachment.name}</span>
      {attachment.size > 0 && <span className="cq-att-size">{formatFileSize(attachment.size)}</span>}
      {image === 'failed' && <span className="cq-att-failed">{labels.attachLoadFailed}</span>}
    </span>
  );
}

/** The files of a user message: image thumbnails that open a preview, other files as name and size. */
export const MessageAttachments = memo(function MessageAttachments(props: MessageAttachmentsProps) {
  if (props.attachments.length === 0) return null;
  return (
    <div className={props.compact ? 'cq-atts cq-atts-compact' : 'cq-atts'}>
      {props.attachments.map((a) => (
        <AttachmentChip key={a.path} props={props} attachment={a} />
      ))}
    </div>
  );
});
