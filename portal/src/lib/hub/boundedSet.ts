/** A set that remembers only its newest `limit` keys, for de-duplicating replays. */
export class BoundedSet<K> {
  private readonly keys = new Set<K>();
  constructor(private readonly limit: number) {}

  has(key: K): boolean {
    return this.keys.has(key);
  }

  add(key: K): void {
    if (this.keys.has(key)) return;
    this.keys.add(key);
    if (this.keys.size > this.limit) this.keys.delete(this.keys.values().next().value as K);
  }
}
