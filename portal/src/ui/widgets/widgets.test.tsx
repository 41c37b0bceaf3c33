import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Badge } from './Badge';
import { Button, ConsoleButton } from './Button';
import { Card } from './Card';
import { DataTable } from './DataTable';
import { EmptyState } from './EmptyState';
import { ErrorState, ErrorText } from './ErrorState';
import { Field } from './Field';
import { KeyValue } from './KeyValue';
import { LanguageSelect } from './LanguageSelect';
import { PageSkeleton } from './PageSkeleton';
import { PayChannelLabel } from './PayChannelLabel';
import { PinButton } from './PinButton';
import { Spinner } from './Spinner';
import { StatusDot } from './StatusDot';
import { statusTone } from './statusTone';
import { renderZh } from './testUtils';
import { TimeText } from './TimeText';

afterEach(cleanup);

describe('buttons', () => {
  const cases = [
    { ui: <Button>x</Button>, classes: 'btn btn-default' },
    { ui: <Button variant="primary" size="small" className="wide">x</Button>, classes: 'btn btn-primary btn-small wide' },
    { ui: <ConsoleButton>x</ConsoleButton>, classes: 'cq-btn' },
    { ui: <ConsoleButton variant="danger" size="sm">x</ConsoleButton>, classes: 'cq-btn cq-danger cq-small' },
  ];
  it('carry their classes and are never submit buttons by default', () => {
    for (const { ui, classes } of cases) {
      render(ui);
      const button = screen.getByRole('button');
      expect(button.className).toBe(classes);
      expect(button.getAttribute('type')).toBe('button');
      cleanup();
    }
  });
});

describe('static widgets', () => {
  it('Card draws a head only with a title or extra, and the tone class', () => {
    const { container, rerender } = render(<Card>body</Card>);
    expect(container.querySelector('.card-head')).toBeNull();
    rerender(
      <Card title="T" icon="server" tone="violet" extra={<b>e</b>}>
        body
      </Card>,
    );
    expect(container.querySelector('section')!.className).toBe('card card-t-violet');
    expect(container.querySelector('.card-title svg')!.getAttribute('width')).toBe('16');
    expect(container.querySelector('.card-extra')!.textContent).toBe('e');
    expect(container.querySelector('.card-body')!.textContent).toBe('body');
  });

  it('Field labels its input and shows a hint only when given', () => {
    const { container, rerender } = render(<Field label="邮箱" name="email" />);
    expect(screen.getByLabelText('邮箱').getAttribute('name')).toBe('email');
    expect(container.querySelector('.field-hint')).toBeNull();
    rerender(<Field label="邮箱" hint="用于登录" />);
    expect(container.querySelector('.field-hint')!.textContent).toBe('用于登录');
  });

  it('Badge and KeyValue', () => {
    const { container } = render(
      <>
        <Badge ok>on</Badge>
        <Badge>off</Badge>
        <KeyValue k="版本" v="1.0" />
      </>,
    );
    expect([...container.querySelectorAll('.badge')].map((b) => b.className)).toEqual(['badge badge-ok', 'badge badge-off']);
    expect(container.querySelector('.kv .kv-key')!.textContent).toBe('版本');
    expect(container.querySelector('.kv .kv-val')!.textContent).toBe('1.0');
  });
});

describe('statusTone and StatusDot', () => {
  it.each([
    ['running', false, 'running'],
    ['completed', false, 'completed'],
    ['ok', false, 'completed'],
    ['waiting_approval', false, 'attention'],
    ['waiting_question', false, 'attention'],
    ['error', false, 'error'],
    ['denied', false, 'error'],
    ['interrupted', false, 'interrupted'],
    ['proposed', false, 'muted'],
    ['idle', false, null],
    ['idle', true, 'attention'],
    ['toString', false, null],
    ['', false, null],
  ])('%s (attention %s) → %s', (status, attention, tone) => {
    expect(statusTone(status, attention)).toBe(tone);
  });

  it('draws a hidden dot with the tone, and nothing without one', () => {
    const { container, rerender } = render(<StatusDot status="running" className="x" />);
    const dot = container.querySelector('span')!;
    expect(dot.className).toBe('cq-status-dot cq-status-dot-running x');
    expect(dot.getAttribute('aria-hidden')).toBe('true');
    rerender(<StatusDot status="idle" />);
    expect(container.innerHTML).toBe('');
  });
});

