import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n';
import { BubbleView } from './BubbleView';
import { summarizeSessions, type BubbleSession } from './summary';

const chat = (sessionId: string, status: string, minute = 0): BubbleSession => ({
  sessionId,
  projectId: 'p',
  name: sessionId,
  status,
  lastStartedAt: `2026-01-01T10:${String(minute).padStart(2, '0')}:00Z`,
  lastCompletedAt: `2026-01-01T11:${String(minute).padStart(2, '0')}:00Z`,
});

function panel(sessions: BubbleSession[], message: string | null = null) {
  const onOpenSession = vi.fn();
  const { container } = render(
    <I18nProvider>
      <BubbleView
        layout="panel"
        summary={summarizeSessions(sessions)}
        count="6"
        message={message}
        avatar={null}
        badgeBump={0}
        onEnter={() => {}}
        onLeave={() => {}}
        onCloseHint={() => {}}
        onOpenSession={onOpenSession}
      />
    </I18nProvider>,
  );
  const texts = (sel: string) => [...container.querySelectorAll(sel)].map((e) => e.textContent);
  return { container, texts, onOpenSession };
}

beforeEach(() => localStorage.setItem('vyagent.portal.lang', 'en'));
afterEach(cleanup);

describe('BubbleView panel', () => {
  it('shows 4 tasks per group with the rest counted, all recent completions, and opens a clicked task', () => {
    const running = [1, 2, 3, 4, 5, 6].map((m) => chat(`r${m}`, 'running', m));
    const done = [1, 2, 3, 4, 5, 6, 7].map((m) => chat(`c${m}`, 'completed', m));
    const { container, texts, onOpenSession } = panel([...running, ...done, chat('w', 'waiting_question')], 'Task completed');
    expect(texts('.bubble-group-title')).toEqual(['Needs your input 1', 'Running 6', 'Recently completed 6']);
    expect(texts('.bubble-more')).toEqual(['2 more…']);
    expect(texts('.bubble-group:not(.bubble-group-past) .bubble-item-name')).toEqual(['w', 'r6', 'r5', 'r4', 'r3']);
    expect(texts('.bubble-group-past .bubble-item-name')).toEqual(['c7', 'c6', 'c5', 'c4', 'c3', 'c2']);
    expect([...container.querySelectorAll('.bubble-dot')].map((d) => d.className).slice(0, 2)).toEqual([
      'bubble-dot tone-warn',
      'bubble-dot tone-run',
    ]);
    expect(texts('.bubble-panel-message')).toEqual(['Task completed']);
    expect(texts('.bubble-panel-head')).toEqual(['1 task needs your input']);
    expect(container.querySelector('.bubble-ball')!.className).toBe('bubble-ball mode-waiting is-celebrating');
    fireEvent.click(container.querySelector('[data-session="r6"]')!);
    expect(onOpenSession).toHaveBeenCalledWith(expect.objectContaining({ sessionId: 'r6' }));
  });

  it('without tasks says progress shows up once a task starts', () => {
    const { texts } = panel([chat('i', 'idle')]);
    expect(texts('.bubble-panel-empty')).toEqual(['Progress shows up here once a task starts']);
    expect(texts('.bubble-panel-head')).toEqual(['No running tasks']);
  });
});
