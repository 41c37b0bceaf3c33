// The account's ungrouped device group is the Hub's pseudo-group for devices in no named group. Whatever
// name the Hub stores for it (its own default is Chinese), the interface calls it by the dictionary's word
// in the user's language.

export interface NamedGroup {
  name: string;
  ungrouped?: boolean;
}

/** A group's name as shown. */
export function groupName(group: NamedGroup, ungroupedWord: string): string {
  return group.ungrouped ? ungroupedWord : group.name;
}

/** The groups with the ungrouped one renamed for showing; the same list when there is nothing to rename. */
export function withGroupNames<T extends NamedGroup>(groups: readonly T[], ungroupedWord: string): readonly T[] {
  if (!groups.some((g) => g.ungrouped && g.name !== ungroupedWord)) return groups;
  return groups.map((g) => (g.ungrouped ? { ...g, name: ungroupedWord } : g));
}
