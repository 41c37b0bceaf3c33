// Query strings of the node's routes. Values are always percent-encoded; which members appear depends on
// the route, so each member says when it is sent.

type QueryValue = string | number | boolean | null | undefined;

/** How a member is sent: always (even empty), when it holds a non-empty value, when given at all (0 counts), or as "1" when exactly true. */
export type QueryRule = 'always' | 'nonEmpty' | 'given' | 'flag';

export function buildNodeQuery(members: ReadonlyArray<readonly [string, QueryValue, QueryRule]>): string {
  const parts: string[] = [];
  for (const [name, value, rule] of members) {
    let text: string | null;
    switch (rule) {
      case 'always':
        text = value === null || value === undefined ? '' : String(value);
        break;
      case 'nonEmpty':
        text = value === null || value === undefined || value === '' ? null : String(value);
        break;
      case 'given':
        text = value === null || value === undefined ? null : String(value);
        break;
      case 'flag':
        text = value === true ? '1' : null;
        break;
    }
    if (text !== null) parts.push(encodeURIComponent(name) + '=' + encodeURIComponent(text));
  }
  return parts.length ? '?' + parts.join('&') : '';
}

/** since, before and maxBytes whenever given (0 included), then detail=0 only for exactly false. */
export function eventsQuery(options: { since?: number; before?: number; maxBytes?: number; detail?: boolean } = {}): string {
  return buildNodeQuery([
    ['since', options.since, 'given'],
    ['before', options.before, 'given'],
    ['maxBytes', options.maxBytes, 'given'],
    ['detail', options.detail === false ? 0 : undefined, 'given'],
  ]);
}

/** Every member of a usage query whose value is neither null, absent nor "", in member order. */
export function usageQuery(query: Record<string, QueryValue>): string {
  return buildNodeQuery(Object.entries(query).map(([k, v]) => [k, v, 'nonEmpty'] as const));
}

/** A path segment made of an id: encoded, so that a "/" or "?" in an id cannot change the route. */
export const seg = (id: string | number): string => encodeURIComponent(String(id));
