import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { I18nProvider } from '../../i18n';
import { Breadcrumb } from './Breadcrumb';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('Breadcrumb', () => {
  it('separates items with "/", links those with a route and navigates inside the app; its name is in the user\'s language', () => {
    localStorage.setItem('vyagent.portal.lang', 'en');
    const { container } = render(
      <I18nProvider>
        <Breadcrumb
          items={[
            { label: '设备组', to: '/workspace' },
            { label: 'node-1', to: '/fleets/g/nodes/n' },
            { label: '详情' },
          ]}
        />
      </I18nProvider>,
    );
    const nav = screen.getByRole('navigation', { name: 'Breadcrumb' });
    expect(nav.textContent).toBe('设备组/node-1/详情');
    const links = container.querySelectorAll('a');
    expect(links).toHaveLength(2);
    const link = links[1];
    expect(link.getAttribute('href')).toMatch(/\/fleets\/g\/nodes\/n$/);
    const ctrlClick = fireEvent.click(link, { ctrlKey: true });
    expect(ctrlClick).toBe(true);
    const plain = fireEvent.click(link);
    expect(plain).toBe(false);
    expect(`${location.pathname}${location.hash}`).toContain('/fleets/g/nodes/n');
  });
});
