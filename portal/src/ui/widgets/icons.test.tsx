import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Icon } from './Icon';
import { ICON_PATHS, ICONS, iconSvg } from './icons';

const NAMES =
  'home server group chat file folder folderOpen image video audio archive code markdown pdf word excel ppt json ' +
  'settings user bell terminal git flow play info plus edit trash send stop more menu lock search filePlus ' +
  'folderPlus refresh close chevronRight chevronDown cpu memory storage network activity clock tag layers logout ' +
  'globe sun moon pin robot undo redo save download upload paperclip list check copy switch question expand ' +
  'collapse shield zoomIn zoomOut rotateLeft rotateRight diffInline diffSplit';

describe('icon set', () => {
  afterEach(cleanup);

  it('has the 75 names in order, 14 of them file types, each drawn with shapes only', () => {
    expect(Object.keys(ICONS)).toEqual(NAMES.split(' '));
    expect(Object.keys(ICON_PATHS)).toHaveLength(14);
    for (const markup of Object.values(ICONS)) {
      expect(markup).toMatch(/^(<(path|circle|rect|ellipse) [^<>]*\/>)+$/);
    }
  });

  it('renders a stroke icon of the given size, hidden from screen readers, passing attributes on', () => {
    const { container } = render(<Icon name="pin" size={13} className="x" />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('13');
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('stroke-width')).toBe('1.7');
    expect(svg.getAttribute('stroke-linecap')).toBe('round');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('class')).toBe('x');
    expect(svg.querySelectorAll('path')).toHaveLength(2);
  });

  it('draws nothing for an unknown name', () => {
    const { container } = render(<Icon name="nope" />);
    expect(container.querySelector('svg')!.innerHTML).toBe('');
  });

  it('gives file-type icons as markup text with the optional fill and colour', () => {
    const svg = iconSvg('folder', { size: 18, fill: 'currentColor', fillOpacity: 0.2, color: '#b45309' });
    expect(svg).toContain('width="18" height="18" viewBox="0 0 24 24" fill="currentColor"');
    expect(svg).toContain('stroke-width="1.7"');
    expect(svg).toContain('fill-opacity="0.2" color="#b45309"');
    expect(svg).toContain(ICON_PATHS.folder);
    expect(iconSvg('home')).toBe('');
    expect(iconSvg('file', { color: '"><script>' })).toContain('color="&quot;&gt;&lt;script&gt;"');
  });
});
