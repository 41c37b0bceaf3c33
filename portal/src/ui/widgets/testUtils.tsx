import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { I18nProvider } from '../../i18n';

/** Renders inside the language provider, in Chinese. */
export function renderZh(ui: ReactElement): RenderResult {
  localStorage.setItem('vyagent.portal.lang', 'zh');
  return render(<I18nProvider>{ui}</I18nProvider>);
}
