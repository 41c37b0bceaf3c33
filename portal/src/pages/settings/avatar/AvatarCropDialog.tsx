// Frames a picked image under a circular window and turns the square under it into the account's avatar:
// drag to move, slide to zoom, save a 256 × 256 JPEG. The page has already refused files that are not
// images or are too large; this dialog decodes (upright, as the file records), frames and encodes.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../../i18n';
import { Button } from '../../../ui/widgets/Button';
import { bitmapToJpegDataUrl, decodeAvatarFile, renderAvatar } from './avatarImage';
import {
  AVATAR_ZOOM_MAX,
  AVATAR_ZOOM_MIN,
  AVATAR_ZOOM_STEP,
  cropGeometry,
  DEFAULT_STAGE_SIZE,
  DISPLAY_JPEG_QUALITY,
  draggedFocus,
  type Focus,
} from './cropGeometry';

export interface AvatarCropDialogProps {
  file: File;
  onCancel: () => void;
  /** Receives the JPEG data URL; the page closes the dialog once it has finished. */
  onSave: (dataUrl: string) => Promise<void>;
}

const CENTRE: Focus = { fx: 0.5, fy: 0.5 };

export function AvatarCropDialog({ file, onCancel, onSave }: AvatarCropDialogProps) {
  const { t } = useI18n();
  const [image, setImage] = useState<ImageBitmap | null>(null);
  const [displaySrc, setDisplaySrc] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [zoom, setZoom] = useState(AVATAR_ZOOM_MIN);
  const [focus, setFocus] = useState<Focus>(CENTRE);
  const [saving, setSaving] = useState(false);
  const [stage, setStage] = useState(DEFAULT_STAGE_SIZE);
  const drag = useRef<{ x: number; y: number; focus: Focus } | null>(null);
  const stageRef = useRef<HTMLDivElement | null>(null);

  // Decode; a result that arrives after the file changed or the dialog closed is released and ignored.
  useEffect(() => {
    let current = true;
    let decoded: ImageBitmap | null = null;
    setImage(null);
    setDisplaySrc(null);
    setError(null);
    setFocus(CENTRE);
    setZoom(AVATAR_ZOOM_MIN);
    decodeAvatarFile(file).then(
      (bitmap) => {
        if (!current) {
          bitmap.close();
          return;
        }
        decoded = bitmap;
        setImage(bitmap);
        setDisplaySrc(bitmapToJpegDataUrl(bitmap, DISPLAY_JPEG_QUALITY));
      },
      () => {
        if (current) setError(t('avatar.decodeFailed'));
      },
    );
    return () => {
      current = false;
      decoded?.close();
    };
    // The translation is read when the decode fails; a language change does not decode again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [file]);

  // The stage is as wide as the dialog's body allows; the geometry follows its measured width.
  useEffect(() => {
    const el = stageRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      const width = entries[0]?.contentRect.width;
      if (width && width > 0) setStage(width);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const geometry = image ? cropGeometry(image.width, image.height, stage, zoom, focus) : null;

  // Keep the stored focus inside the bounds whenever they change (zoom, stage, image).
  useEffect(() => {
    if (geometry && (geometry.focus.fx !== focus.fx || geometry.focus.fy !== focus.fy)) setFocus(geometry.focus);
  }, [geometry, focus]);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || !geometry) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, focus: geometry.focus };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (!start || !geometry) return;
    setFocus(draggedFocus(start.focus, e.clientX - start.x, e.clientY - start.y, geometry));
  };
  const endDrag = () => {
    drag.current = null;
  };

  const save = async () => {
    if (!image || !geometry || saving) return;
    setSaving(true);
    setError(null);
    try {
      await onSave(renderAvatar(image, geometry, stage));
      // Stays in the saving state until the page closes the dialog.
    } catch {
      setError(t('avatar.saveFailed'));
      setSaving(false);
    }
  };

  const cancel = () => {
    if (!saving) onCancel();
  };
  const cancelRef = useRef(cancel);
  cancelRef.current = cancel;

  // Escape cancels too, as in the app's other dialogs (and likewise not while saving).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') cancelRef.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  return createPortal(
    <div
      className="avatar-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) cancel();
      }}
    >
      <div className="modal avatar-modal" role="dialog" aria-modal="true" aria-label={t('avatar.cropTitle')}>
        <div className="avatar-modal-head">
          <h2 className="avatar-modal-title">{t('avatar.cropTitle')}</h2>
          <button type="button" className="avatar-modal-close" aria-label={t('common.close')} disabled={saving} onClick={cancel}>
            ×
          </button>
        </div>
        <div className="avatar-modal-body">
          <div
            ref={stageRef}
            className="avatar-stage"
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
          >
            {displaySrc && geometry ? (
              <img
                className="avatar-stage-img"
                src={displaySrc}
                alt=""
                draggable={false}
                style={{ width: geometry.w, height: geometry.h, transform: `translate(${geometry.ox}px, ${geometry.oy}px)` }}
              />
            ) : (
              <span className="avatar-stage-loading muted">{t('common.loading')}</span>
            )}
          </div>
          <label className="avatar-zoom">
            <span>{t('avatar.zoom')}</span>
            <input
              type="range"
              min={AVATAR_ZOOM_MIN}
              max={AVATAR_ZOOM_MAX}
              step={AVATAR_ZOOM_STEP}
              value={zoom}
              aria-label={t('avatar.zoom')}
              onChange={(e) => setZoom(Number(e.target.value))}
            />
          </label>
          <p className="avatar-hint muted">{t('avatar.dragHint')}</p>
          {error && (
            <p className="msg-err" role="alert">
              {error}
            </p>
          )}
          <div className="modal-actions">
            <Button variant="ghost" disabled={saving} onClick={cancel}>
              {t('common.cancel')}
            </Button>
            <Button variant="primary" disabled={saving || !image} onClick={() => void save()}>
              {saving ? t('common.loading') : t('common.save')}
            </Button>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
