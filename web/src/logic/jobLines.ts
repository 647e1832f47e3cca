// The two texts the page writes about a job from its own figures: the line
// under the progress bar while it runs, and the closing line of the log.
import type { LineCounts, LogKind, OperationId } from '../types';
import { formatClock, formatDecimal, formatFileCount, formatRate, formatSize, formatSizeOf } from './amounts';
import { secondsLeft } from './rate';

export interface RunningFigures {
  /** Bytes written so far and the job's total, as the latest progress event told them. */
  processed: number;
  total: number;
  /** Bytes a second, or null while it cannot be told. */
  rate: number | null;
  /** Files done, or null where the page cannot count them. */
  files: number | null;
  /**
   * Seconds left from the bytes and files still to do, null while not known;
   * absent where the back end does not count files, and the speed alone tells it.
   */
  left?: number | null;
}

const known = (bytes: number) => Number.isFinite(bytes) && bytes > 0;

/**
 * "812,4 de 2.048,0 MB · 143 MB/s · quedan 0:09 · 1.204 archivos"; what is
 * not known yet shows as "—", and with neither bytes nor a total (the
 * measuring pass) there is no line at all.
 */
export function runningLine({ processed, total, rate, files, left: estimate }: RunningFigures): string | null {
  const done = known(processed) ? processed : 0;
  if (!known(total) && done === 0) return null;
  const speed = rate !== null && Number.isFinite(rate) ? Math.max(0, rate) : null;
  const parts = [known(total) ? formatSizeOf(done, total) : formatSize(done)];
  parts.push(speed === null ? '— MB/s' : formatRate(speed));
  if (known(total)) {
    const left = estimate !== undefined ? estimate : secondsLeft(done, total, speed);
    parts.push(`quedan ${left === null ? '—' : formatClock(Math.ceil(left))}`);
  }
  if (files !== null) parts.push(formatFileCount(files));
  return parts.join(' · ');
}

const VERBS: Record<Exclude<OperationId, 'scan'>, [one: string, many: string]> = {
  copy: ['Copiado', 'Copiados'],
  move: ['Movido', 'Movidos'],
  extract: ['Extraído', 'Extraídos'],
  delete: ['Eliminado', 'Eliminados'],
};

/**
 * Kinds of line the closing line counts, in the order it names them, each
 * with its words for one and for many.
 */
const COUNTED_KINDS: readonly [LogKind, one: string, many: string][] = [
  ['skipped', 'omitido', 'omitidos'],
  ['link', 'enlace omitido', 'enlaces omitidos'],
  ['special', 'elemento especial omitido', 'elementos especiales omitidos'],
];

/**
 * "Copiados 30.000 archivos (2,1 GB) en 0:14 · 12 omitidos."; a job that
 * verified what it wrote says how many files read back as their sources
 * ("· 30.000 verificados"); the verb agrees
 * with the count, and a counted kind the job sent no line of is not named.
 * Under extract, files that were no archive were copied, not extracted:
 * "Extraídos 40 archivos (2,1 MB) en 0:01 · 2 copiados (no son ZIP).", or
 * "Copiado 1 archivo (…)" when nothing was extracted at all.
 */
export function closingLine(
  operation: OperationId,
  files: number,
  bytes: number,
  elapsedMs: number,
  counts: LineCounts = {},
  verified = 0,
): string {
  const seconds = Math.round(Math.max(0, elapsedMs) / 1000);
  // A scan writes nothing: it tells how many paths it measured.
  if (operation === 'scan') return `${files === 1 ? 'Analizada 1 ruta' : `Analizadas ${formatDecimal(files)} rutas`} en ${formatClock(seconds)}.`;
  const copied = operation === 'extract' ? Math.min(files, counts.not_zip ?? 0) : 0;
  const onlyCopied = copied > 0 && copied === files;
  const [one, many] = VERBS[onlyCopied ? 'copy' : operation];
  const named = files - (onlyCopied ? 0 : copied);
  const parts = [`${named === 1 ? one : many} ${formatFileCount(named)} (${formatSize(bytes)}) en ${formatClock(seconds)}`];
  if (copied > 0 && !onlyCopied) {
    parts.push(copied === 1 ? '1 copiado (no es ZIP)' : `${formatDecimal(copied)} copiados (no son ZIP)`);
  }
  if (verified > 0) parts.push(`${formatDecimal(verified)} ${verified === 1 ? 'verificado' : 'verificados'}`);
  for (const [kind, single, plural] of COUNTED_KINDS) {
    const n = counts[kind] ?? 0;
    if (n > 0) parts.push(`${formatDecimal(n)} ${n === 1 ? single : plural}`);
  }
  return `${parts.join(' · ')}.`;
}

/**
 * What a screen reader hears when a job ends, in place of its lines: how a
 * failed job ended, the page's closing line when it has one, and the verdict.
 */
export function jobAnnouncement(failedHeader: string | null, closing: string | null, verdict: string): string {
  const withStop = (text: string) => (/[.!?…]$/.test(text) ? text : `${text}.`);
  return [failedHeader, closing, verdict].filter((part): part is string => !!part).map(withStop).join(' ');
}
