// One decimal with a point; values that read as a half in decimal go up
// (0.15 -> 0.2), which plain toFixed gets wrong for most of them.
export function formatPercent(percent: number): string {
  return (Math.round(percent * 10) / 10).toFixed(1);
}
