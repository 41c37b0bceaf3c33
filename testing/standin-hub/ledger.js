// How the stand-in Hub books model spend. Devices report each call's cost in US dollars (the usage report
// answers those dollars); the hosted model charges the wallet for it in yuan at one rate, booked in whole
// cents per call. Every answer that carries a spend derives it from the same usage rows through here, so
// one call is one amount everywhere: in dollars where the answer speaks dollars, in yuan where it speaks yuan.

/** Yuan charged per US dollar of usage; the same rate the pages convert dollars at unless the user sets another. */
export const YUAN_PER_USD = 7.2;

/** What one usage row cost the wallet, in cents of yuan. */
export const chargeCents = (row) => Math.round((row.costUsd ?? 0) * YUAN_PER_USD * 100);

export const sumChargeCents = (rows) => rows.reduce((n, r) => n + chargeCents(r), 0);

/** The UTC calendar day of a usage row, as the usage report keys its days. */
export const usageDay = (row) => new Date(row.at).toISOString().slice(0, 10);

/**
 * Usage rows summed per key (a day or a model), in the order of the keys: requests, prompt and completion
 * tokens and the charge in cents.
 */
export function chargesBy(rows, keyOf) {
  const groups = new Map();
  for (const r of rows) {
    const key = keyOf(r);
    const g = groups.get(key) ?? groups.set(key, { key, requests: 0, promptTokens: 0, completionTokens: 0, chargeCents: 0 }).get(key);
    g.requests += r.calls ?? 0;
    g.promptTokens += r.input ?? 0;
    g.completionTokens += r.output ?? 0;
    g.chargeCents += chargeCents(r);
  }
  return [...groups.values()].sort((a, b) => String(a.key).localeCompare(String(b.key)));
}

/** All the rows summed as one group. */
export const chargeTotal = (rows) => chargesBy(rows, () => '')[0] ?? { key: '', requests: 0, promptTokens: 0, completionTokens: 0, chargeCents: 0 };

/** The hosted model every seeded call ran on. */
export const HOSTED_MODEL = 'veyra-chat';
