// Colour of a terminal line, decided by a few words in it; the first rule
// that matches wins, so a completion summary mentioning "Errores" stays green.
export function logLineClass(line: string): string {
  const lower = line.toLowerCase();
  if (lower.includes('completada')) return 'log-line success';
  if (lower.includes('error') || lower.includes('incidencia')) return 'log-line error';
  if (lower.includes('agregado') || lower.includes('procesado')) return 'log-line success';
  return 'log-line';
}
