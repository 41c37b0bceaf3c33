// An audio or video player: metadata only until played, paused when its tab hides.

import { useEffect, useRef, useState } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import { formatDuration, formatFileSize, mediaTypeFor } from './fileKind';
import './viewers.css';

export interface MediaPlayerProps {
  src: string;
  name: string;
  size?: number | null;
  active?: boolean;
  onDownload?: () => void;
}

/** The element's error code 4 is "source not supported": a codec the browser lacks. */
const MEDIA_ERR_SRC_NOT_SUPPORTED = 4;

export function MediaPlayer({ src, name, size, active = true, onDownload }: MediaPlayerProps) {
  const labels = useLabels();
  const ref = useRef<HTMLVideoElement & HTMLAudioElement>(null);
  const [error, setError] = useState<string | null>(null);
  const [meta, setMeta] = useState<{ w: number; h: number; duration: number } | null>(null);
  const kind = mediaTypeFor(name)?.kind ?? 'video';

  useEffect(() => {
    setError(null);
    setMeta(null);
  }, [src]);

  useEffect(() => {
    if (!active) ref.current?.pause();
  }, [active]);

  const onError = () => {
    const code = ref.current?.error?.code;
    setError(code === MEDIA_ERR_SRC_NOT_SUPPORTED ? labels.mediaPlaybackUnsupported : labels.mediaLoadFailed);
  };
  const onMeta = () => {
    const el = ref.current;
    if (el) setMeta({ w: el.videoWidth ?? 0, h: el.videoHeight ?? 0, duration: el.duration });
  };

  const common = { ref, src, controls: true, preload: 'metadata' as const, onError, onLoadedMetadata: onMeta };
  return (
    <div className="fv-media">
      {error ? (
        <div className="fv-notice fv-error" role="alert">
          <div>{error}</div>
          {onDownload && (
            <button type="button" className="fv-button" onClick={onDownload}>
              <Icon name="download" size={14} /> {labels.downloadFile}
            </button>
          )}
        </div>
      ) : kind === 'video' ? (
        <video className="fv-media-el" {...common} />
      ) : (
        <audio className="fv-media-el fv-media-audio" {...common} />
      )}
      <div className="fv-media-info">
        <span className="fv-media-name">{name}</span>
        {size != null && size > 0 && <span>{formatFileSize(size)}</span>}
        {kind === 'video' && meta && meta.w > 0 && (
          <span>
            {meta.w}×{meta.h}
          </span>
        )}
        {meta && Number.isFinite(meta.duration) && <span>{formatDuration(meta.duration)}</span>}
      </div>
    </div>
  );
}
