// The text of a stretch of the log, as the browser would copy it from lines
// drawn one to an element: whole lines joined by line breaks, the first and
// last cut where the selection begins and ends.
import { BLOCK_SIZE, type LogBook } from './logBook';

/** A place in the log: a line (counted from the first) and a character in it. */
export interface LogPoint {
  line: number;
  offset: number;
}

export function lineAt(book: LogBook, line: number): string {
  return book.blocks[Math.floor(line / BLOCK_SIZE)]?.[line % BLOCK_SIZE] ?? '';
}

export function logText(book: LogBook, from: LogPoint, to: LogPoint): string {
  const last = Math.min(to.line, book.length - 1);
  if (book.length === 0 || from.line > last) return '';
  const parts: string[] = [];
  for (let line = from.line; line <= last; line++) {
    let text = lineAt(book, line);
    if (line === last && to.line === last) text = text.slice(0, to.offset);
    if (line === from.line) text = text.slice(from.offset);
    parts.push(text);
  }
  return parts.join('\n');
}
