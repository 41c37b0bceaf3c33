// The filter input above the device, workspace and chat lists. It reports every edit as typed: callers
// trim, match and debounce as their list needs.

import { useI18n } from '../../i18n';
import { Icon } from '../../ui/widgets/Icon';
import './cards.css';

export interface SearchBoxProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** The input's accessible name. */
  label: string;
  /** The clear button's accessible name; the shared close text when not given. */
  clearLabel?: string;
}

export function SearchBox({ value, onChange, placeholder, label, clearLabel }: SearchBoxProps) {
  const { t } = useI18n();
  return (
    <span className="ws-search">
      <Icon name="search" size={13} />
      <input
        className="ws-search-input"
        value={value}
        placeholder={placeholder}
        aria-label={label}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
      />
      {value !== '' && (
        <button type="button" className="ws-search-clear" aria-label={clearLabel ?? t('common.close')} onClick={() => onChange('')}>
          <Icon name="close" size={12} />
        </button>
      )}
    </span>
  );
}
