import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { errorCode, errorMessage, isClockSkewError, isNetworkError, networkErrorText } from './connectionErrors';
import { buildConsoleChromeMenu, type ConsoleChrome } from './consoleChromeMenu';
import { topupInitialAmount, useTopupDialog, type TopupDialogProps } from './useTopupDialog';

afterEach(cleanup);

describe('connection errors', () => {
  it.each([
    [new Error('boom'), 'boom'],
    [{ message: 'plain object' }, 'plain object'],
    ['text', 'text'],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ])('errorMessage(%o) = %j', (value, want) => expect(errorMessage(value)).toBe(want));

  it.each([
    [Object.assign(new Error('x'), { code: 'auth' }), 'auth'],
    [{ code: '' }, null],
    [{ code: 7 }, null],
    ['code', null],
  ])('errorCode(%o) = %j', (value, want) => expect(errorCode(value)).toBe(want));

  it.each([
    ['TypeError: Failed to fetch (node)', true],
    ['socket hang up', true],
    ['NETWORK ERROR', true],
    ['connect ECONNREFUSED 127.0.0.1:3001', true],
    ['等待网关连接就绪超时', true],
    ['SSE 连接断开（1000ms 后重连）', true],
    ['指令超时', true],
    ['net::ERR_NETWORK_CHANGED', true],
    ['项目不存在', false],
    ['', false],
  ])('isNetworkError(%j) = %s', (message, want) => expect(isNetworkError(new Error(message))).toBe(want));

  it.each([
    [Object.assign(new Error('anything'), { code: 'clock_skew' }), undefined, true],
    [new Error('anything'), 'clock_skew', true],
    [new Error('时间戳越界'), undefined, true],
    [new Error('请检查设备的系统时钟'), undefined, true],
    [new Error('Clock  Skew detected'), undefined, true],
    [new Error('clockskew'), undefined, false],
    [new Error('请检查网络'), undefined, false],
  ])('isClockSkewError(%o, %s) = %s', (value, code, want) => expect(isClockSkewError(value, code)).toBe(want));

  it('networkErrorText hides connection failures behind the fallback', () => {
    expect(networkErrorText(new Error('Failed to fetch'), '节点不可达')).toBe('节点不可达');
    expect(networkErrorText(new Error('项目不存在'), '节点不可达')).toBe('项目不存在');
  });
});

describe('buildConsoleChromeMenu', () => {
  const chrome = (tabs: ConsoleChrome['tabs']): ConsoleChrome => ({
    title: '对话 A',
    subtitle: '本机 › 工作区',
    actions: [{ id: 'new-session', label: '新对话', icon: 'plus', onSelect: vi.fn() }],
    tabs,
    onSelectTab: vi.fn(),
    onCloseTab: vi.fn(),
  });
  const titles = { nav: '页面导航', tabs: '打开的页面' };

  it('gives one section without tabs, with the extra items after the actions', () => {
    const back = vi.fn();
    const extra = [{ id: 'switch', label: '切换', icon: 'switch', onSelect: vi.fn() }];
    const config = buildConsoleChromeMenu(chrome([]), titles, { back, extra });
    expect(config.title).toBe('对话 A');
    expect(config.subtitle).toBe('本机 › 工作区');
    expect(config.back).toBe(back);
    expect(config.sections).toHaveLength(1);
    expect(config.sections[0].title).toBe('页面导航');
    expect(config.sections[0].items.map((i) => i.id)).toEqual(['new-session', 'switch']);
    // The console's own way back (a tab back to the chat list) comes first.
    const toList = vi.fn();
    expect(buildConsoleChromeMenu({ ...chrome([]), back: toList }, titles, { back }).back).toBe(toList);
  });

  it('turns tabs into items that select and, when closable, close them', () => {
    const c = chrome([
      { id: 's:42', title: 'Chat', icon: 'chat', active: true, status: 'running', attention: true, closable: true },
      { id: 'f:src/a.ts', title: 'a.ts' },
    ]);
    const [, tabs] = buildConsoleChromeMenu(c, titles).sections;
    expect(tabs.title).toBe('打开的页面');
    expect(tabs.items[0]).toMatchObject({ id: 'tab-s:42', label: 'Chat', icon: 'chat', active: true, status: 'running', attention: true });
    tabs.items[0].onSelect?.();
    tabs.items[0].onClose?.();
    expect(c.onSelectTab).toHaveBeenCalledWith('s:42');
    expect(c.onCloseTab).toHaveBeenCalledWith('s:42');
    expect(tabs.items[1].onClose).toBeUndefined();
  });
});

describe('useTopupDialog', () => {
  it.each([
    [12.3, '13'],
    [0.2, '1'],
    [5, '5'],
    [0, undefined],
    [-3, undefined],
    [Number.NaN, undefined],
    ['12', undefined],
    [undefined, undefined],
  ])('starts %j at %j', (amount, want) => expect(topupInitialAmount(amount)).toBe(want));

  function FakeTopup({ initialAmount, onClose, onDone }: TopupDialogProps) {
    return (
      <div role="dialog" aria-label={`topup ${initialAmount ?? 'default'}`}>
        <button onClick={onDone}>paid</button>
        <button onClick={onClose}>dismiss</button>
      </div>
    );
  }
  let opener: ReturnType<typeof useTopupDialog>['open'] = () => {};
  function Host() {
    const { open, node } = useTopupDialog(FakeTopup);
    opener = open;
    return <>{node}</>;
  }

  it('shows the dialog, runs the done callback once when paid, and nothing when dismissed', () => {
    render(<Host />);
    expect(screen.queryByRole('dialog')).toBeNull();
    const done = vi.fn();
    act(() => opener(12.3, done));
    expect(screen.getByRole('dialog', { name: 'topup 13' })).toBeTruthy();
    act(() => screen.getByText('paid').click());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(done).toHaveBeenCalledOnce();

    const other = vi.fn();
    act(() => opener(0, other));
    expect(screen.getByRole('dialog', { name: 'topup default' })).toBeTruthy();
    act(() => screen.getByText('dismiss').click());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(other).not.toHaveBeenCalled();
    expect(done).toHaveBeenCalledOnce();
  });
});