describe('language-bound widgets', () => {
  it('TimeText shows the fallback, a local date, or the raw text', () => {
    const { container } = renderZh(
      <>
        <TimeText value="" />
        <TimeText value={null} fallback="—" />
        <TimeText value="2024-05-01T09:07:00Z" />
        <TimeText value="soon" />
      </>,
    );
    const texts = [...container.querySelectorAll('.time-text')].map((s) => s.textContent);
    expect(texts[0]).toBe('-');
    expect(texts[1]).toBe('—');
    expect(texts[2]).toBe(new Date('2024-05-01T09:07:00Z').toLocaleString('zh-CN'));
    expect(texts[3]).toBe('soon');
  });

  it('Spinner, PageSkeleton, EmptyState, ErrorText', () => {
    const { container } = renderZh(
      <>
        <Spinner />
        <Spinner text="稍等" />
        <PageSkeleton />
        <EmptyState action={<button>新建</button>}>空空如也</EmptyState>
        <ErrorText>坏了</ErrorText>
      </>,
    );
    expect([...container.querySelectorAll('.spinner')].map((s) => s.textContent)).toEqual(['加载中…', '稍等']);
    const skeleton = container.querySelector('.page-skeleton')!;
    expect(skeleton.getAttribute('role')).toBe('status');
    expect(skeleton.getAttribute('aria-busy')).toBe('true');
    expect(skeleton.getAttribute('aria-label')).toBe('加载中…');
    expect(skeleton.querySelectorAll('.sk-card')).toHaveLength(3);
    expect(container.querySelector('.empty .empty-action button')!.textContent).toBe('新建');
    expect(container.querySelector('.error-text')!.textContent).toBe('坏了');
  });

  it('ErrorState offers a retry button only with onRetry', () => {
    const onRetry = vi.fn();
    const { container } = renderZh(
      <>
        <ErrorState>失败了</ErrorState>
        <ErrorState onRetry={onRetry}>又失败了</ErrorState>
      </>,
    );
    const states = container.querySelectorAll('.error-state');
    expect(states[0].getAttribute('role')).toBe('alert');
    expect(states[0].querySelector('button')).toBeNull();
    const retry = states[1].querySelector('button')!;
    expect(retry.textContent).toBe('重试');
    expect(retry.querySelector('svg')).not.toBeNull();
    fireEvent.click(retry);
    expect(onRetry).toHaveBeenCalledOnce();
  });

  it.each([
    [undefined, undefined, '—', true],
    ['wechat', undefined, '微信支付', false],
    ['alipay', 'x', '支付宝', false],
    ['stripe', 'card', 'stripe', false],
    ['vypay', 'wechat', 'vypay（微信支付）', false],
    ['vypay', 'alipay', 'vypay（支付宝）', false],
    ['vypay', 'card', 'vypay', false],
  ])('PayChannelLabel %s/%s reads %s', (provider, channel, text, muted) => {
    const { container } = renderZh(<PayChannelLabel provider={provider} channel={channel} />);
    const label = container.querySelector('.pay-channel')!;
    expect(label.textContent).toBe(text);
    expect(label.classList.contains('muted')).toBe(muted);
  });

  it('PinButton toggles without reaching the row behind it and reports a failed toggle', async () => {
    const onRow = vi.fn();
    const onError = vi.fn();
    const failure = new Error('no');
    renderZh(
      <div onClick={onRow}>
        <PinButton pinned={false} onToggle={() => Promise.reject(failure)} onError={onError} />
      </div>,
    );
    const pin = screen.getByRole('button', { name: '置顶' });
    expect(pin.getAttribute('aria-pressed')).toBe('false');
    expect(pin.className).toBe('pin-btn');
    fireEvent.click(pin);
    expect(onRow).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(onError).toHaveBeenCalledWith(failure));
  });
});

describe('DataTable', () => {
  type Row = { id: number; name: string };
  const rows: Row[] = [
    { id: 1, name: 'a' },
    { id: 2, name: 'b' },
  ];
  const columns = [
    { key: 'name', title: '名称', width: 120, render: (r: Row) => r.name },
    { key: 'n', title: '序号', align: 'right' as const, titleAttr: '从 0 数', render: (_r: Row, i: number) => i },
    { key: 'none', title: '空' },
  ];

  it('shows the empty hint instead of a table when there are no rows', () => {
    const { container } = render(<DataTable columns={columns} rows={[]} rowKey={(r) => r.id} empty="没有数据" />);
    expect(container.innerHTML).toBe('<div class="cq-empty-hint">没有数据</div>');
  });

  it('renders header and cells, marks clickable rows and passes clicks', () => {
    const onRowClick = vi.fn();
    const { container } = render(
      <DataTable
        columns={columns}
        rows={rows}
        rowKey={(r) => r.id}
        onRowClick={onRowClick}
        rowClassName={(r) => (r.id === 2 ? 'hot' : undefined)}
        size="sm"
        stickyHead
      />,
    );
    expect(container.querySelector('table')!.className).toBe('cq-table cq-table-sm cq-table-sticky');
    const heads = container.querySelectorAll('th');
    expect(heads[0].style.width).toBe('120px');
    expect(heads[1].className).toBe('cq-align-right');
    const bodyRows = container.querySelectorAll('tbody tr');
    expect([...bodyRows].map((r) => r.className)).toEqual(['cq-clickable', 'cq-clickable hot']);
    expect([...bodyRows[1].querySelectorAll('td')].map((c) => c.textContent)).toEqual(['b', '1', '']);
    fireEvent.click(bodyRows[1]);
    expect(onRowClick).toHaveBeenCalledWith(rows[1]);
  });
});

describe('LanguageSelect', () => {
  it('shows the current language by its own name and switches on a choice', async () => {
    renderZh(<LanguageSelect />);
    const trigger = screen.getByRole('combobox', { name: '语言' });
    expect(trigger.textContent).toBe('简体中文');
    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole('option', { name: 'English' }));
    await vi.waitFor(() => expect(screen.getByRole('combobox', { name: 'Language' }).textContent).toBe('English'));
    expect(localStorage.getItem('vyagent.portal.lang')).toBe('en');
  });
});
