/** The letter to keep selected after a refresh: the same one while it is still free. */
export function nextSelectedLetter(current: string, available: readonly string[]): string {
  if (current !== '' && available.includes(current)) return current;
  return available[0] ?? '';
}

export const LETTER_CHIP_LIMIT = 5;

export function letterChips(available: readonly string[]): readonly string[] {
  return available.slice(0, LETTER_CHIP_LIMIT);
}

export function lettersSummary(available: readonly string[]): string {
  return `Letras libres: ${available.length > 0 ? available.join(' ') : 'ninguna'}`;
}
