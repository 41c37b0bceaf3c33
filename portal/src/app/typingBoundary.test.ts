import { describe, expect, it } from 'vitest';
import { keepTypingLocal } from './typingBoundary';

// jsdom lays nothing out: each field says the size a browser would give it.
function field<T extends HTMLElement>(el: T, width = 300, height = 40): T {
  Object.defineProperty(el, 'offsetWidth', { value: width });
  Object.defineProperty(el, 'offsetHeight', { value: height });
  el.getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, right: width, bottom: height, width, height, toJSON: () => ({}) });
  document.body.appendChild(el);
  return el;
}

describe('keepTypingLocal', () => {
  keepTypingLocal();

  it('gives a focused text field its size in pixels and containment, and its own sizing back on leaving', () => {
    const input = field(document.createElement('input'));
    input.style.width = '100%';
    input.focus();
    expect(input.className).toBe('vy-typing');
    expect([input.style.width, input.style.height]).toEqual(['300px', '40px']);
    const area = field(document.createElement('textarea'), 200, 60);
    area.focus();
    expect(input.className).toBe('');
    expect([input.style.width, input.style.height]).toEqual(['100%', '']);
    expect(area.className).toBe('vy-typing');
    area.blur();
    expect([area.className, area.style.height]).toEqual(['', '']);
  });

  it('keeps the size the user dragged a textarea to while typing', () => {
    const area = field(document.createElement('textarea'), 200, 60);
    area.focus();
    area.style.height = '120px';
    area.blur();
    expect(area.style.height).toBe('120px');
    expect(area.style.width).toBe('');
  });

  it('leaves fields that take no typing, and hidden ones, alone', () => {
    const box = field(document.createElement('input'));
    box.type = 'checkbox';
    box.focus();
    const hidden = field(document.createElement('input'), 0, 0);
    hidden.focus();
    expect([box.className, box.style.width, hidden.className, hidden.style.width]).toEqual(['', '', '', '']);
  });
});
