import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { en } from '../../i18n/en';
import { I18nProvider } from '../../i18n';
import { buildConsoleLabels, formatLabel } from './consoleLabels';
import { DEFAULT_CONSOLE_LABELS } from './defaultConsoleLabels';
import { LabelsProvider, useLabels } from './LabelsProvider';

const PLACEHOLDER_NAMES =
  'n name names dir used window messages method from to files matches ms engine turn max model tool time total done estimated pct tools m';
// Labels added since: the engine version, a terminal's name, the question asked about its output, an
// HTTP status, the days and hours of an uptime (its minutes are the m above), a chat command, and what
// the client's own failures name (the node's address and why it was not reached, a gateway command, a
// transport).
const ADDED_PLACEHOLDER_NAMES = 'version label question d h status cmd url reason command mode';

describe('the default label set', () => {
  const labelKeys = Object.keys(DEFAULT_CONSOLE_LABELS).filter((k) => k !== 'lang');

  it('holds the 737 documented labels and those added since, in Chinese, with known placeholder names', () => {
    expect(labelKeys.length).toBeGreaterThanOrEqual(737);
    expect(DEFAULT_CONSOLE_LABELS.lang).toBe('zh');
    const texts = labelKeys.map((k) => DEFAULT_CONSOLE_LABELS[k as keyof typeof DEFAULT_CONSOLE_LABELS]);
    expect(texts.every((t) => t.length > 0 && !/^[a-z0-9]+\.[A-Za-z0-9.]+$/.test(t))).toBe(true);
    const names = new Set(texts.flatMap((t) => [...t.matchAll(/\{(\w+)\}/g)].map((m) => m[1])));
    expect([...names].sort()).toEqual([...PLACEHOLDER_NAMES.split(' '), ...ADDED_PLACEHOLDER_NAMES.split(' ')].sort());
  });

  it('has a dictionary key for every label, so an English set holds no Chinese', () => {
    const english = buildConsoleLabels((key) => en[key as keyof typeof en] ?? key, 'en');
    const chinese = Object.entries(english).filter(([, text]) => /[\u4e00-\u9fff]/.test(text));
    expect(chinese).toEqual([]);
    expect(Object.keys(english).sort()).toEqual(Object.keys(DEFAULT_CONSOLE_LABELS).sort());
  });

  it.each([
    ['sessionList', '对话列表'],
    ['deleteSessionConfirm', '确认删除对话「{name}」？此操作不可撤销。'],
    ['pasteUploaded', '已上传 {n} 个文件到 {dir}/'],
    ['compactProgress', '（已用 {used} / {window} · {messages} 条消息）'],
    ['searchSummary', '{files} 个文件 / {matches} 处命中 · {ms}ms（{engine}）'],
    ['ctxUsageTip', '{estimated}已用 {used} / 总上下文 {total}（{pct}%）'],
    ['dirSearchTruncated', '匹配 {n} 项，仅显示前 {m} 项'],
    ['todoProgress', '{done}/{total} 已完成'],
    ['dropNoProject', '请先选择或创建一个工作区，再拖入文件'],
  ] as const)('%s reads %s', (key, text) => {
    expect(DEFAULT_CONSOLE_LABELS[key]).toBe(text);
  });
});

describe('buildConsoleLabels', () => {
  it('maps each label to its dictionary key', () => {
    const labels = buildConsoleLabels((key) => key);
    expect(labels.lang).toBe('zh');
    expect(Object.keys(labels)).toHaveLength(Object.keys(DEFAULT_CONSOLE_LABELS).length);
    expect(labels).toMatchObject({
      decisionOnce: 'cw.decisionOnce',
      tlReasoning: 'tl.reasoning',
      modeLabel: 'cw.mode',
      remove: 'common.delete',
      dialogBack: 'sw.back',
      lastSeen: 'deviceGroup.thLastSeen',
      menuLabel: 'ws.menu',
      configRefreshEmpty: 'ns.refreshModelEmpty',
      tlRetry: 'common.retry',
      chatFullscreen: 'cw.chatFullscreen',
    });
  });

  it('takes the language it is given and the texts of that dictionary', () => {
    const labels = buildConsoleLabels((key) => en[key as keyof typeof en], 'en');
    expect(labels.lang).toBe('en');
    expect(labels.sessionList).toBe(en['cw.sessionList']);
    expect(labels.sessionList).not.toBe(DEFAULT_CONSOLE_LABELS.sessionList);
  });
});

describe('formatLabel', () => {
  it.each([
    ['{n} 项，共 {n} 项', { n: 3 }, '3 项，共 3 项'],
    ['没有占位', { n: 3 }, '没有占位'],
    ['{n} of {total} {other}', { n: 1, total: 2 }, '1 of 2 {other}'],
    ['{name}', { name: '{n}', n: 5 }, '{n}'],
  ])('%s with %o gives %s', (text, values, want) => {
    expect(formatLabel(text, values)).toBe(want);
  });
});

describe('LabelsProvider', () => {
  afterEach(cleanup);

  function Probe() {
    const labels = useLabels();
    return <p data-testid="probe">{`${labels.cancel}|${labels.save}|${labels.lang}`}</p>;
  }

  it('overlays only the given entries on the defaults', () => {
    render(
      <LabelsProvider labels={{ cancel: 'Cancel', save: undefined }}>
        <Probe />
      </LabelsProvider>,
    );
    expect(screen.getByTestId('probe').textContent).toBe('Cancel|保存|zh');
  });

  it('gives the default set without a provider', () => {
    render(<Probe />);
    expect(screen.getByTestId('probe').textContent).toBe('取消|保存|zh');
  });

  it('gives the page language\'s labels to a widget drawn without a label provider, and merges over them', () => {
    localStorage.setItem('vyagent.portal.lang', 'en');
    try {
      render(
        <I18nProvider>
          <Probe />
          <LabelsProvider labels={{ cancel: 'Never mind' }}>
            <Probe />
          </LabelsProvider>
        </I18nProvider>,
      );
      expect(screen.getAllByTestId('probe').map((p) => p.textContent)).toEqual([
        `${en['common.cancel']}|${en['model.save']}|en`,
        `Never mind|${en['model.save']}|en`,
      ]);
    } finally {
      localStorage.clear();
    }
  });
});
