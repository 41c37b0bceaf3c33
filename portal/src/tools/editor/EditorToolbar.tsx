// The source editor's toolbar: undo and redo, find, go to line. Its own component, so a key (which changes
// the text, rarely whether there is something to undo) does not draw it again.

import { memo } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import { withShortcut } from './FindBar';

interface EditorToolbarProps {
  readOnly: boolean;
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  onFind: (withReplace?: boolean) => void;
  onGoto: () => void;
}

function EditorToolbarImpl({ readOnly, canUndo, canRedo, onUndo, onRedo, onFind, onGoto }: EditorToolbarProps) {
  const labels = useLabels();
  return (
    <div className="cq-code-toolbar">
      {!readOnly && (
        <>
          <button type="button" className="cq-code-tool" title={withShortcut(labels.undo, 'Z')} aria-label={labels.undo} disabled={!canUndo} onClick={onUndo}>
            <Icon name="undo" size={14} />
          </button>
          <button type="button" className="cq-code-tool" title={withShortcut(labels.redo, 'Y')} aria-label={labels.redo} disabled={!canRedo} onClick={onRedo}>
            <Icon name="redo" size={14} />
          </button>
        </>
      )}
      <button type="button" className="cq-code-tool" title={withShortcut(labels.find, 'F')} aria-label={labels.find} onClick={() => onFind(false)}>
        <Icon name="search" size={14} />
      </button>
      <button type="button" className="cq-code-tool cq-code-tool-text" title={withShortcut(labels.gotoLine, 'G')} aria-label={labels.gotoLine} onClick={onGoto}>
        #
      </button>
    </div>
  );
}

export const EditorToolbar = memo(EditorToolbarImpl);
