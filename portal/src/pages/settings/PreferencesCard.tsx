// Display preferences of this browser: the colour theme (light, dark, or following the system) and the
// interface language. Both live in local storage only; nothing goes to the Hub.

import { useI18n } from '../../i18n';
import { useTheme } from '../../context/theme';
import { Card } from '../../ui/widgets/Card';
import { cx } from '../../ui/widgets/cx';
import { LanguageSelect } from '../../ui/widgets/LanguageSelect';

type ThemeChoice = 'light' | 'dark' | 'system';

const THEME_CHOICES: ReadonlyArray<{ value: ThemeChoice; label: string }> = [
  { value: 'light', label: 'settings.themeLight' },
  { value: 'dark', label: 'settings.themeDark' },
  { value: 'system', label: 'settings.themeSystem' },
];

export function PreferencesCard() {
  const { t } = useI18n();
  const { theme, explicit, setTheme, followSystem } = useTheme();
  // Following the system shows as "system", whichever colours the system currently gives.
  const selected: ThemeChoice = explicit ? theme : 'system';

  const choose = (choice: ThemeChoice) => {
    if (choice === 'system') followSystem();
    else setTheme(choice);
  };

  return (
    <Card title={t('settings.appearance')} icon="sun">
      <div className="settings-pref">
        <div className="settings-pref-text">
          <div className="settings-pref-title">{t('settings.theme')}</div>
          <div className="settings-pref-hint muted">{t('settings.themeHint')}</div>
        </div>
        <div className="settings-seg" role="radiogroup" aria-label={t('settings.theme')}>
          {THEME_CHOICES.map((c) => (
            <button
              key={c.value}
              type="button"
              role="radio"
              aria-checked={selected === c.value}
              className={cx('settings-segbtn', selected === c.value && 'on')}
              data-theme-choice={c.value}
              onClick={() => choose(c.value)}
            >
              {t(c.label)}
            </button>
          ))}
        </div>
      </div>
      <div className="settings-pref">
        <div className="settings-pref-text">
          <div className="settings-pref-title">{t('settings.language')}</div>
          <div className="settings-pref-hint muted">{t('settings.languageHint')}</div>
        </div>
        <LanguageSelect className="settings-lang" />
      </div>
    </Card>
  );
}
