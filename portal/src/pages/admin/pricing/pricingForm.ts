// The pricing form's rules: the warning-days text and which prices the Hub can bill with.

/** Every run of commas (ASCII or full-width) and white space separates two warning thresholds. */
const WARN_DAYS_SEPARATOR = /[,，\s]+/;

/**
 * The thresholds typed as "15,7,3": the whole numbers above 0, in the typed order, duplicates kept. Pieces
 * that are not such numbers (0, negatives, fractions, words) are dropped.
 */
export function parseWarnDays(text: string): number[] {
  return text
    .split(WARN_DAYS_SEPARATOR)
    .filter((piece) => piece !== '')
    .map(Number)
    .filter((n) => Number.isInteger(n) && n > 0);
}

export const formatWarnDays = (days: readonly number[] | null | undefined) => (days ?? []).join(',');

/** Cents and node counts are billed as whole numbers; a negative or fractional one would make a wrong charge. */
export const isWholeAtLeast0 = (n: number) => Number.isInteger(n) && n >= 0;

/** A number field's text as the form keeps it: an emptied field counts as 0. */
export const numberFromField = (text: string) => (text.trim() === '' ? 0 : Number(text));
