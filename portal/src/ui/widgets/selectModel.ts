// The pure rules of the select widget: which options a search keeps and how the arrow keys move.

export interface SelectOption<V = string> {
  value: V;
  label?: unknown;
  keywords?: string;
  disabled?: boolean;
}

/** What a search compares: the keywords, else the label when it is text, else the value. */
function searchText(option: SelectOption<unknown>): string {
  if (option.keywords) return option.keywords;
  if (typeof option.label === 'string' || typeof option.label === 'number') return String(option.label);
  return String(option.value);
}

export function filterOptions<O extends SelectOption<unknown>>(options: readonly O[], query: string): O[] {
  const q = query.trim().toLowerCase();
  if (!q) return options.slice();
  return options.filter((o) => searchText(o).toLowerCase().includes(q));
}

/** The next highlighted index for an arrow key: clamped to the list; from no highlight both go to the first. */
export function moveHighlight(key: 'ArrowDown' | 'ArrowUp', current: number, count: number): number {
  if (count <= 0) return -1;
  if (current < 0) return 0;
  return key === 'ArrowDown' ? Math.min(current + 1, count - 1) : Math.max(current - 1, 0);
}
