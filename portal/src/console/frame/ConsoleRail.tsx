// The console's rail: a button for each side panel shown (the current one hides or brings back the panel)
// and the panel settings, which turn panels on and off.

import { punctuation } from '../../i18n';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { PanelId } from './layout';
import { PANEL_ICON, PANEL_LABEL } from './panelNames';
import { PanelSettings } from './PanelSettings';

export interface ConsoleRailProps {
  panels: PanelId[];
  panel: PanelId | null;
  panelOpen: boolean;
  showChanges: boolean;
  choosePanel: (id: PanelId) => void;
  togglePanel: (id: PanelId, on: boolean) => void;
}

export function ConsoleRail({ panels, panel, panelOpen, showChanges, choosePanel, togglePanel }: ConsoleRailProps) {
  const labels = useLabels();
  return (
    <nav className="cq-rail" aria-label={labels.railPanels}>
      {panels.map((id) => (
        <button
          key={id}
          type="button"
          className={'cq-rail-btn' + (id === panel && panelOpen && !showChanges ? ' cq-rail-active' : '')}
          data-panel={id}
          title={labels[PANEL_LABEL[id]]}
          aria-label={labels[PANEL_LABEL[id]]}
          onClick={() => choosePanel(id)}
        >
          <Icon name={PANEL_ICON[id]} size={18} />
        </button>
      ))}
      <PanelSettings
        visible={panels}
        labelOf={(id) => labels[PANEL_LABEL[id]]}
        buttonLabel={labels.railPanels}
        hint={labels.panelSettingsHint}
        hiddenHint={(names) => formatLabel(labels.panelsHidden, { names: names.join(punctuation(labels.lang).list) })}
        onToggle={togglePanel}
      />
    </nav>
  );
}
