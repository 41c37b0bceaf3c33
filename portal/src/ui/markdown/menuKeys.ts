// Keyboard movement in a menu: the next enabled item for a key, wrapping at the ends.

export type MenuKey = 'ArrowDown' | 'ArrowUp' | 'Home' | 'End';

export function nextMenuIndex(key: MenuKey, current: number, disabled: readonly boolean[]): number {
  const n = disabled.length;
  const enabled = (i: number) => !disabled[i];
  const scan = (from: number, step: 1 | -1) => {
    for (let k = 0, i = from; k < n; k++, i = (i + step + n) % n) if (enabled(i)) return i;
    return -1;
  };
  if (n === 0) return -1;
  switch (key) {
    case 'Home':
      return scan(0, 1);
    case 'End':
      return scan(n - 1, -1);
    case 'ArrowDown':
      return scan(current < 0 ? 0 : (current + 1) % n, 1);
    case 'ArrowUp':
      return scan(current < 0 ? n - 1 : (current - 1 + n) % n, -1);
  }
}
