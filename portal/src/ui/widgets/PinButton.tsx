import { useI18n } from '../../i18n';
import { cx } from './cx';
import { Icon } from './Icon';
import { Tooltip } from './Tooltip';

export interface PinButtonProps {
  pinned: boolean;
  onToggle: () => unknown;
  onError?: (error: unknown) => void;
  className?: string;
}

export function PinButton({ pinned, onToggle, onError, className }: PinButtonProps) {
  const { t } = useI18n();
  const label = t(pinned ? 'cw.unpin' : 'cw.pin');
  return (
    <Tooltip content={label}>
      <button
        type="button"
        className={cx('pin-btn', pinned && 'on', className)}
        aria-pressed={pinned}
        aria-label={label}
        onClick={(e) => {
          // The button sits on clickable rows and cards: the click is the pin's alone.
          e.stopPropagation();
          e.preventDefault();
          try {
            Promise.resolve(onToggle()).catch((err: unknown) => onError?.(err));
          } catch (err) {
            onError?.(err);
          }
        }}
      >
        <Icon name="pin" size={13} />
      </button>
    </Tooltip>
  );
}
