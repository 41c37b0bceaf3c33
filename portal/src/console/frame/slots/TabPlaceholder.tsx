import { Icon } from '../../../ui/widgets/Icon';
import type { ConsoleTab } from '../tabs';
import { tabIcon } from '../marks';

/** A tab whose view is not available: its icon, its path and why. */
export function TabPlaceholder({ tab, text }: { tab: ConsoleTab; text: string }) {
  const { icon, color } = tabIcon(tab);
  return (
    <div className="cq-frame-placeholder" data-kind={tab.kind}>
      <Icon name={icon} size={28} style={color ? { color } : undefined} />
      <div className="cq-frame-placeholder-path">{tab.ref}</div>
      <div className="cq-muted">{text}</div>
    </div>
  );
}
