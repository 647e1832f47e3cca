// Colour of a terminal line, decided by a few words in it; the first rule
// that matches wins. The back end's summary is told by its error count, so a
// job that failed never reads green; a line saying something could not be
// done is an error whatever else it names; a job stopped before its end did
// not do all it was asked, which the page tells as the error it finishes with.

const STOPPED_LINE = 'Operacion detenida por el usuario.';
/** A shortcut made that would not open: made, but the user did not get what they asked for. */
const OPENED_NOT = /^Acceso \S+ creado, pero no se pudo abrir: /;
/** The back end's summary; the group is the error count. */
const SUMMARY_LINE = /^Operacion completada\. Exitos: \d+, Errores: (\d+)\.$/;

export function logLineClass(line: string): string {
  if (line.startsWith('No se pudo ') || OPENED_NOT.test(line) || line === STOPPED_LINE) return 'log-line error';
  const summary = SUMMARY_LINE.exec(line);
  if (summary) return /^0+$/.test(summary[1]) ? 'log-line success' : 'log-line error';
  const lower = line.toLowerCase();
  if (lower.includes('completada')) return 'log-line success';
  if (lower.includes('error') || lower.includes('incidencia')) return 'log-line error';
  if (lower.includes('agregado') || lower.includes('procesado')) return 'log-line success';
  return 'log-line';
}
