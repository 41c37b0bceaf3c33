import { describe, expect, it } from 'vitest';
import { fieldValue, keepEndBreak, positionOf, renderValue } from './richDom';

const fillers = (root: HTMLElement) => root.querySelectorAll('br[data-filler]').length;

describe('a line break at the end of the field', () => {
  it('is followed by a filler that counts for nothing, so the new line shows and takes the typing', () => {
    const root = document.createElement('div');
    renderValue(root, 'aaa\n', '×');
    expect([fieldValue(root), fillers(root), root.childNodes.length]).toEqual(['aaa\n', 1, 3]);
    // The caret for the end of the text lies between the break and the filler.
    expect(positionOf(root, 4, 'end')).toEqual({ node: root, offset: 2 });
    root.insertBefore(document.createTextNode('bbb'), root.lastChild);
    keepEndBreak(root);
    expect([fieldValue(root), fillers(root)]).toEqual(['aaa\nbbb', 0]);
  });

  it('is not added where no break ends the text, and one filler is enough', () => {
    const root = document.createElement('div');
    renderValue(root, 'a\nb', '×');
    keepEndBreak(root);
    expect(fillers(root)).toBe(0);
    renderValue(root, 'a\n\n', '×');
    keepEndBreak(root);
    expect([fieldValue(root), fillers(root)]).toEqual(['a\n\n', 1]);
  });
});
