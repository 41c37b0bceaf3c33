// The viewer a chip opens: the file in the workspace's file viewer, or a folder's listing that can be walked
// up and down.

import { useEffect, useState } from 'react';
import { errorLabel, useLabels } from '../../ui/labels';
import { Dialog } from '../../ui/widgets/Modal';
import { Icon } from '../../ui/widgets/Icon';
import type { NodeClient } from '../../lib/node';
import { fileIconFor } from '../../ui/common/fileIcons';
import { formatFileSize } from '../chat/rows/attachmentImages';
import type { FileRef } from './refs';
import { lazyPart } from '../../ui/common/lazyPart';

// The viewers and editors are the workspace tools' code, which the console's first screen leaves out.
const FileViewer = lazyPart(() => import('../../tools/viewers').then((m) => m.FileViewer));

interface Entry {
  name: string;
  path: string;
  type: 'dir' | 'file';
  size?: number;
}

const lastSegment = (path: string) => path.split('/').filter(Boolean).pop() ?? '';
export const parentPath = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');

/** Folders first, then by name (Chinese-aware). */
export function sortEntries(entries: readonly Entry[]): Entry[] {
  const collator = new Intl.Collator('zh-CN');
  return [...entries].sort((a, b) => (a.type === b.type ? collator.compare(a.name, b.name) : a.type === 'dir' ? -1 : 1));
}

export function ReferencePicker(props: { client: NodeClient; projectId: string; item: FileRef; onClose: () => void }) {
  const labels = useLabels();
  const [shown, setShown] = useState<FileRef>(props.item);
  // The folder a file was opened from, so the back button can return to it.
  const [from, setFrom] = useState<string | null>(null);
  const title = lastSegment(shown.path) + (shown.kind === 'dir' ? '/' : '');
  return (
    <Dialog title={title || '/'} onClose={props.onClose} className="cq-ref-picker">
      {shown.kind === 'dir' ? (
        <FolderListing
          client={props.client}
          projectId={props.projectId}
          path={shown.path}
          parentLabel={labels.dirParent}
          emptyLabel={labels.dirEmpty}
          onOpen={(entry) => {
            if (entry.type === 'file') setFrom(shown.path);
            setShown({ path: entry.path, kind: entry.type });
          }}
        />
      ) : (
        <>
          {from !== null && (
            <button type="button" className="cq-btn cq-ref-back" onClick={() => (setShown({ path: from, kind: 'dir' }), setFrom(null))}>
              {labels.back}
            </button>
          )}
          <div className="cq-ref-viewer" style={{ height: 'min(60vh, 560px)', display: 'flex', flexDirection: 'column' }}>
            <FileViewer client={props.client} projectId={props.projectId} path={shown.path} active />
          </div>
        </>
      )}
    </Dialog>
  );
}

function useLoad<T>(load: () => Promise<T>, deps: unknown[]): { value?: T; error?: string } | null {
  const [state, setState] = useState<{ value?: T; error?: string } | null>(null);
  const labels = useLabels();
  useEffect(() => {
    let live = true;
    setState(null);
    Promise.resolve()
      .then(load)
      .then((value) => live && setState({ value }))
      .catch((e: unknown) => live && setState({ error: errorLabel(labels, e) }));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return state;
}

function FolderListing(props: {
  client: NodeClient;
  projectId: string;
  path: string;
  parentLabel: string;
  emptyLabel: string;
  onOpen: (entry: Entry) => void;
}) {
  const { client, projectId, path } = props;
  const listing = useLoad(() => client.listFiles<{ entries?: Entry[] }>(projectId, path), [client, projectId, path]);
  return (
    <div className="cq-ref-folder">
      <div className="cq-ref-path">
        <span>{path || '/'}</span>
        {path !== '' && (
          <button type="button" className="cq-btn cq-ref-up" onClick={() => props.onOpen({ name: '', path: parentPath(path), type: 'dir' })}>
            {props.parentLabel}
          </button>
        )}
      </div>
      {listing === null ? (
        <div className="cq-ref-loading">…</div>
      ) : listing.error !== undefined ? (
        <div className="cq-err-text" role="alert">
          {listing.error}
        </div>
      ) : (listing.value?.entries ?? []).length === 0 ? (
        <div className="cq-ref-empty">{props.emptyLabel}</div>
      ) : (
        <ul className="cq-ref-list">
          {sortEntries(listing.value!.entries!).map((entry) => {
            const icon = entry.type === 'dir' ? { name: 'folder', color: 'var(--vy-primary)' } : fileIconFor(entry.name);
            return (
              <li key={entry.path}>
                <button type="button" className="cq-ref-row" data-path={entry.path} onClick={() => props.onOpen(entry)}>
                  <Icon name={icon.name} size={14} style={{ color: icon.color }} />
                  <span className="cq-ref-name">{entry.name}</span>
                  {entry.type === 'file' && typeof entry.size === 'number' && <span className="cq-ref-size">{formatFileSize(entry.size)}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
