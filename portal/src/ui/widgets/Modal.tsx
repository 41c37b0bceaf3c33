import { createContext, useContext, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal, flushSync } from 'react-dom';
import { useLabels } from '../labels/LabelsProvider';
import { cx } from './cx';
import { PanelBoundary } from './ErrorBoundary';
import { isTopDialog, pushDialog, removeDialog } from './dialogStack';
import { focusableIn, initialFocus } from './focus';
import { flushTypedText } from './heldTyping';
import { Icon } from './Icon';

export interface DialogProps {
  title?: ReactNode;
  /**
   * Called by Escape, a click on the backdrop, and the back and close buttons; the caller removes the dialog.
   * With unsaved changes (`dirty`, or a part of the body that said so through `useUnsavedChanges`) the user
   * is asked first.
   */
  onClose: () => void;
  dirty?: boolean;
  children?: ReactNode;
  className?: string;
  icon?: string;
  extra?: ReactNode;
}

interface UnsavedRegistry {
  set(part: object, dirty: boolean): void;
}
const UnsavedContext = createContext<UnsavedRegistry | null>(null);

/** Tells the dialog around the caller that it holds unsaved changes: closing it then asks first. */
export function useUnsavedChanges(dirty: boolean): void {
  const registry = useContext(UnsavedContext);
  const [part] = useState(() => ({}));
  useEffect(() => {
    registry?.set(part, dirty);
  }, [registry, part, dirty]);
  useEffect(() => () => registry?.set(part, false), [registry, part]);
}

/** A modal dialog over a backdrop, with a focus trap; stacked dialogs answer keys only when on top. */
export function Dialog({ title, onClose, dirty = false, children, className, icon, extra }: DialogProps) {
  const labels = useLabels();
  const [maximized, setMaximized] = useState(false);
  const [asking, setAsking] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const dirtyParts = useRef(new Set<object>());
  const registry = useMemo<UnsavedRegistry>(
    () => ({
      set: (part, d) => void (d ? dirtyParts.current.add(part) : dirtyParts.current.delete(part)),
    }),
    [],
  );
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;
  // Every way of closing comes here; unsaved changes are dropped only when the user says so.
  const onCloseRef = useRef(onClose);
  onCloseRef.current = () => {
    // Typing a field still holds counts as an edit: handed over and drawn first, it marks its part unsaved.
    flushSync(flushTypedText);
    if (dirtyRef.current || dirtyParts.current.size > 0) setAsking(true);
    else onClose();
  };
  const pressedOnBackdrop = useRef(false);
  const focusTarget = useRef<HTMLElement | null>(null);
  const titleId = useId();
  // Taken while rendering: by the time effects run, a child marked autoFocus already holds the focus.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  // Layout effect: the dialog joins the stack and takes focus before the browser paints, and a child's
  // own autofocus (which React applies during commit) is left alone.
  useLayoutEffect(() => {
    const entry = {};
    pushDialog(entry);
    const box = boxRef.current!;
    const active = document.activeElement;
    if (active instanceof HTMLElement && box.contains(active)) {
      // A child's autoFocus got there first; remember it, since React applies autoFocus only once.
      focusTarget.current = active;
    } else if (focusTarget.current?.isConnected && box.contains(focusTarget.current)) {
      focusTarget.current.focus();
    } else {
      initialFocus(box, bodyRef.current).focus();
    }

    const onKey = (e: KeyboardEvent) => {
      if (!isTopDialog(entry)) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        onCloseRef.current();
      } else if (e.key === 'Tab') {
        const items = focusableIn(box);
        if (items.length === 0) {
          e.preventDefault();
          box.focus();
          return;
        }
        const first = items[0];
        const last = items[items.length - 1];
        const active = document.activeElement;
        if (e.shiftKey && (active === first || !box.contains(active) || active === box)) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && (active === last || !box.contains(active))) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      removeDialog(entry);
      if (opener && opener.isConnected) opener.focus();
    };
  }, [opener]);

  return createPortal(
    <div
      className={cx('cq-modal-backdrop', maximized && 'cq-modal-backdrop-maximized')}
      onMouseDown={(e) => {
        pressedOnBackdrop.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        // Only a press and release both on the backdrop closes: a text selection dragged out of the box does not.
        if (e.target === e.currentTarget && pressedOnBackdrop.current) onCloseRef.current();
        pressedOnBackdrop.current = false;
      }}
    >
      <div
        ref={boxRef}
        className={cx('cq-modal', maximized && 'cq-modal-maximized', className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title != null ? titleId : undefined}
        tabIndex={-1}
      >
        <div className="cq-modal-head">
          <button type="button" className="cq-modal-back" aria-label={labels.dialogBack} title={labels.dialogBack} onClick={() => onCloseRef.current()}>
            <Icon name="chevronRight" size={18} />
          </button>
          {icon && <Icon name={icon} size={15} className="cq-modal-icon" />}
          <h2 className="cq-modal-title" id={titleId}>
            {title}
          </h2>
          {extra != null && <div className="cq-modal-extra">{extra}</div>}
          <div className="cq-modal-tools">
            <button
              type="button"
              className="cq-modal-tool"
              aria-label={maximized ? labels.restore : labels.maximize}
              title={maximized ? labels.restore : labels.maximize}
              onClick={() => setMaximized((m) => !m)}
            >
              <Icon name={maximized ? 'collapse' : 'expand'} size={15} />
            </button>
            <button type="button" className="cq-modal-tool" aria-label={labels.closeWindow} title={labels.closeWindow} onClick={() => onCloseRef.current()}>
              <Icon name="close" size={15} />
            </button>
          </div>
        </div>
        <div ref={bodyRef} className="cq-modal-body">
          <UnsavedContext.Provider value={registry}>
            <PanelBoundary place="dialog">{children}</PanelBoundary>
          </UnsavedContext.Provider>
        </div>
      </div>
      {asking && (
        <Dialog title={labels.unsavedTitle} icon="info" className="cq-modal-confirm cq-modal-discard" onClose={() => setAsking(false)}>
          <div className="cq-confirm-message">{labels.unsavedMessage}</div>
          <div className="modal-actions">
            <button type="button" className="cq-btn" data-action="keep-editing" onClick={() => setAsking(false)}>
              {labels.keepEditing}
            </button>
            <button
              type="button"
              className="cq-btn cq-danger"
              data-action="discard"
              onClick={() => {
                setAsking(false);
                onClose();
              }}
            >
              {labels.discardChanges}
            </button>
          </div>
        </Dialog>
      )}
    </div>,
    document.body,
  );
}

export type ModalProps = DialogProps;

/** The cloud pages' name for the same dialog. */
export const Modal = Dialog;
