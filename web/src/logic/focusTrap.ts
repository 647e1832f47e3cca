// Tab inside a modal panel: focus goes round its controls and never leaves.

/**
 * The index of the control Tab (or Shift+Tab) moves to among `count` controls,
 * from the one at `current`; -1 when focus is on none of them (the panel
 * itself), null when there is nothing to move to.
 */
export function trappedTabTarget(count: number, current: number, backwards: boolean): number | null {
  if (count <= 0) return null;
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return (current + (backwards ? count - 1 : 1)) % count;
}
