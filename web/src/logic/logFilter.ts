// "Solo errores": the terminal's failure lines alone, kept beside the whole
// log and never instead of it. Lines only ever come at the log's end, so the
// filtered book grows by looking at the new lines only: a job of a hundred
// thousand lines costs one look per line, not one per line per frame.
import { logLineClass } from './logClass';
import { appendLines, BLOCK_SIZE, createLogBook, type LogBook } from './logBook';

/** A line the terminal shows as a failure (red). */
export const isFailureLine = (line: string) => logLineClass(line).split(' ').includes('error');

export interface FailureLines {
  /** Lines of the whole log looked at so far. */
  readonly scanned: number;
  readonly book: LogBook;
}

export const noFailureLines: FailureLines = { scanned: 0, book: createLogBook() };

function linesFrom(log: LogBook, from: number): string[] {
  const out: string[] = [];
  for (let b = Math.floor(from / BLOCK_SIZE); b < log.blocks.length; b++) {
    const block = log.blocks[b];
    for (let i = b === Math.floor(from / BLOCK_SIZE) ? from % BLOCK_SIZE : 0; i < block.length; i++) out.push(block[i]);
  }
  return out;
}

/** The failure lines of `log`, from those of an earlier state of the same log. */
export function failureLines(before: FailureLines, log: LogBook): FailureLines {
  const start = log.length < before.scanned ? noFailureLines : before;
  if (log.length === start.scanned) return start;
  const fresh = linesFrom(log, start.scanned).filter(isFailureLine);
  return { scanned: log.length, book: appendLines(start.book, fresh) };
}
