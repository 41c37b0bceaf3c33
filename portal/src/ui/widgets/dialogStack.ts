// The page-wide order of open dialogs: only the top one reacts to keys.

const stack: object[] = [];

export function pushDialog(entry: object): void {
  stack.push(entry);
}

export function removeDialog(entry: object): void {
  const i = stack.lastIndexOf(entry);
  if (i >= 0) stack.splice(i, 1);
}

export function isTopDialog(entry: object): boolean {
  return stack.length > 0 && stack[stack.length - 1] === entry;
}

export function openDialogCount(): number {
  return stack.length;
}
