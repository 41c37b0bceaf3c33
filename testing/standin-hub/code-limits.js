// How far a verification code can be guessed at. A six-digit code falls to a script that may guess freely,
// so a code ends after a few wrong guesses, and a phone number, e-mail or account whose codes keep ending
// waits longer and longer before it gets or takes another. Everything is counted per subject a caller
// cannot choose (the phone number or e-mail the code went to, and the account they belong to), never per
// the client id a caller names: a new id buys no new guesses.
//
// The records live in the store's `codeLimits` map (subject → record), so a reset of the Hub clears them.

export const WRONG_GUESSES_PER_CODE = 5;
/** Codes sent to one subject in a day before each further one needs a captcha. */
export const SENDS_BEFORE_CAPTCHA = 3;
const FIRST_WAIT_MS = 60_000;
const LONGEST_WAIT_MS = 60 * 60_000;
const DAY_MS = 86_400_000;

/** The subjects a code for `key` (a phone number or an e-mail) counts against. */
export function codeSubjects(store, key) {
  const user = key ? store.users.find((u) => (u.phone === key || u.email === key) && u.status !== 'purged') : null;
  return user ? [`to:${key}`, `account:${user.id}`] : [`to:${key}`];
}

function recordOf(store, subject, now) {
  let r = store.codeLimits.get(subject);
  // A day without failures forgets the earlier ones; a new day starts the sends count again.
  if (r && now - r.lastFailureAt > DAY_MS) Object.assign(r, { endedCodes: 0, blockedUntil: 0 });
  if (r && r.sendsDay !== Math.floor(now / DAY_MS)) Object.assign(r, { sends: 0, sendsDay: Math.floor(now / DAY_MS) });
  if (!r) {
    r = { endedCodes: 0, blockedUntil: 0, lastFailureAt: 0, sends: 0, sendsDay: Math.floor(now / DAY_MS) };
    store.codeLimits.set(subject, r);
  }
  return r;
}

/** Milliseconds until the subjects may send or take a code again; 0 when they may now. */
export function waitMs(store, subjects, now = Date.now()) {
  return Math.max(0, ...subjects.map((s) => recordOf(store, s, now).blockedUntil - now));
}

/** The most codes any of the subjects was sent today. */
export function sendsToday(store, subjects, now = Date.now()) {
  return Math.max(0, ...subjects.map((s) => recordOf(store, s, now).sends));
}

export function noteSend(store, subjects, now = Date.now()) {
  for (const s of subjects) recordOf(store, s, now).sends += 1;
}

/** A code ended by wrong guesses: every subject waits, twice as long as after its previous such code. */
export function noteEndedCode(store, subjects, now = Date.now()) {
  for (const s of subjects) {
    const r = recordOf(store, s, now);
    r.endedCodes += 1;
    r.lastFailureAt = now;
    r.blockedUntil = now + Math.min(LONGEST_WAIT_MS, FIRST_WAIT_MS * 2 ** (r.endedCodes - 1));
  }
}

/** A right code clears the subjects' failures. */
export function noteSuccess(store, subjects, now = Date.now()) {
  for (const s of subjects) Object.assign(recordOf(store, s, now), { endedCodes: 0, blockedUntil: 0 });
}
