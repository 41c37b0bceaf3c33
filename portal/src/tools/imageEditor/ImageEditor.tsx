// Crop, rotate, resize and colour filters over one image of the project, with undo; the result replaces the
// file after the user confirms.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { ConfirmDialog, Icon } from '../../ui/widgets';
import { useUndoHistory } from '../editor';
import {
  cropPixels, cssFilter, dragCrop, encodeEdit, extensionFor, FILTER_RANGES, MAX_SIDE, outputType, rotate, rotatedSize, sameEditState,
  sizeFromHeight, sizeFromWidth, START_STATE, typeName, type Crop, type CropHandle, type ImageEditState, type ImageFilters,
} from './imageEdit';
import { historyKey } from './editorKeys';
import './imageEditor.css';

export interface ImageEditorProps {
  src: string;
  name: string;
  saving: boolean;
  onCancel: () => void;
  /**
   * Base64 of the new image. `saveAs` is set when the engine could not encode the file's own type: the
   * extension the bytes really have, for a new file beside the original (which then stays as it is).
   */
  onSave: (base64: string, saveAs?: string) => void;
}

const HANDLES: CropHandle[] = ['nw', 'ne', 'sw', 'se'];

export function ImageEditor({ src, name, saving, onCancel, onSave }: ImageEditorProps) {
  const labels = useLabels();
  const [state, setState] = useState<ImageEditState>(START_STATE);
  const history = useUndoHistory(state, setState, undefined, sameEditState);
  const [liveCrop, setLiveCrop] = useState<Crop | null>(null);
  const [liveFilters, setLiveFilters] = useState<ImageFilters | null>(null);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const [loadError, setLoadError] = useState(false);
  const [error, setError] = useState('');
  const [confirm, setConfirm] = useState<{ base64: string; produced: string } | null>(null);
  const [stage, setStage] = useState({ w: 0, h: 0 });
  const rootRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const imgRef = useRef<HTMLImageElement>(null);
  const drag = useRef<{ id: number; handle: CropHandle; sx: number; sy: number; start: Crop; dw: number; dh: number } | null>(null);

  useEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const measure = () => setStage({ w: el.clientWidth, h: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // Undo and redo from anywhere in the window while this editor is on screen, but not behind the
  // confirmation and not for a text field's own undo.
  useEffect(() => {
    if (confirm !== null) return;
    const onKey = (e: KeyboardEvent) => {
      const key = historyKey(e, rootRef.current);
      if (!key) return;
      e.preventDefault();
      setLiveCrop(null);
      setLiveFilters(null);
      if (key === 'redo') history.redo();
      else history.undo();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [confirm, history]);

  const crop = liveCrop ?? state.crop;
  const filters = liveFilters ?? state.filters;
  const rotated = natural ? rotatedSize(natural.w, natural.h, state.rotation) : null;
  const scale = rotated && stage.w > 0 ? Math.min(stage.w / rotated.w, stage.h / rotated.h, 1) : 0;
  const shown = rotated ? { w: rotated.w * scale, h: rotated.h * scale } : { w: 0, h: 0 };
  const px = rotated ? cropPixels(state.crop, rotated.w, rotated.h) : null;
  const outSize = state.outSize ?? (px ? { w: px.w, h: px.h } : null);

  const onPointerDown = (handle: CropHandle) => (e: ReactPointerEvent) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    drag.current = { id: e.pointerId, handle, sx: e.clientX, sy: e.clientY, start: state.crop, dw: shown.w || 1, dh: shown.h || 1 };
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    setLiveCrop(dragCrop(d.start, d.handle, (e.clientX - d.sx) / d.dw, (e.clientY - d.sy) / d.dh));
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    drag.current = null;
    const next = dragCrop(d.start, d.handle, (e.clientX - d.sx) / d.dw, (e.clientY - d.sy) / d.dh);
    setLiveCrop(null);
    history.commit({ ...state, crop: next, outSize: null }, { coalesce: false });
  };

  const setSize = (side: 'w' | 'h', raw: string) => {
    const v = Number(raw);
    if (!px || !Number.isFinite(v) || raw.trim() === '') return;
    const size = side === 'w' ? sizeFromWidth(v, px) : sizeFromHeight(v, px);
    history.commit({ ...state, outSize: size }, { key: `size:${side}` });
  };

  const commitFilter = (key: keyof ImageFilters) => {
    if (!liveFilters) return;
    const value = liveFilters[key];
    setLiveFilters(null);
    history.commit({ ...state, filters: { ...state.filters, [key]: value } }, { key: `filter:${key}` });
  };

  const wanted = outputType(name);
  const save = () => {
    const img = imgRef.current;
    if (!img || !natural) return;
    setError('');
    let result: ReturnType<typeof encodeEdit>;
    try {
      result = encodeEdit(img, state, wanted);
    } catch {
      result = { ok: false, error: 'canvas' };
    }
    if (!result.ok) {
      setError(result.error === 'too_large' ? labels.imageEditTooLarge : labels.imageEditFailed);
      return;
    }
    setConfirm({ base64: result.base64, produced: result.type });
  };

  const sliders: Array<[keyof ImageFilters, string]> = [
    ['brightness', labels.imageBrightness],
    ['contrast', labels.imageContrast],
    ['saturate', labels.imageSaturation],
    ['grayscale', labels.imageGrayscale],
  ];

  // The image is drawn rotated inside a box of the rotated size; the crop box lies over that box.
  const imgStyle = natural
    ? {
        width: natural.w * scale,
        height: natural.h * scale,
        transform: `translate(-50%, -50%) rotate(${state.rotation}deg)`,
        filter: cssFilter(filters),
      }
    : undefined;

  return (
    <div className="ie-root" data-testid="image-editor" ref={rootRef}>
      <div className="ie-toolbar">
        <button type="button" className="ie-tool" title={labels.undo} aria-label={labels.undo} disabled={!history.canUndo} onClick={history.undo}>
          <Icon name="undo" size={14} />
        </button>
        <button type="button" className="ie-tool" title={labels.redo} aria-label={labels.redo} disabled={!history.canRedo} onClick={history.redo}>
          <Icon name="redo" size={14} />
        </button>
        <button type="button" className="ie-tool" title={labels.imageRotateLeft} aria-label={labels.imageRotateLeft} onClick={() => history.commit({ ...state, rotation: rotate(state.rotation, -90), outSize: null }, { coalesce: false })}>
          <Icon name="rotateLeft" size={14} />
        </button>
        <button type="button" className="ie-tool" title={labels.imageRotateRight} aria-label={labels.imageRotateRight} onClick={() => history.commit({ ...state, rotation: rotate(state.rotation, 90), outSize: null }, { coalesce: false })}>
          <Icon name="rotateRight" size={14} />
        </button>
        <label className="ie-size">
          {labels.imageWidth}
          <input type="number" min={1} max={MAX_SIDE} value={outSize?.w ?? ''} data-testid="image-width" onChange={(e) => setSize('w', e.target.value)} />
        </label>
        <label className="ie-size">
          {labels.imageHeight}
          <input type="number" min={1} max={MAX_SIDE} value={outSize?.h ?? ''} data-testid="image-height" onChange={(e) => setSize('h', e.target.value)} />
        </label>
        <span className="ie-spacer" />
        <button
          type="button"
          className="ie-button"
          onClick={() => {
            setLiveCrop(null);
            setLiveFilters(null);
            setError('');
            history.commit(START_STATE, { coalesce: false });
          }}
        >
          {labels.imageReset}
        </button>
        <button type="button" className="ie-button" onClick={onCancel}>
          {labels.cancel}
        </button>
        <button type="button" className="ie-button ie-primary" disabled={saving || !natural} onClick={save}>
          {saving ? labels.saving : labels.imageSave}
        </button>
      </div>
      <div className="ie-filters">
        {sliders.map(([key, label]) => (
          <label key={key} className="ie-slider">
            <span>{label}</span>
            <input
              type="range"
              min={FILTER_RANGES[key][0]}
              max={FILTER_RANGES[key][1]}
              value={filters[key]}
              onChange={(e) => setLiveFilters({ ...filters, [key]: Number(e.target.value) })}
              onPointerUp={() => commitFilter(key)}
              onPointerCancel={() => commitFilter(key)}
              onBlur={() => commitFilter(key)}
              onKeyUp={() => commitFilter(key)}
            />
            <span className="ie-value">{filters[key]}%</span>
          </label>
        ))}
      </div>
      {error && (
        <div className="ie-error" role="alert">
          {error}
        </div>
      )}
      <div className="ie-stage" ref={stageRef}>
        {loadError ? (
          <div className="ie-notice">{labels.fileLoadFailed}</div>
        ) : (
          <>
            {!natural && <div className="ie-notice">…</div>}
            <div className="ie-canvas" style={{ width: shown.w, height: shown.h, visibility: natural ? 'visible' : 'hidden' }}>
              <img
                ref={imgRef}
                className="ie-image"
                src={src}
                alt={name}
                draggable={false}
                style={imgStyle}
                onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
                onError={() => setLoadError(true)}
              />
              {natural && (
                <div
                  className="ie-crop"
                  data-testid="image-crop"
                  style={{ left: `${crop.x * 100}%`, top: `${crop.y * 100}%`, width: `${crop.w * 100}%`, height: `${crop.h * 100}%` }}
                  onPointerDown={onPointerDown('move')}
                  onPointerMove={onPointerMove}
                  onPointerUp={onPointerUp}
                  onPointerCancel={onPointerUp}
                >
                  {HANDLES.map((h) => (
                    <span
                      key={h}
                      className={`ie-handle ie-handle-${h}`}
                      data-handle={h}
                      onPointerDown={onPointerDown(h)}
                      onPointerMove={onPointerMove}
                      onPointerUp={onPointerUp}
                      onPointerCancel={onPointerUp}
                    />
                  ))}
                </div>
              )}
            </div>
          </>
        )}
      </div>
      <div className="ie-hint">{labels.imageCropHint}</div>
      {confirm !== null && (
        <ConfirmDialog
          title={labels.imageSave}
          message={
            confirm.produced === wanted
              ? formatLabel(labels.imageSaveConfirm, { name })
              : formatLabel(labels.imageSaveAsNew, { name, from: typeName(wanted), to: typeName(confirm.produced) })
          }
          danger={confirm.produced === wanted}
          onConfirm={() => {
            const { base64, produced } = confirm;
            setConfirm(null);
            if (produced === wanted) onSave(base64);
            else onSave(base64, extensionFor(produced));
          }}
          onClose={() => setConfirm(null)}
        />
      )}
    </div>
  );
}
