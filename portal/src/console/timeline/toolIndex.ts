// Where each tool call's row is, by `reqId`, shared along a chain of reductions so that continuing one costs
// nothing. The result that continues the latest one takes its index over and adds to it; a reduction that
// continues an older result again (a render React threw away, say) adds to a layer of its own on top. A
// layer can still see what the chain it came from added later, so the reducer checks every entry against
// its own rows. Entries are positions counted from the first row ever made.

const MAX_DEPTH = 4;

export class ToolIndex {
  private readonly own = new Map<string, number>();
  private readonly depth: number;

  constructor(private readonly parent: ToolIndex | null = null) {
    this.depth = parent ? parent.depth + 1 : 0;
  }

  get(reqId: string): number | undefined {
    const mine = this.own.get(reqId);
    return mine !== undefined ? mine : this.parent?.get(reqId);
  }

  set(reqId: string, position: number): void {
    this.own.set(reqId, position);
  }

  /** A layer for a reduction that may not write into this index; flattened now and then to keep lookups short. */
  fork(): ToolIndex {
    if (this.depth < MAX_DEPTH) return new ToolIndex(this);
    const flat = new ToolIndex();
    this.copyInto(flat.own);
    return flat;
  }

  private copyInto(target: Map<string, number>): void {
    this.parent?.copyInto(target);
    for (const [k, v] of this.own) target.set(k, v);
  }
}
