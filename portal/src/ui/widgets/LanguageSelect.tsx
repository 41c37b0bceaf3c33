import { LANGUAGE_OPTIONS, useI18n, type Lang } from '../../i18n';
import { Select } from './Select';

/** The six interface languages by their own names; a choice switches the page at once. */
export function LanguageSelect({ className }: { className?: string }) {
  const { lang, setLang, t } = useI18n();
  return (
    <Select<Lang>
      value={lang}
      options={LANGUAGE_OPTIONS}
      onChange={setLang}
      size="sm"
      title={t('common.language')}
      className={className}
    />
  );
}
