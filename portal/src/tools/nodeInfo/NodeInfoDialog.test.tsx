import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { renderZh } from '../../ui/widgets/testUtils';
import { NodeInfoDialog } from './NodeInfoDialog';

// The settings tab has its own tests; here it only has to show which tab is in front.
vi.mock('../nodeSettings', () => ({ NodeSettingsDialog: () => <div data-testid="node-settings" /> }));

afterEach(cleanup);

const client = {
  listProjects: async () => [],
  getNodeHost: async () => ({ hostname: 'box', platform: 'linux', arch: 'x64', version: '1.2.3', network: [] }),
} as unknown as NodeClient;

describe('NodeInfoDialog', () => {
  it('its tabs are one Tab stop: the arrows (wrapping), Home and End choose the tab and take the focus, the panel named by it', async () => {
    renderZh(<NodeInfoDialog client={client} initialTab="monitor" />);
    await screen.findAllByText('box');
    const shown = () => screen.getByTestId('node-info').dataset.tab;
    const stops = () => screen.getAllByRole('tab').filter((t) => t.tabIndex === 0).map((t) => t.dataset.tab);
    expect([shown(), stops()]).toEqual(['monitor', ['monitor']]);

    const names = { overview: L.niTabOverview, monitor: L.niTabMonitor, settings: L.settings };
    screen.getByRole('tab', { name: names.monitor }).focus();
    for (const [key, tab] of [
      ['ArrowRight', 'settings'],
      ['ArrowRight', 'overview'],
      ['ArrowLeft', 'settings'],
      ['Home', 'overview'],
      ['End', 'settings'],
    ] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      const panel = screen.getByRole('tabpanel', { name: names[tab] });
      expect([shown(), (document.activeElement as HTMLElement).dataset.tab, stops(), document.activeElement!.getAttribute('aria-controls')]).toEqual([tab, tab, [tab], panel.id]);
    }
    expect(screen.getByTestId('node-settings')).toBeTruthy();

    // A click still chooses a tab.
    fireEvent.click(screen.getByRole('tab', { name: names.overview }));
    expect(shown()).toBe('overview');
  });
});
