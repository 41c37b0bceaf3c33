import { describe, expect, it } from 'vitest';
import { cropGeometry, draggedFocus, outputPlacement } from './cropGeometry';

const centre = { fx: 0.5, fy: 0.5 };

describe('crop geometry', () => {
  it.each([
    // image W×H, stage, zoom → displayed w×h and the focus bounds [mx, 1−mx] × [my, 1−my]
    [600, 900, 240, 1, 240, 360, 0.5, 1 / 3],
    [600, 900, 240, 3, 720, 1080, 1 / 6, 1 / 9],
    [900, 600, 240, 1, 360, 240, 1 / 3, 0.5],
    [100, 100, 300, 2, 600, 600, 0.25, 0.25],
    [4000, 3000, 240, 1, 320, 240, 0.375, 0.5],
  ])('%i×%i on %i px at zoom %i', (W, H, S, z, w, h, mx, my) => {
    const g = cropGeometry(W, H, S, z, centre);
    expect(g.w).toBeCloseTo(w, 9);
    expect(g.h).toBeCloseTo(h, 9);
    expect(g.mx).toBeCloseTo(mx, 9);
    expect(g.my).toBeCloseTo(my, 9);
    expect(g.focus).toEqual(centre);
    expect(g.ox).toBeCloseTo(S / 2 - w / 2, 9);
    expect(g.oy).toBeCloseTo(S / 2 - h / 2, 9);
  });

  it('a portrait at zoom 1 cannot move sideways and moves vertically between 1/3 and 2/3', () => {
    const g = cropGeometry(600, 900, 240, 1, centre);
    expect(draggedFocus(centre, -500, 0, g).fx).toBe(0.5);
    expect(draggedFocus(centre, 0, 1000, g).fy).toBeCloseTo(1 / 3, 9);
    expect(draggedFocus(centre, 0, -1000, g).fy).toBeCloseTo(2 / 3, 9);
    // Dragging down by 36 px moves the image down, so the focus moves up by 36 / 360.
    expect(draggedFocus(centre, 0, 36, g).fy).toBeCloseTo(0.4, 9);
  });

  it('zooming out after dragging into a corner pulls the focus back so the image still covers the stage', () => {
    const zoomed = cropGeometry(600, 900, 240, 3, centre);
    const corner = draggedFocus(centre, 5000, 5000, zoomed);
    expect(corner.fx).toBeCloseTo(1 / 6, 9);
    expect(corner.fy).toBeCloseTo(1 / 9, 9);
    const out = cropGeometry(600, 900, 240, 1, corner);
    expect(out.focus.fx).toBe(0.5);
    expect(out.focus.fy).toBeCloseTo(1 / 3, 9);
    expect(out.ox).toBeLessThanOrEqual(0);
    expect(out.oy).toBeLessThanOrEqual(0);
    expect(out.ox + out.w).toBeGreaterThanOrEqual(240 - 1e-9);
    expect(out.oy + out.h).toBeGreaterThanOrEqual(240 - 1e-9);
  });

  it('a focus inside the bounds stays as it is', () => {
    const focus = { fx: 0.3, fy: 0.6 };
    expect(cropGeometry(600, 900, 240, 3, focus).focus).toEqual(focus);
  });

  it.each([240, 180, 333])('the output holds exactly the stage square on a %i px stage', (S) => {
    const g = cropGeometry(600, 900, S, 2, { fx: 0.4, fy: 0.7 });
    const p = outputPlacement(g, S);
    // The stage's corners (0,0) and (S,S) land on the output's corners.
    expect(p.w / g.w).toBeCloseTo(256 / S, 9);
    expect(p.x).toBeCloseTo((g.ox * 256) / S, 9);
    const imageFracAtOutputLeft = (0 - p.x) / p.w;
    const imageFracAtStageLeft = (0 - g.ox) / g.w;
    expect(imageFracAtOutputLeft).toBeCloseTo(imageFracAtStageLeft, 9);
    const imageFracAtOutputBottom = (256 - p.y) / p.h;
    expect(imageFracAtOutputBottom).toBeCloseTo((S - g.oy) / g.h, 9);
  });
});
