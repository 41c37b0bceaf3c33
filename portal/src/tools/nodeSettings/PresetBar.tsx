// The buttons that add a provider from a preset. Drawn again only when the labels change.

import { memo } from 'react';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { PROVIDER_PRESETS, presetName } from './providers';

export const PresetBar = memo(function PresetBar({ onAdd }: { onAdd: (presetId: string) => void }) {
  const labels = useLabels();
  return (
    <div className="cq-ns-presets">
      <span className="cq-muted">{labels.nsAddProvider}</span>
      {PROVIDER_PRESETS.map((p) => (
        <ConsoleButton key={p.id} size="sm" data-preset={p.id} title={p.baseURL || labels.presetNoEndpoint} onClick={() => onAdd(p.id)}>
          <Icon name="plus" size={12} />
          {presetName(p, labels)}
        </ConsoleButton>
      ))}
    </div>
  );
});
