import { useI18n } from '../../i18n';

export interface TimeTextProps {
  value?: string | number | null;
  fallback?: string;
}

/** An absolute date and time in the page language's local form; text that is no date shows as it is. */
export function TimeText({ value, fallback = '-' }: TimeTextProps) {
  const { locale } = useI18n();
  if (value === null || value === undefined || value === '') return <span className="time-text">{fallback}</span>;
  const date = new Date(value);
  const text = Number.isNaN(date.getTime()) ? String(value) : date.toLocaleString(locale);
  return <span className="time-text">{text}</span>;
}
