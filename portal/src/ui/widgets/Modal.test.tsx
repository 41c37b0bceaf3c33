import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LabelsProvider } from '../labels/LabelsProvider';
import { ConfirmDialog } from './ConfirmDialog';
import { openDialogCount } from './dialogStack';
import { HeldTextInput } from './HeldTextInput';
import { Dialog, useUnsavedChanges } from './Modal';

afterEach(cleanup);

function Stack() {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button onClick={() => setOuter(true)}>open outer</button>
      {outer && (
        <Dialog title="Outer" onClose={() => setOuter(false)}>
          <button onClick={() => setInner(true)}>open inner</button>
          {inner && (
            <Dialog title="Inner" onClose={() => setInner(false)}>
              <input aria-label="name" />
            </Dialog>
          )}
        </Dialog>
      )}
    </>
  );
}

const key = (k: string, shift = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: k, shiftKey: shift });

describe('Dialog', () => {
  it('stacks: Escape closes only the top dialog, and focus returns to what opened it', () => {
    render(<Stack />);
    const openOuter = screen.getByText('open outer');
    openOuter.focus();
    fireEvent.click(openOuter);
    const openInner = screen.getByText('open inner');
    expect(document.activeElement).toBe(openInner);
    fireEvent.click(openInner);
    expect(document.activeElement).toBe(screen.getByLabelText('name'));
    expect(openDialogCount()).toBe(2);

    key('Escape');
    expect(screen.queryByRole('dialog', { name: 'Inner' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Outer' })).toBeTruthy();
    expect(document.activeElement).toBe(openInner);

    key('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(openOuter);
    expect(openDialogCount()).toBe(0);
  });

  it('focuses autofocus first, then the body, then the head, then the box', () => {
    const { rerender } = render(
      <Dialog key="a" title="A" onClose={() => {}}>
        <input aria-label="first" />
        <input aria-label="marked" data-autofocus />
      </Dialog>,
    );
    expect(document.activeElement).toBe(screen.getByLabelText('marked'));
    rerender(
      <Dialog key="b" title="B" onClose={() => {}}>
        <p>text</p>
        <button disabled>off</button>
        <button hidden>hidden</button>
        <a href="#x">link</a>
      </Dialog>,
    );
    expect(document.activeElement).toBe(screen.getByText('link'));
    rerender(
      <Dialog key="c" title="C" onClose={() => {}}>
        <p>nothing to focus</p>
      </Dialog>,
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '返回' }));
  });

  it('keeps Tab and Shift+Tab inside the dialog', () => {
    render(
      <Dialog title="T" onClose={() => {}}>
        <input aria-label="a" />
        <input aria-label="b" />
      </Dialog>,
    );
    const close = screen.getByRole('button', { name: '关闭窗口' });
    const back = screen.getByRole('button', { name: '返回' });
    const b = screen.getByLabelText('b');
    b.focus();
    key('Tab');
    expect(document.activeElement).toBe(back);
    key('Tab', true);
    expect(document.activeElement).toBe(b);
    close.focus();
    // Not the last element of the dialog: the browser moves on by itself.
    expect(fireEvent.keyDown(close, { key: 'Tab' })).toBe(true);
  });

  it('closes on a click that starts and ends on the backdrop, not on one dragged out of the box', () => {
    const onClose = vi.fn();
    render(
      <Dialog title="T" onClose={onClose}>
        <p>body</p>
      </Dialog>,
    );
    const backdrop = document.querySelector('.cq-modal-backdrop')!;
    const body = screen.getByText('body');
    fireEvent.mouseDown(body);
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('button', { name: '返回' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭窗口' }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('maximises and restores with the labels of the current set', () => {
    render(
      <LabelsProvider labels={{ maximize: 'Maximize', restore: 'Restore' }}>
        <Dialog title="T" icon="info" className="mine" extra={<span>x</span>} onClose={() => {}} />
      </LabelsProvider>,
    );
    const box = screen.getByRole('dialog', { name: 'T' });
    expect(box.className).toBe('cq-modal mine');
    act(() => screen.getByRole('button', { name: 'Maximize' }).click());
    expect(box.className).toBe('cq-modal cq-modal-maximized mine');
    expect(document.querySelector('.cq-modal-backdrop')!.className).toContain('cq-modal-backdrop-maximized');
    act(() => screen.getByRole('button', { name: 'Restore' }).click());
    expect(box.className).toBe('cq-modal mine');
  });
});

describe('ConfirmDialog', () => {
  it.each([
    [false, 'cq-btn cq-primary', '保存'],
    [true, 'cq-btn cq-danger', '保存'],
  ])('danger %s: confirm button %s, default texts', (danger, classes, confirm) => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(<ConfirmDialog title="删除？" message="真的吗" danger={danger} onConfirm={onConfirm} onClose={onClose} />);
    expect(screen.getByRole('dialog').className).toBe('cq-modal cq-modal-confirm');
    const ok = screen.getByRole('button', { name: confirm });
    expect(ok.className).toBe(classes);
    fireEvent.click(ok);
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(onClose).toHaveBeenCalledOnce();
    // It never closes itself.
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('uses the given texts', () => {
    render(<ConfirmDialog message="m" confirmText="删除" cancelText="算了" onConfirm={() => {}} onClose={() => {}} />);
    expect(screen.getByRole('button', { name: '删除' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '算了' })).toBeTruthy();
  });
});

describe('Dialog under StrictMode', () => {
  it('keeps the focus on a child marked autoFocus after the double mount', () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>open</button>
          {open && (
            <Dialog title="S" onClose={() => setOpen(false)}>
              <input aria-label="first" />
              <input aria-label="second" autoFocus />
            </Dialog>
          )}
        </>
      );
    }
    render(
      <StrictMode>
        <Opener />
      </StrictMode>,
    );
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('second'));
  });

  // A field that holds its typing until it rests counts the same: the first way of closing comes while it holds.
  it.each([
    ['a plain field', false],
    ['a field holding its typing', true],
  ])('with unsaved changes in %s every way of closing asks first; keeping on keeps the dialog, discarding closes it', (_, held) => {
    function Form({ onClose }: { onClose: () => void }) {
      return (
        <Dialog title="Edit" onClose={onClose}>
          <Field />
        </Dialog>
      );
    }
    function Field() {
      const [value, setValue] = useState('');
      useUnsavedChanges(value !== '');
      return held ? (
        <HeldTextInput aria-label="field" value={value} onText={setValue} />
      ) : (
        <input aria-label="field" value={value} onChange={(e) => setValue(e.target.value)} />
      );
    }
    const onClose = vi.fn();
    render(<Form onClose={onClose} />);
    // Nothing typed: closing just closes.
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.change(screen.getByLabelText('field'), { target: { value: 'typed' } });
    const ways = [
      () => fireEvent.keyDown(document, { key: 'Escape' }),
      () => fireEvent.click(screen.getAllByRole('button', { name: '关闭窗口' })[0]),
      () => {
        const backdrop = document.querySelector('.cq-modal-backdrop')!;
        fireEvent.mouseDown(backdrop);
        fireEvent.click(backdrop);
      },
    ];
    for (const close of ways) {
      close();
      expect(screen.getByRole('dialog', { name: '有未保存的更改' })).toBeTruthy();
      fireEvent.click(screen.getByRole('button', { name: '继续编辑' }));
      expect(screen.queryByRole('dialog', { name: '有未保存的更改' })).toBeNull();
      expect(onClose).toHaveBeenCalledTimes(1);
    }
    expect((screen.getByLabelText('field') as HTMLInputElement).value).toBe('typed');
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: '放弃更改' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
