// Placeholder substitution for dictionary texts: "{name}" is replaced by the variable of that name.

export type I18nVars = Readonly<Record<string, string | number | boolean | null | undefined>>;

const PLACEHOLDER = /\{([^{}]+)\}/g;

/**
 * Replaces each "{name}" whose name is among the variables by the variable as text; other braces stay.
 * One pass over the original text, so a value that itself contains braces (a chat called "{n}") is
 * inserted as it is and never substituted again.
 */
export function formatText(text: string, vars?: I18nVars): string {
  if (!vars) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : whole,
  );
}

/** The placeholder names of a text, sorted and without repeats. */
export function placeholderNames(text: string): string[] {
  const names = new Set<string>();
  for (const m of text.matchAll(PLACEHOLDER)) names.add(m[1]);
  return [...names].sort();
}

/**
 * The dictionary's text for the key, or the key itself when the dictionary lacks it (a missing text
 * shows up as its key rather than as another language), with the variables filled in.
 */
export function translate(dict: Readonly<Record<string, string>>, key: string, vars?: I18nVars): string {
  const text = Object.prototype.hasOwnProperty.call(dict, key) ? dict[key] : key;
  return formatText(text, vars);
}
