// Typing a field holds ahead of its owner's state, handed over once the typing rests. In the desktop's web
// engine a render of the owner per key can cost as much again as the key itself, so fast typing fell behind.
// Whatever reads the owner's state outside the typing (a save, a close, a check against the disk) hands every
// held text over first with `flushTypedText`.

/** The typing rests once no key came for this long. */
export const BURST_REST_MS = 80;

const holding = new Set<() => void>();

/** Marks `flush` as holding typed text until `releaseTypedText(flush)`; a flush releases itself. */
export function holdTypedText(flush: () => void): void {
  holding.add(flush);
}

export function releaseTypedText(flush: () => void): void {
  holding.delete(flush);
}

/**
 * Hands every field's held typing to its owner now: each owner's handler has run when this returns. A reader
 * of React state calls it inside `flushSync`, so that the state is drawn with the text before it reads.
 */
export function flushTypedText(): void {
  for (const flush of [...holding]) flush();
}
