// The two small bars over an editor: find (with replace) and go to line.

import type { KeyboardEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import type { FindReplace } from './useFindReplace';

const mod = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform) ? '⌘' : 'Ctrl+';

export function FindBar({ find, readOnly = false }: { find: FindReplace; readOnly?: boolean }) {
  const labels = useLabels();
  if (!find.open) return null;
  const total = find.matches.length;
  const onQueryKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (find.handleShortcut(e)) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      find.step(e.shiftKey ? -1 : 1);
    }
  };
  const onReplaceKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (find.handleShortcut(e)) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      find.replaceCurrent();
    }
  };
  return (
    <div className="cq-findbar" role="search">
      <div className="cq-findbar-row">
        <button
          type="button"
          className="cq-findbar-btn"
          title={labels.replace}
          aria-label={labels.replace}
          aria-pressed={find.replaceShown}
          disabled={readOnly}
          onClick={find.toggleReplace}
        >
          <Icon name={find.replaceShown ? 'chevronDown' : 'chevronRight'} size={14} />
        </button>
        <input
          ref={find.queryRef}
          className="cq-findbar-input"
          value={find.query}
          placeholder={labels.findPlaceholder}
          aria-label={labels.find}
          onChange={(e) => find.setQuery(e.target.value)}
          onKeyDown={onQueryKey}
          spellCheck={false}
        />
        <span className="cq-findbar-count" aria-live="polite">
          {total > 0 ? `${find.current + 1}/${total}` : find.query !== '' ? labels.findNoResult : ''}
        </span>
        <button
          type="button"
          className="cq-findbar-btn cq-findbar-case"
          title={labels.findCaseSensitive}
          aria-label={labels.findCaseSensitive}
          aria-pressed={find.caseSensitive}
          onClick={find.toggleCase}
        >
          Aa
        </button>
        <button type="button" className="cq-findbar-btn" title={labels.findPrev} aria-label={labels.findPrev} disabled={total === 0} onClick={() => find.step(-1)}>
          ↑
        </button>
        <button type="button" className="cq-findbar-btn" title={labels.findNext} aria-label={labels.findNext} disabled={total === 0} onClick={() => find.step(1)}>
          ↓
        </button>
        <button type="button" className="cq-findbar-btn" title={labels.close} aria-label={labels.close} onClick={find.closeFind}>
          <Icon name="close" size={14} />
        </button>
      </div>
      {find.replaceShown && (
        <div className="cq-findbar-row cq-findbar-replace">
          <input
            className="cq-findbar-input"
            value={find.replacement}
            placeholder={labels.replacePlaceholder}
            aria-label={labels.replace}
            onChange={(e) => find.setReplacement(e.target.value)}
            onKeyDown={onReplaceKey}
            spellCheck={false}
          />
          <button type="button" className="cq-findbar-text" disabled={total === 0} onClick={find.replaceCurrent}>
            {labels.replace}
          </button>
          <button type="button" className="cq-findbar-text" disabled={total === 0} onClick={find.replaceAll}>
            {labels.replaceAll}
          </button>
        </div>
      )}
    </div>
  );
}

export function GotoBar({ find, onCloseButton }: { find: FindReplace; onCloseButton: () => void }) {
  const labels = useLabels();
  if (!find.gotoOpen) return null;
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (find.handleShortcut(e)) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      find.gotoLine();
    }
  };
  return (
    <div className="cq-findbar cq-gotobar">
      <div className="cq-findbar-row">
        <input
          ref={find.gotoRef}
          className="cq-findbar-input"
          inputMode="numeric"
          value={find.gotoValue}
          placeholder={labels.gotoLinePlaceholder}
          aria-label={labels.gotoLine}
          onChange={(e) => find.setGotoValue(e.target.value)}
          onKeyDown={onKey}
        />
        <button type="button" className="cq-findbar-text" onClick={find.gotoLine}>
          {labels.gotoLine}
        </button>
        <button
          type="button"
          className="cq-findbar-btn"
          title={labels.close}
          aria-label={labels.close}
          onClick={() => {
            find.closeGoto();
            onCloseButton();
          }}
        >
          <Icon name="close" size={14} />
        </button>
      </div>
    </div>
  );
}

/** A tooltip with its shortcut: "查找 (Ctrl+F)". */
export function withShortcut(label: string, key: string): string {
  return `${label} (${mod}${key})`;
}
