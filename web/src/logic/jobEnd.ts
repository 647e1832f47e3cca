// What the header above the bar says once a job has failed, told by the kinds
// of the lines the job sent: the back end writes its summary at every end but
// a fatal one, and a stop line just before the summary of a job stopped on
// request.
import type { LineCounts } from '../types';

export const NO_LINES: LineCounts = {};

export const HEADER_STOPPED = 'Operación detenida';
export const HEADER_WITH_ERRORS = 'Completado con errores';
export const HEADER_FAILED = 'Operación fallida';

/** The progress card's note once a job has failed, told as its header is. */
const NOTES: Record<string, string> = {
  [HEADER_STOPPED]: 'Detenida',
  [HEADER_WITH_ERRORS]: 'Con errores',
  [HEADER_FAILED]: 'Fallida',
};

export function failedNote(counts: LineCounts): string {
  return NOTES[failedHeader(counts)];
}

/** The header text for a job whose verdict was a failure. */
export function failedHeader(counts: LineCounts): string {
  if (counts.stopped) return HEADER_STOPPED;
  return counts.summary ? HEADER_WITH_ERRORS : HEADER_FAILED;
}
