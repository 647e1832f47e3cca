import { describe, expect, it } from 'vitest';
import { allLines, appendLines, BLOCK_SIZE, createLogBook, lastLine } from '../src/logic/logBook';
import { lineAt, logText, type LogPoint } from '../src/logic/logSelection';

const lines = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `line ${from + i}`);

describe('log book', () => {
  it.each([
    [0, 0],
    [1, 1],
    [BLOCK_SIZE, 1],
    [BLOCK_SIZE + 1, 2],
    [3 * BLOCK_SIZE + 7, 4],
  ])('keeps %d lines in order in %d blocks', (count, blocks) => {
    const book = createLogBook(lines(count));
    expect(book.length).toBe(count);
    expect(book.blocks.length).toBe(blocks);
    expect(allLines(book)).toEqual(lines(count));
  });

  it('appends across block boundaries in order', () => {
    let book = createLogBook(['Listo.']);
    const added: string[] = ['Listo.'];
    for (let round = 0; round < 7; round++) {
      const batch = lines(round * 97 + 3, added.length);
      book = appendLines(book, batch);
      added.push(...batch);
    }
    expect(allLines(book)).toEqual(added);
    expect(book.length).toBe(added.length);
    expect(lastLine(book)).toBe(added[added.length - 1]);
    expect(book.blocks.slice(0, -1).every((b) => b.length === BLOCK_SIZE)).toBe(true);
  });

  it('keeps full blocks identical and leaves the old book untouched', () => {
    const before = createLogBook(lines(BLOCK_SIZE + 5));
    const after = appendLines(before, ['new']);
    expect(after.blocks[0]).toBe(before.blocks[0]);
    expect(after.blocks[1]).not.toBe(before.blocks[1]);
    expect(before.length).toBe(BLOCK_SIZE + 5);
    expect(allLines(before)).toEqual(lines(BLOCK_SIZE + 5));
  });

  it('returns the same book when nothing is appended', () => {
    const book = createLogBook(['a']);
    expect(appendLines(book, [])).toBe(book);
  });
});

describe('the text of a stretch of the log', () => {
  const book = appendLines(createLogBook(), Array.from({ length: 450 }, (_, i) => `línea ${i}`));
  it.each([
    [{ line: 0, offset: 0 }, { line: 1, offset: 7 }, 'línea 0\nlínea 1'],
    [{ line: 0, offset: 6 }, { line: 0, offset: 7 }, '0'],
    [{ line: 199, offset: 6 }, { line: 201, offset: 3 }, '199\nlínea 200\nlín'],
    [{ line: 448, offset: 0 }, { line: 10_000, offset: 0 }, 'línea 448\nlínea 449'],
    [{ line: 3, offset: 0 }, { line: 2, offset: 0 }, ''],
  ] as [LogPoint, LogPoint, string][])('%j to %j', (from, to, expected) => {
    expect(logText(book, from, to)).toBe(expected);
  });

  it('every line of a big log, in order', () => {
    const text = logText(book, { line: 0, offset: 0 }, { line: 449, offset: 9 });
    expect(text.split('\n')).toEqual(allLines(book));
    expect(lineAt(book, 250)).toBe('línea 250');
  });
});
