import { cx } from '../widgets/cx';
import { Icon } from '../widgets/Icon';

export interface EntityIconProps {
  kind: string;
  size?: number;
  className?: string;
  /** With a title the icon is announced by it; without, it is decoration. */
  title?: string;
}

/** A device is a server; anything else (a workspace, a group) is a stack of layers. */
export function EntityIcon({ kind, size = 13, className, title }: EntityIconProps) {
  return (
    <Icon
      name={kind === 'node' ? 'server' : 'layers'}
      size={size}
      className={cx('cq-entity-ico', 'cq-entity-ico-' + kind, className)}
      aria-hidden={title ? undefined : 'true'}
      role={title ? 'img' : undefined}
      aria-label={title}
    />
  );
}
