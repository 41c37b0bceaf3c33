// One workspace file in a tab: picked by its name, loaded through the node client, text saved as it is
// typed, downloadable. Images, media and PDFs stream by link where the node offers one.

import { memo, useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { saveBase64File, saveBlobFile } from '../../lib/desktop/download';
import { writeAfterMoves } from '../../lib/node/moveGate';
import type { NodeClient } from '../../lib/node/types';
import { fileIconFor, imageMimeFor } from '../../ui/common';
import { useLabels } from '../../ui/labels';
import { DropdownMenu, type DropdownItem } from '../../ui/markdown';
import { Icon } from '../../ui/widgets';
import { CodeEditor } from '../editor';
import { HtmlEditor } from '../html';
import { ImageEditor as DefaultImageEditor } from '../imageEditor';
import { MarkdownEditor } from '../markdown';
import { autosaveDelay } from './autosave';
import { downloadWorkspaceFile } from './download';
import { baseName, fileKindOf, isEditableImage, mediaTypeFor } from './fileKind';
import { showDetachedNotice } from './detachedNotice';
import { ImageViewer } from './ImageViewer';
import { MediaPlayer } from './MediaPlayer';
import { PdfViewer } from './PdfViewer';
import './viewers.css';

export const IMAGE_PREVIEW_MAX_BYTES = 10 * 1024 * 1024;

/** What the viewer gives a text editor. */
export interface TextEditorProps {
  value: string;
  onChange: (text: string) => void;
  filename: string;
  readOnly?: boolean;
  revealLine?: number | null;
  /** Where the file lies, for editors that read the project's other files (images, a page's assets). */
  client?: NodeClient;
  projectId?: string;
  path?: string;
}

const DEFAULT_EDITORS: Partial<Record<'markdown' | 'html', ComponentType<TextEditorProps>>> = { markdown: MarkdownEditor, html: HtmlEditor };

/** What the viewer gives an image editor: the image, and where its result goes (Base64 of the new file). */
export interface ImageEditorHostProps {
  src: string;
  name: string;
  saving: boolean;
  onSave: (base64: string) => void;
  onCancel: () => void;
}

export interface CloseSaveFailure {
  path: string;
  message: string;
}

export interface FileViewerProps {
  client: NodeClient;
  projectId: string;
  path: string;
  /** The tab is visible: Ctrl+S and media playback only act then. */
  active?: boolean;
  maximized?: boolean;
  onToggleMaximize?: () => void;
  revealLine?: number | null;
  /**
   * The last write when the viewer closes failed. The viewer is gone by then, so the host tells the user
   * (a toast); without this a notice of the viewer's own is shown.
   */
  onCloseSaveFailed?: (failure: CloseSaveFailure) => void;
  /**
   * A new `path` is this file renamed or moved, not another file: a text file keeps its text and unsaved
   * edits, and later writes go to the new path. For hosts that show one file per view (a file tab).
   */
  followsRenames?: boolean;
  /** Editors for Markdown and HTML files; the code editor serves those without one. */
  editors?: Partial<Record<'markdown' | 'html', ComponentType<TextEditorProps>>>;
  imageEditor?: ComponentType<ImageEditorHostProps>;
}

type Route = 'p2p' | 'local' | 'gateway';
type Message = { kind: 'ok' | 'err'; text: string } | null;
/** How long a success message shows. */
const OK_MESSAGE_MS = 2_500;

interface Loaded {
  error: string | null;
  text: string;
  binary: boolean;
  truncated: boolean;
  image: { url: string | null; tooLarge: boolean } | null;
  media: { src: string | null; size: number | null; via: Route } | null;
  pdf: { src: string | null; size: number | null } | null;
}

const EMPTY: Loaded = { error: null, text: '', binary: false, truncated: false, image: null, media: null, pdf: null };

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const numberOr = (v: unknown, d: number | null) => (typeof v === 'number' && Number.isFinite(v) ? v : d);

function FileViewerImpl({
  client,
  projectId,
  path,
  active = true,
  maximized = false,
  onToggleMaximize,
  revealLine,
  onCloseSaveFailed,
  followsRenames = false,
  editors = DEFAULT_EDITORS,
  imageEditor: ImageEditor = DefaultImageEditor,
}: FileViewerProps) {
  const labels = useLabels();
  const kind = fileKindOf(path);
  const name = baseName(path);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState<Loaded>(EMPTY);
  const [text, setText] = useState('');
  const [saved, setSaved] = useState('');
  const [saving, setSaving] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const savedBeforeLoad = useRef<string | null>(null);
  // A success says so for a moment where the save status stands; a failure stays until the next action.
  useEffect(() => {
    if (message?.kind !== 'ok') return;
    const timer = setTimeout(() => setMessage((m) => (m === message ? null : m)), OK_MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);
  const [editingImage, setEditingImage] = useState(false);
  const [savingImage, setSavingImage] = useState(false);
  const [reloadKey, setReloadKey] = useState(0);

  // What the loaded text belongs to: the path, or, when renames are followed, the one file whatever its name.
  // Streams and previews of other kinds are bound to their path and load again.
  const fileIdentity = followsRenames && (kind === 'text' || kind === 'markdown' || kind === 'html') ? '' : path;
  const editable =
    !loading && loaded.error === null && (kind === 'text' || kind === 'markdown' || kind === 'html') && !loaded.binary && !loaded.truncated;

  // Read by timers and the close-time write, which outlive the render that started them.
  const live = useRef({ text, saved, editable, open: true });
  live.current.text = text;
  live.current.saved = saved;
  live.current.editable = editable;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastSaveAt = useRef(0);
  const savingRef = useRef(false);
  const target = useRef({ client, projectId, path });
  target.current = { client, projectId, path };
  const closeFailed = useRef(onCloseSaveFailed);
  closeFailed.current = onCloseSaveFailed;

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  // Loading, again on refresh.
  useEffect(() => {
    let stale = false;
    const blobs: string[] = [];
    const keep = (url: string) => {
      if (url.startsWith('blob:')) blobs.push(url);
      return url;
    };
    setLoading(true);
    setLoaded(EMPTY);
    // A reload after a save still says it saved.
    setMessage(savedBeforeLoad.current ? { kind: 'ok', text: savedBeforeLoad.current } : null);
    savedBeforeLoad.current = null;
    setEditingImage(false);
    setText('');
    setSaved('');
    const done = (next: Partial<Loaded>) => {
      if (stale) return;
      setLoaded({ ...EMPTY, ...next });
      setLoading(false);
    };
    // A followed rename during the read: the old path may be gone already, so read again at the new one.
    const renamedWhileLoading = () => {
      if (stale || target.current.path === path) return false;
      setReloadKey((k) => k + 1);
      return true;
    };
    const dataUrl = async (type: string) => {
      const file = (await client.downloadFile(projectId, path)) as { base64?: string };
      return `data:${type};base64,${file?.base64 ?? ''}`;
    };
    (async () => {
      try {
        if (kind === 'image') {
          const info = (await client.readFile(projectId, path)) as { size?: number };
          if ((numberOr(info?.size, 0) ?? 0) > IMAGE_PREVIEW_MAX_BYTES) return done({ image: { url: null, tooLarge: true } });
          return done({ image: { url: await dataUrl(imageMimeFor(name) ?? 'application/octet-stream'), tooLarge: false } });
        }
        if (kind === 'media' || kind === 'pdf') {
          const type = kind === 'pdf' ? 'application/pdf' : mediaTypeFor(name)!.type;
          let src: string | null = null;
          let size: number | null = null;
          let via: Route = 'gateway';
          try {
            const link = await client.fileStreamUrl(projectId, path, kind === 'pdf' ? { direct: true } : undefined);
            if (!link) throw new Error('no stream link');
            src = keep(link.url);
            size = numberOr(link.size, null);
            via = link.via ?? 'gateway';
          } catch (e) {
            const what = kind === 'pdf' ? '取 PDF 流式地址失败' : '取流式地址失败';
            console.warn(`[file] ${path} ${what}，回退整文件下载：${messageOf(e)}`);
            try {
              src = await dataUrl(type);
              via = 'gateway';
            } catch (e2) {
              console.error(`[file] ${path} 整文件下载失败：${messageOf(e2)}`);
              src = null;
            }
          }
          return kind === 'pdf' ? done({ pdf: { src, size } }) : done({ media: { src, size, via } });
        }
        const file = (await client.readFile(projectId, path)) as { content?: string; binary?: boolean; truncated?: boolean };
        const content = typeof file?.content === 'string' ? file.content : '';
        if (stale) return;
        if (renamedWhileLoading()) return;
        setText(content);
        setSaved(content);
        done({ text: content, binary: file?.binary === true, truncated: file?.truncated === true });
      } catch (e) {
        if (renamedWhileLoading()) return;
        done({ error: `${labels.fileLoadFailed}: ${messageOf(e)}` });
      }
    })();
    return () => {
      stale = true;
      for (const url of blobs) URL.revokeObjectURL(url);
    };
    // labels only shape the error line; a language switch need not reload the file.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, projectId, fileIdentity, kind, reloadKey]);

  const save = useCallback(
    async (quiet: boolean) => {
      const l = live.current;
      if (savingRef.current || !l.editable || l.text === l.saved) return;
      cancelTimer();
      savingRef.current = true;
      setSaving(true);
      if (!quiet) setMessage(null);
      const content = l.text;
      const { client: c, projectId: p, path: f } = target.current;
      try {
        await writeAfterMoves(c, p, f, (at) => c.writeFile(p, at, content));
        lastSaveAt.current = Date.now();
        live.current.saved = content;
        if (live.current.open) {
          setSaved(content);
          setMessage({ kind: 'ok', text: labels.fileSaved });
        }
      } catch (e) {
        if (live.current.open) setMessage({ kind: 'err', text: messageOf(e) });
      } finally {
        savingRef.current = false;
        if (live.current.open) {
          setSaving(false);
          // Typed during the save: that text still needs its own.
          if (live.current.text !== content && live.current.text !== live.current.saved) schedule();
        }
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [labels.fileSaved],
  );
  const saveRef = useRef(save);
  saveRef.current = save;

  function schedule() {
    cancelTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      void saveRef.current(true);
    }, autosaveDelay(Date.now(), lastSaveAt.current));
  }

  // Autosave: every change (while editable and unsaved) restarts the timer.
  useEffect(() => {
    if (!editable || text === saved) return;
    schedule();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);

  // Ctrl/Cmd+S while the tab is visible.
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        cancelTimer();
        void saveRef.current(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);

  // Closing (or switching to another file) with unsaved text writes it once more, without waiting. A
  // failure is reported: the edits exist nowhere else.
  useEffect(() => {
    live.current.open = true;
    return () => {
      live.current.open = false;
      cancelTimer();
      const l = live.current;
      if (!l.editable || l.text === l.saved) return;
      // A followed rename leaves the text with the file's latest path; otherwise with this effect's own.
      const at = fileIdentity === '' ? target.current.path : path;
      const failed = { path: at, message: '' };
      writeAfterMoves(client, projectId, at, (to) => {
        failed.path = to;
        return client.writeFile(projectId, to, l.text);
      }).catch((e: unknown) => {
        failed.message = messageOf(e);
        if (closeFailed.current) closeFailed.current(failed);
        else showDetachedNotice(`${labels.autoSavePending} · ${baseName(failed.path)}`, failed.message);
      });
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, projectId, fileIdentity]);

  const download = useCallback(async () => {
    if (downloading) return;
    setDownloading(true);
    const result = await downloadWorkspaceFile({
      path,
      streamUrl: () => client.fileStreamUrl(projectId, path, { direct: true }),
      fetchLink: (url) => fetch(url),
      downloadBase64: () => client.downloadFile(projectId, path),
      saveBlob: saveBlobFile,
      saveBase64: (n, b64) => saveBase64File(n, b64),
      warn: (m) => console.warn(m),
    });
    if (!live.current.open) return;
    setDownloading(false);
    if (!result.ok) setMessage({ kind: 'err', text: result.message });
  }, [client, projectId, path, downloading]);

  const saveImage = async (base64: string) => {
    setSavingImage(true);
    try {
      await client.writeFileBase64(projectId, path, base64);
      setEditingImage(false);
      savedBeforeLoad.current = labels.fileSaved;
      setReloadKey((k) => k + 1);
    } catch (e) {
      setMessage({ kind: 'err', text: messageOf(e) });
    } finally {
      setSavingImage(false);
    }
  };

  const dirty = editable && text !== saved;
  const icon = fileIconFor(name);
  const imageShown = kind === 'image' && !!loaded.image?.url;
  const canEditImage = imageShown && isEditableImage(path) && !!ImageEditor;
  const menu: DropdownItem[] = [
    { label: labels.save, icon: 'save', disabled: !dirty || saving, onClick: () => void save(false) },
    { label: labels.refreshFiles, icon: 'refresh', onClick: () => setReloadKey((k) => k + 1) },
    ...(canEditImage ? [{ label: labels.imageEdit, icon: 'edit', onClick: () => setEditingImage(true) }] : []),
    { label: labels.downloadFile, icon: 'download', disabled: downloading, onClick: () => void download() },
  ];
  const route = loaded.media?.src ? loaded.media.via : null;
  const routeLabel = route === 'p2p' ? labels.mediaViaP2p : route === 'local' ? labels.mediaViaLocal : labels.mediaViaGateway;
  const routeHint = route === 'p2p' ? labels.mediaViaP2pHint : route === 'local' ? labels.mediaViaLocalHint : labels.mediaViaGatewayHint;

  const downloadButton = (
    <button type="button" className="fv-button" disabled={downloading} onClick={() => void download()}>
      <Icon name="download" size={14} /> {labels.downloadFile}
    </button>
  );

  let body: JSX.Element;
  if (loading) body = <div className="fv-notice"><span className="fv-spin" aria-hidden="true" />…</div>;
  else if (loaded.error !== null) body = <div className="fv-notice fv-error" role="alert">{loaded.error}</div>;
  else if (kind === 'image') {
    if (loaded.image?.tooLarge) body = <div className="fv-notice"><div>{labels.imageTooLarge}</div>{downloadButton}</div>;
    else if (editingImage && ImageEditor && loaded.image?.url)
      body = <ImageEditor src={loaded.image.url} name={name} saving={savingImage} onSave={(b) => void saveImage(b)} onCancel={() => setEditingImage(false)} />;
    else body = <ImageViewer src={loaded.image?.url ?? ''} alt={name} onEdit={canEditImage ? () => setEditingImage(true) : undefined} />;
  } else if (kind === 'media') {
    body = loaded.media?.src ? (
      <MediaPlayer src={loaded.media.src} name={name} size={loaded.media.size} active={active} onDownload={() => void download()} />
    ) : (
      <div className="fv-notice fv-error"><div>{labels.mediaStreamUnavailable}</div>{downloadButton}</div>
    );
  } else if (kind === 'pdf') {
    body = loaded.pdf?.src ? (
      <PdfViewer src={loaded.pdf.src} name={name} size={loaded.pdf.size} active={active} onDownload={() => void download()} />
    ) : (
      <div className="fv-notice fv-error"><div>{labels.pdfLoadFailed}</div>{downloadButton}</div>
    );
  } else if (loaded.binary) {
    body = <div className="fv-notice"><div>{labels.fileBinary}</div>{downloadButton}</div>;
  } else {
    const Editor: ComponentType<TextEditorProps> = (kind === 'markdown' || kind === 'html' ? editors?.[kind] : undefined) ?? CodeEditor;
    body = (
      <>
        {loaded.truncated && <div className="fv-banner">{labels.fileTruncated}</div>}
        <div className="fv-editor">
          <Editor value={text} onChange={setText} filename={name} readOnly={!editable} revealLine={Editor === CodeEditor ? revealLine : undefined} {...(Editor === CodeEditor ? {} : { client, projectId, path })} />
        </div>
      </>
    );
  }

  const okShown = message?.kind === 'ok' && !dirty && !saving;
  return (
    <div className="fv-root" data-kind={kind}>
      <div className="fv-head">
        <span className="fv-icon" style={{ color: icon.color }}>
          <Icon name={icon.name} size={16} />
        </span>
        <span className="fv-name" title={path}>
          {name}
          {dirty ? ' •' : ''}
        </span>
        <span className="fv-path">{path}</span>
        <span className="fv-spacer" />
        {editable ? (
          <span className={dirty && !saving ? 'fv-status fv-status-pending' : okShown ? 'fv-status fv-status-ok' : 'fv-status'} data-testid="save-status">
            {okShown && <Icon name="check" size={12} />}
            {saving ? labels.saving : dirty ? labels.autoSavePending : labels.fileSaved}
          </span>
        ) : (
          okShown && (
            <span className="fv-status fv-status-ok" role="status" data-testid="save-message">
              <Icon name="check" size={12} />
              {message.text}
            </span>
          )
        )}
        {route && (
          <span className={`fv-route fv-route-${route}`} title={routeHint}>
            {routeLabel}
          </span>
        )}
        {onToggleMaximize && (
          <button
            type="button"
            className="fv-tool"
            title={maximized ? labels.restore : labels.maximize}
            aria-label={maximized ? labels.restore : labels.maximize}
            aria-pressed={maximized}
            onClick={onToggleMaximize}
          >
            <Icon name={maximized ? 'collapse' : 'expand'} size={15} />
          </button>
        )}
        <DropdownMenu items={menu} title={labels.menuLabel} />
      </div>
      {message?.kind === 'err' && (
        <div className="fv-message fv-message-err" role="alert">
          {message.text}
        </div>
      )}
      <div className="fv-body">{body}</div>
    </div>
  );
}

export const FileViewer = memo(FileViewerImpl);
