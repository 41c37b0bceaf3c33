// One workspace file in a tab: picked by its name, loaded through the node client, text saved as it is
// typed, downloadable. Images, media and PDFs stream by link where the node offers one.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import { saveBase64File, saveBlobFile } from '../../lib/desktop/download';
import { changeFor, fileChangesOf, fileVersionOf, isFileChangedError, sameFileVersion, type FileChange } from '../../lib/node/fileChanges';
import { writeAfterMoves } from '../../lib/node/moveGate';
import type { FileVersion, NodeClient } from '../../lib/node/types';
import { imageMimeFor } from '../../ui/common';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import type { DropdownItem } from '../../ui/markdown';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Icon } from '../../ui/widgets';
import { CodeEditor, flushTypedText } from '../editor';
import { HtmlEditor } from '../html';
import { ImageEditor as DefaultImageEditor } from '../imageEditor';
import { MarkdownEditor } from '../markdown';
import { autosaveDelay } from './autosave';
import { saveCopyBeside } from './conflictCopy';
import { FileConflictBar, type FileConflictState } from './FileConflict';
import { FileHead, type StreamRoute } from './FileHead';
import { downloadWorkspaceFile } from './download';
import { joinPath, parentOf, uniqueFileName } from '../files/names';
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

/**
 * What the viewer gives an image editor: the image, and where its result goes (Base64 of the new file; with
 * `saveAs`, an extension, a new file of that type beside the original instead of overwriting it).
 */
export interface ImageEditorHostProps {
  src: string;
  name: string;
  saving: boolean;
  onSave: (base64: string, saveAs?: string) => void;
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

type Route = StreamRoute;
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

const isMissing = (e: unknown) => {
  const { status, code } = (e ?? {}) as { status?: unknown; code?: unknown };
  return status === 404 || code === 'not_found';
};
const isTextKind = (kind: string) => kind === 'text' || kind === 'markdown' || kind === 'html';

/** The file state the text in the editor was read or last written as; `known` is false for nodes that do not tell it. */
interface Base {
  version: FileVersion | null;
  known: boolean;
}
const baseOf = (answer: unknown): Base => {
  const version = fileVersionOf(answer);
  return { version, known: version !== null };
};
/** The change leaves the file as `base` says it is (the echo of this editor's own write, a rename). */
const isEcho = (change: FileChange, base: Base) =>
  change.kind === 'changed' && change.version !== null && base.known && sameFileVersion(change.version, base.version);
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
  // The file changed elsewhere while this tab holds unsaved edits: nothing is written until the user chooses.
  const [conflict, setConflictState] = useState<FileConflictState | null>(null);
  const [askRefresh, setAskRefresh] = useState(false);

  // What the loaded text belongs to: the path, or, when renames are followed, the one file whatever its name.
  // Streams and previews of other kinds are bound to their path and load again.
  const fileIdentity = followsRenames && isTextKind(kind) ? '' : path;
  const editable = !loading && loaded.error === null && isTextKind(kind) && !loaded.binary && !loaded.truncated;

