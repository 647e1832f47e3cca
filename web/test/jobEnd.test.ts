import { describe, expect, it } from 'vitest';
import { failedHeader, failedNote, NO_LINES } from '../src/logic/jobEnd';
import type { LineCounts } from '../src/types';

describe('the header after a failed job', () => {
  it.each([
    ['a fatal end sends no summary', { info: 1, fatal: 1 }, 'Operación fallida', 'Fallida'],
    ['a failure with no lines at all', NO_LINES, 'Operación fallida', 'Fallida'],
    ['a summary with errors', { error: 1, summary: 1 }, 'Completado con errores', 'Con errores'],
    ['a summary with nothing done', { summary: 1 }, 'Completado con errores', 'Con errores'],
    ['a stop before its summary', { info: 2, stopped: 1, summary: 1 }, 'Operación detenida', 'Detenida'],
    ['a stop while waiting for its turn', { stopped: 1, summary: 1 }, 'Operación detenida', 'Detenida'],
    ['items and errors without a summary', { item: 3, error: 2 }, 'Operación fallida', 'Fallida'],
  ] as [string, LineCounts, string, string][])('%s', (_, counts, header, note) => {
    expect(failedHeader(counts)).toBe(header);
    expect(failedNote(counts)).toBe(note);
  });
});
