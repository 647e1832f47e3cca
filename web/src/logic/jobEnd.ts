// What the header above the bar says once a job has failed, told by the
// lines the job sent: the back end writes its summary at every end but a
// fatal one, and writes the stop line just before the summary of a job
// stopped on request.

import { formatDecimal } from './amounts';

export const STOPPED_LINE = 'Operacion detenida por el usuario.';
/** The back end's summary; the group is the error count. */
export const SUMMARY_LINE = /^Operacion completada\. Exitos: \d+, Errores: (\d+)\.$/;

/** What the lines of the job in hand have told of its end so far. */
export interface JobEnding {
  summary: boolean;
  stopped: boolean;
  /** Existing files the job kept, as the user asked: lines of kind "skipped". */
  skipped: number;
}

export const NO_ENDING: JobEnding = { summary: false, stopped: false, skipped: 0 };

/** The ending after one more line of the job; the same object when the line tells nothing new. */
export function noteLine(ending: JobEnding, line: string): JobEnding {
  if (line === STOPPED_LINE) return ending.stopped ? ending : { ...ending, stopped: true };
  if (!ending.summary && SUMMARY_LINE.test(line)) return { ...ending, summary: true };
  return ending;
}

export const HEADER_STOPPED = 'Operación detenida';
export const HEADER_WITH_ERRORS = 'Completado con errores';
export const HEADER_FAILED = 'Operación fallida';

/** The progress card's note once a job has failed, told as its header is. */
const NOTES: Record<string, string> = {
  [HEADER_STOPPED]: 'Detenida',
  [HEADER_WITH_ERRORS]: 'Con errores',
  [HEADER_FAILED]: 'Fallida',
};

export function failedNote(ending: JobEnding): string {
  return NOTES[failedHeader(ending)];
}

/** The header text for a job whose verdict was a failure. */
export function failedHeader(ending: JobEnding): string {
  if (ending.stopped) return HEADER_STOPPED;
  return ending.summary ? HEADER_WITH_ERRORS : HEADER_FAILED;
}

/** The header once a job with these lines and this verdict has finished; null keeps the job's own last one. */
export function headerAfterFinish(lines: readonly string[], success: boolean): string | null {
  return success ? null : failedHeader(lines.reduce(noteLine, NO_ENDING));
}

/** The ending after one more line of the given kind (the log payload's `kind`). */
export function noteKind(ending: JobEnding, kind: string | undefined): JobEnding {
  return kind === 'skipped' ? { ...ending, skipped: ending.skipped + 1 } : ending;
}

/** The page's closing line with what the job left alone: "… en 0:14 · 12 omitidos." */
export function closingWithSkipped(closing: string, ending: JobEnding): string {
  if (ending.skipped === 0) return closing;
  const part = `${formatDecimal(ending.skipped)} ${ending.skipped === 1 ? 'omitido' : 'omitidos'}`;
  return `${closing.replace(/\.$/, '')} · ${part}.`;
}