  // Read by timers and the close-time write, which outlive the render that started them.
  const live = useRef({ text, saved, editable, loading, editingImage, conflict, open: true });
  live.current.text = text;
  live.current.saved = saved;
  live.current.editable = editable;
  live.current.loading = loading;
  live.current.editingImage = editingImage;
  live.current.conflict = conflict;
  // The editor's text as it changes, for the readers above before the next render (an editor hands over its
  // typing at once when a save or a close asks for it).
  const onText = useCallback((next: string) => {
    live.current.text = next;
    setText(next);
  }, []);
  const base = useRef<Base>({ version: null, known: false });
  // The state of the file as the conflict found it (written over with "keep mine").
  const diskVersion = useRef<FileVersion | null>(null);
  // Changes heard while a save of this editor runs: judged once its answer says what the file now is.
  const heardDuringSave = useRef<FileChange[] | null>(null);
  // Counts the saves begun: a read of the file that a save overtook tells nothing new.
  const savesBegun = useRef(0);
  const setConflict = (next: FileConflictState | null) => {
    live.current.conflict = next;
    setConflictState(next);
  };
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
    setConflict(null);
    base.current = { version: null, known: false };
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
            console.warn(`[file] ${path} ${what}，回退整文件下载：${errorLabel(labels, e)}`);
            try {
              src = await dataUrl(type);
              via = 'gateway';
            } catch (e2) {
              console.error(`[file] ${path} 整文件下载失败：${errorLabel(labels, e2)}`);
              src = null;
            }
          }
          return kind === 'pdf' ? done({ pdf: { src, size } }) : done({ media: { src, size, via } });
        }
        const file = (await client.readFile(projectId, path)) as { content?: string; binary?: boolean; truncated?: boolean };
        const content = typeof file?.content === 'string' ? file.content : '';
        if (stale) return;
        if (renamedWhileLoading()) return;
        base.current = baseOf(file);
        setText(content);
        setSaved(content);
        done({ text: content, binary: file?.binary === true, truncated: file?.truncated === true });
      } catch (e) {
        if (renamedWhileLoading()) return;
        done({ error: `${labels.fileLoadFailed}: ${errorLabel(labels, e)}` });
      }
    })();
    return () => {
      stale = true;
      for (const url of blobs) URL.revokeObjectURL(url);
    };
    // labels only shape the error line; a language switch need not reload the file.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, projectId, fileIdentity, kind, reloadKey]);

  // `over`: the user chose to keep these edits over the file's newer state.
  const save = useCallback(
    async (quiet: boolean, over = false) => {
      flushTypedText();
      const l = live.current;
      if (savingRef.current || !l.editable || (l.text === l.saved && !over)) return;
      if (l.conflict && !over) return;
      cancelTimer();
      savingRef.current = true;
      savesBegun.current++;
      heardDuringSave.current = [];
      setSaving(true);
      if (!quiet) setMessage(null);
      const content = l.text;
      const { client: c, projectId: p, path: f } = target.current;
      // Written only over the state the text was edited from (or, keeping mine, over the state the conflict showed).
      const expected = over
        ? l.conflict?.deleted
          ? { expected: null }
          : diskVersion.current
            ? { expected: diskVersion.current }
            : undefined
        : base.current.known
          ? { expected: base.current.version }
          : undefined;
      let changedUnder = false;
      try {
        let answer: unknown = null;
        await writeAfterMoves(c, p, f, async (at) => (answer = await c.writeFile(p, at, content, expected)));
        lastSaveAt.current = Date.now();
        base.current = baseOf(answer);
        live.current.saved = content;
        if (live.current.open) {
          setSaved(content);
          setMessage({ kind: 'ok', text: labels.fileSaved });
          if (over) setConflict(null);
        }
      } catch (e) {
        if (isFileChangedError(e)) changedUnder = true;
        else if (live.current.open) setMessage({ kind: 'err', text: errorLabel(labels, e) });
      } finally {
        savingRef.current = false;
        const heard = heardDuringSave.current ?? [];
        heardDuringSave.current = null;
        if (live.current.open) {
          setSaving(false);
          if (changedUnder || heard.some((change) => !isEcho(change, base.current))) void checkRef.current();
          // Typed during the save: that text still needs its own.
          else if (live.current.text !== content && live.current.text !== live.current.saved) schedule();
        }
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [labels.fileSaved],
  );
  const saveRef = useRef(save);
  saveRef.current = save;

  // Reads the file again after it changed elsewhere: a clean editor takes the new text, one with unsaved
  // edits shows the conflict (unless the file now holds exactly what is typed here).
  async function checkDisk() {
    const { client: c, projectId: p, path: f } = target.current;
    const saves = savesBegun.current;
    let file: { content?: unknown; binary?: unknown; truncated?: unknown } | null = null;
    let deleted = false;
    try {
      file = await c.readFile(p, f);
    } catch (e) {
      if (!isMissing(e)) return;
      deleted = true;
    }
    const now = target.current;
    if (!live.current.open || now.client !== c || now.projectId !== p || now.path !== f) return;
    if (heardDuringSave.current) {
      heardDuringSave.current.push({ kind: 'maybe' });
      return;
    }
    // A save of this editor ran while the file was read: what was read may be older than what it wrote.
    if (savesBegun.current !== saves) return void checkRef.current();
    flushTypedText();
    const l = live.current;
    const clean = l.text === l.saved && l.conflict === null;
    if (deleted || file?.binary === true || file?.truncated === true) {
      if (clean) setReloadKey((k) => k + 1);
      else setConflict({ diskText: typeof file?.content === 'string' ? file.content : '', deleted });
      return;
    }
    const content = typeof file?.content === 'string' ? file.content : '';
    const version = fileVersionOf(file);
    const unchanged = version && base.current.known ? sameFileVersion(version, base.current.version) : content === l.saved;
    if (unchanged && l.conflict === null) return;
    const adopt = () => {
      base.current = { version, known: version !== null };
      live.current.saved = content;
      setSaved(content);
    };
    if (clean) {
      adopt();
      live.current.text = content;
      setText(content);
    } else if (content === l.text) {
      adopt();
      setConflict(null);
    } else {
      diskVersion.current = version;
      setMessage(null); // a failed save's error is superseded by the choice below
      setConflict({ diskText: content, deleted: false });
    }
  }
  const checkRef = useRef(checkDisk);
  checkRef.current = checkDisk;

  // What the node says changed in the workspace.
  const onFileChange = (change: FileChange) => {
    const l = live.current;
    if (l.loading) return;
    if (!l.editable) {
      // Previews and read-only texts have nothing to lose: they show the new file (a folder-wide sweep would
      // reload every media tab, so only a named change counts).
      if (change.kind !== 'maybe' && !l.editingImage) setReloadKey((k) => k + 1);
      return;
    }
    if (heardDuringSave.current) {
      heardDuringSave.current.push(change);
      return;
    }
    if (isEcho(change, base.current)) return;
    void checkRef.current();
  };
  const onFileChangeRef = useRef(onFileChange);
  onFileChangeRef.current = onFileChange;
  useEffect(() => {
    if (typeof client.subscribeNotify !== 'function') return;
    return client.subscribeNotify((n) => {
      const changes = fileChangesOf(n);
      if (!changes || (changes.projectId !== null && changes.projectId !== projectId)) return;
      const change = changeFor(changes, target.current.path);
      if (change) onFileChangeRef.current(change);
    });
  }, [client, projectId]);

  const keepMine = () => void save(false, true);
  const takeTheirs = () => {
    const c = live.current.conflict;
    if (!c) return;
    setConflict(null);
    if (c.deleted) {
      setReloadKey((k) => k + 1);
      return;
    }
    base.current = { version: diskVersion.current, known: diskVersion.current !== null };
    live.current.text = live.current.saved = c.diskText;
    setText(c.diskText);
    setSaved(c.diskText);
  };

  function schedule() {
    cancelTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      void saveRef.current(true);
    }, autosaveDelay(Date.now(), lastSaveAt.current));
  }

  // Autosave: every change (while editable, unsaved and not in conflict) restarts the timer.
  useEffect(() => {
    if (!editable || text === saved || live.current.conflict) return;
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
  // failure is reported: the edits exist nowhere else. When the file changed elsewhere meanwhile, the edits
  // go into a new file beside it instead of over the newer one.
  useEffect(() => {
    live.current.open = true;
    return () => {
      live.current.open = false;
      cancelTimer();
      flushTypedText();
      const l = live.current;
      if (!l.editable || l.text === l.saved) return;
      // A followed rename leaves the text with the file's latest path; otherwise with this effect's own.
      const at = fileIdentity === '' ? target.current.path : path;
      const b = base.current;
      const failed = { path: at, message: '' };
      const report = (e: unknown) => {
        failed.message = errorLabel(labels, e);
        if (closeFailed.current) closeFailed.current(failed);
        else showDetachedNotice(`${labels.autoSavePending} · ${baseName(failed.path)}`, failed.message);
      };
      const keepBeside = () =>
        saveCopyBeside(client, projectId, failed.path, l.text).then(
          (copy) => showDetachedNotice(baseName(failed.path), formatLabel(labels.fileConflictCopied, { name: copy })),
          report,
        );
      if (l.conflict) {
        void keepBeside();
        return;
      }
      writeAfterMoves(client, projectId, at, (to) => {
        failed.path = to;
        return client.writeFile(projectId, to, l.text, b.known ? { expected: b.version } : undefined);
      }).catch((e: unknown) => (isFileChangedError(e) ? keepBeside() : report(e)));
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
      texts: { httpFailed: labels.downloadHttpFailed, frameLimitHint: labels.frameLimitHint },
    });
    if (!live.current.open) return;
    setDownloading(false);
    if (!result.ok) setMessage({ kind: 'err', text: result.message });
  }, [client, projectId, path, downloading, labels]);

  const saveImage = async (base64: string, saveAs?: string) => {
    setSavingImage(true);
    try {
      if (saveAs) {
        // Bytes of another type than the name says go to a new file named for them, never over another file.
        const folder = parentOf(path);
        const listing = (await client.listFiles(projectId, folder)) as { entries?: Array<{ name?: unknown }> } | null;
        const taken = new Set((listing?.entries ?? []).map((e) => String(e.name ?? '').toLowerCase()));
        const dot = name.lastIndexOf('.');
        const target = uniqueFileName(`${dot > 0 ? name.slice(0, dot) : name}.${saveAs}`, taken);
        await client.writeFileBase64(projectId, joinPath(folder, target), base64);
        setEditingImage(false);
        setMessage({ kind: 'ok', text: formatLabel(labels.imageSavedAs, { name: target }) });
        return;
      }
      await client.writeFileBase64(projectId, path, base64);
      setEditingImage(false);
      savedBeforeLoad.current = labels.fileSaved;
      setReloadKey((k) => k + 1);
    } catch (e) {
      setMessage({ kind: 'err', text: errorLabel(labels, e) });
    } finally {
      setSavingImage(false);
    }
  };

  const dirty = editable && text !== saved;
  const imageShown = kind === 'image' && !!loaded.image?.url;
  const canEditImage = imageShown && isEditableImage(path) && !!ImageEditor;
  // The same list while only the text changes, so the header is not drawn again per key.
  const menu = useMemo<DropdownItem[]>(
    () => [
      { label: labels.save, icon: 'save', disabled: !dirty || saving, onClick: () => void save(false) },
      // Unsaved edits (maybe after a failed save, the only copy) are dropped only when the user says so.
      { label: labels.refreshFiles, icon: 'refresh', onClick: () => (dirty ? setAskRefresh(true) : setReloadKey((k) => k + 1)) },
      ...(canEditImage ? [{ label: labels.imageEdit, icon: 'edit', onClick: () => setEditingImage(true) }] : []),
      { label: labels.downloadFile, icon: 'download', disabled: downloading, onClick: () => void download() },
    ],
    [labels, dirty, saving, save, canEditImage, downloading, download],
  );
  const route = loaded.media?.src ? loaded.media.via : null;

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
      body = <ImageEditor src={loaded.image.url} name={name} saving={savingImage} onSave={(b, as) => void saveImage(b, as)} onCancel={() => setEditingImage(false)} />;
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
          <Editor value={text} onChange={onText} filename={name} readOnly={!editable} revealLine={Editor === CodeEditor ? revealLine : undefined} {...(Editor === CodeEditor ? {} : { client, projectId, path })} />
        </div>
      </>
    );
  }

  const okShown = message?.kind === 'ok' && !dirty && !saving;
  return (
    <div className="fv-root" data-kind={kind}>
      <FileHead
        path={path}
        name={name}
        editable={editable}
        dirty={dirty}
        saving={saving}
        conflict={conflict !== null}
        okText={okShown ? message.text : null}
        route={route}
        maximized={maximized}
        onToggleMaximize={onToggleMaximize}
        menu={menu}
      />
      {conflict && editable && (
        <FileConflictBar conflict={conflict} mine={text} name={name} busy={saving} onKeepMine={keepMine} onTakeTheirs={takeTheirs} />
      )}
      {askRefresh && (
        <ConfirmDialog
          title={labels.refreshFiles}
          message={labels.fileRefreshConfirm}
          confirmText={labels.fileRefreshDiscard}
          danger
          icon="refresh"
          onClose={() => setAskRefresh(false)}
          onConfirm={() => {
            setAskRefresh(false);
            setReloadKey((k) => k + 1);
          }}
        />
      )}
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
