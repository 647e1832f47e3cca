// The terminal log as fixed-size blocks. Appending replaces only the last
// block; full blocks keep their identity, so the view can skip them and a
// line costs the same whether the log holds ten lines or a hundred thousand.

export const BLOCK_SIZE = 100;

export interface LogBook {
  readonly blocks: readonly (readonly string[])[];
  readonly length: number;
}

export function createLogBook(lines: readonly string[] = []): LogBook {
  return appendLines({ blocks: [], length: 0 }, lines);
}

export function appendLines(book: LogBook, lines: readonly string[]): LogBook {
  if (lines.length === 0) return book;
  const blocks = book.blocks.slice();
  let last: string[] =
    blocks.length > 0 && blocks[blocks.length - 1].length < BLOCK_SIZE ? [...(blocks.pop() as string[])] : [];
  for (const line of lines) {
    if (last.length === BLOCK_SIZE) {
      blocks.push(last);
      last = [];
    }
    last.push(line);
  }
  blocks.push(last);
  return { blocks, length: book.length + lines.length };
}

export function allLines(book: LogBook): string[] {
  return book.blocks.flat();
}

export function lastLine(book: LogBook): string | undefined {
  const block = book.blocks[book.blocks.length - 1];
  return block?.[block.length - 1];
}
