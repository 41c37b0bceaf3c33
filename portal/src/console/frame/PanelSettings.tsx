// The rail's panel settings: a button that opens a small popover of checkboxes, one per side panel.

import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../ui/widgets/Icon';
import { panelSettingsPlacement, PANEL_SETTINGS_WIDTH, RAIL_PANELS, type PanelId } from './layout';

export function PanelSettings(props: {
  visible: readonly PanelId[];
  labelOf: (id: PanelId) => string;
  buttonLabel: string;
  hint: string;
  /** Said on the button while some panels are off: which, and that they are turned on here. */
  hiddenHint?: (names: readonly string[]) => string;
  onToggle: (id: PanelId, on: boolean) => void;
}) {
  // Panels that are off would otherwise be nowhere to be seen: the button counts them and names them.
  const hidden = RAIL_PANELS.filter((id) => !props.visible.includes(id));
  const hiddenText = hidden.length > 0 && props.hiddenHint ? props.hiddenHint(hidden.map(props.labelOf)) : null;
  const [place, setPlace] = useState<ReturnType<typeof panelSettingsPlacement> | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!place) return;
    const press = (e: PointerEvent) => {
      const target = e.target as Node;
      if (popRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      setPlace(null);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setPlace(null);
    };
    document.addEventListener('pointerdown', press, true);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('pointerdown', press, true);
      document.removeEventListener('keydown', key);
    };
  }, [place]);

  const toggleOpen = () => {
    if (place) return setPlace(null);
    const r = buttonRef.current!.getBoundingClientRect();
    setPlace(panelSettingsPlacement(r, { width: window.innerWidth, height: window.innerHeight }));
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className={'cq-rail-btn cq-rail-settings' + (place ? ' cq-rail-active' : '')}
        title={hiddenText ?? props.buttonLabel}
        aria-expanded={!!place}
        onClick={toggleOpen}
      >
        <Icon name="settings" size={18} />
        {/* Named by hidden text rather than a label, so the count it shows never contradicts its name. */}
        <span className="vy-sr-only">{hiddenText ? `${props.buttonLabel} · ${hiddenText}` : props.buttonLabel}</span>
        {hiddenText && (
          <span className="cq-rail-badge" aria-hidden="true" data-testid="hidden-panels">
            +{hidden.length}
          </span>
        )}
      </button>
      {place && (
        <div ref={popRef} className="cq-panel-settings" role="dialog" aria-label={props.buttonLabel} style={{ position: 'fixed', width: PANEL_SETTINGS_WIDTH, ...place }}>
          <div className="cq-panel-settings-hint">{props.hint}</div>
          {RAIL_PANELS.map((id) => (
            <label key={id} className="cq-panel-settings-item">
              <input type="checkbox" data-panel={id} checked={props.visible.includes(id)} onChange={(e) => props.onToggle(id, e.target.checked)} />
              {props.labelOf(id)}
            </label>
          ))}
        </div>
      )}
    </>
  );
}
