import { isDesktop } from '../../lib/desktop';

/**
 * The attribute with which the desktop shell lets the user move its frameless window by dragging an
 * element; only the marked element itself counts, so controls inside it stay clickable.
 */
export const DRAG_REGION_ATTRIBUTE = 'data-vy-drag-region';

export const dragRegion = (): Record<string, string> => (isDesktop ? { [DRAG_REGION_ATTRIBUTE]: '' } : {});
