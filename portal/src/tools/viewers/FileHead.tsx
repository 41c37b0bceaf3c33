// The file viewer's header: the file's icon, name and path, the save status, the stream route, maximise and
// the menu. Its own memoised component: typing changes the text below it, seldom anything it shows.

import { memo } from 'react';
import { fileIconFor } from '../../ui/common';
import { useLabels } from '../../ui/labels';
import { DropdownMenu, type DropdownItem } from '../../ui/markdown';
import { Icon } from '../../ui/widgets';

export type StreamRoute = 'p2p' | 'local' | 'gateway';

export interface FileHeadProps {
  path: string;
  name: string;
  /** The text is editable: the save status shows; otherwise only a success message does. */
  editable: boolean;
  dirty: boolean;
  saving: boolean;
  conflict: boolean;
  /** A success message, shown while nothing newer is pending. */
  okText: string | null;
  route: StreamRoute | null;
  maximized: boolean;
  onToggleMaximize?: () => void;
  /** Memoised by the viewer: a new list draws the header again. */
  menu: DropdownItem[];
}

function FileHeadImpl({ path, name, editable, dirty, saving, conflict, okText, route, maximized, onToggleMaximize, menu }: FileHeadProps) {
  const labels = useLabels();
  const icon = fileIconFor(name);
  const okShown = okText !== null;
  const routeLabel = route === 'p2p' ? labels.mediaViaP2p : route === 'local' ? labels.mediaViaLocal : labels.mediaViaGateway;
  const routeHint = route === 'p2p' ? labels.mediaViaP2pHint : route === 'local' ? labels.mediaViaLocalHint : labels.mediaViaGatewayHint;
  return (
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
        <span className={conflict ? 'fv-status fv-status-conflict' : dirty && !saving ? 'fv-status fv-status-pending' : okShown ? 'fv-status fv-status-ok' : 'fv-status'} data-testid="save-status">
          {okShown && !conflict && <Icon name="check" size={12} />}
          {saving ? labels.saving : conflict ? labels.fileConflictStatus : dirty ? labels.autoSavePending : labels.fileSaved}
        </span>
      ) : (
        okShown && (
          <span className="fv-status fv-status-ok" role="status" data-testid="save-message">
            <Icon name="check" size={12} />
            {okText}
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
  );
}

export const FileHead = memo(FileHeadImpl);
