import { afterEach, describe, expect, it } from 'vitest';
import { installDropGuard, refusesDrag } from './dropGuard';

function dataTransfer(types: string[]): DataTransfer {
  return { types, files: { length: types.includes('Files') ? 1 : 0 }, dropEffect: 'move' } as unknown as DataTransfer;
}

function dragEvent(type: string, types: string[], target: EventTarget): DragEvent {
  const e = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
  Object.defineProperty(e, 'dataTransfer', { value: dataTransfer(types) });
  target.dispatchEvent(e);
  return e;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the page drop guard', () => {
  it.each<[string, string[], string, boolean]>([
    ['a file on the page', ['Files'], '<div id="t"></div>', true],
    ['a file on a text field', ['Files'], '<textarea id="t"></textarea>', true],
    ['a link on the page', ['text/uri-list'], '<div id="t"></div>', true],
    ['text into a text field', ['text/plain'], '<input id="t">', false],
    ['text into rich text', ['text/plain'], '<div contenteditable="true"><b id="t">x</b></div>', false],
  ])('%s: refused %s', (_, types, html, refused) => {
    document.body.innerHTML = html;
    const target = document.getElementById('t')!;
    expect(refusesDrag({ defaultPrevented: false, dataTransfer: dataTransfer(types), target })).toBe(refused);
  });

  it('turns away what nobody claimed and leaves a drop target its own drops', () => {
    const remove = installDropGuard();
    document.body.innerHTML = '<div id="page"></div><div id="composer"></div>';
    const composer = document.getElementById('composer')!;
    composer.addEventListener('dragover', (e) => e.preventDefault());
    composer.addEventListener('drop', (e) => e.preventDefault());

    const over = dragEvent('dragover', ['Files'], document.getElementById('page')!);
    expect(over.defaultPrevented).toBe(true);
    expect(over.dataTransfer!.dropEffect).toBe('none');
    expect(dragEvent('drop', ['Files'], document.getElementById('page')!).defaultPrevented).toBe(true);

    const claimed = dragEvent('dragover', ['Files'], composer);
    expect(claimed.dataTransfer!.dropEffect).toBe('move');
    remove();
    expect(dragEvent('drop', ['Files'], document.getElementById('page')!).defaultPrevented).toBe(false);
  });
});
