import { describe, expect, it } from 'vitest';
import { closingLine, runningLine, type RunningFigures } from '../src/logic/jobLines';
import type { OperationId } from '../src/types';

const MB = 1024 ** 2;
const GB = 1024 ** 3;

describe('runningLine', () => {
  it.each([
    [
      { processed: 812.4 * MB, total: 2048 * MB, rate: 143 * MB, files: null },
      '812,4 de 2.048,0 MB · 143 MB/s · quedan 0:09',
    ],
    [
      { processed: 812.4 * MB, total: 2048 * MB, rate: 143 * MB, files: 1204 },
      '812,4 de 2.048,0 MB · 143 MB/s · quedan 0:09 · 1.204 archivos',
    ],
    [{ processed: 0, total: 8 * GB, rate: null, files: 0 }, '0,0 de 8.192,0 MB · — MB/s · quedan — · 0 archivos'],
    [{ processed: 100 * MB, total: 200 * MB, rate: 0, files: 1 }, '100,0 de 200,0 MB · 0 B/s · quedan — · 1 archivo'],
    [{ processed: 2048 * MB, total: 2048 * MB, rate: null, files: null }, '2.048,0 de 2.048,0 MB · — MB/s · quedan 0:00'],
    [{ processed: 1 * GB, total: 100 * GB, rate: 10 * MB, files: null }, '1,0 de 100,0 GB · 10,0 MB/s · quedan 2:48:58'],
    [{ processed: 5 * MB, total: 0, rate: 1 * MB, files: null }, '5,0 MB · 1,0 MB/s'],
    [{ processed: 3 * MB, total: 6 * MB, rate: Infinity, files: null }, '3.072,0 de 6.144,0 KB · — MB/s · quedan —'],
    [{ processed: 0, total: 0, rate: null, files: 0 }, null],
    [{ processed: NaN, total: NaN, rate: NaN, files: null }, null],
  ] as [RunningFigures, string | null][])('%j -> %s', (figures, expected) => {
    expect(runningLine(figures)).toBe(expected);
  });
});

describe('closingLine', () => {
  it.each([
    ['copy', 30_000, 2.1 * GB, 14_000, 'Copiados 30.000 archivos (2,1 GB) en 0:14.'],
    ['copy', 0, 1.2 * GB, 3200, 'Copiados 0 archivos (1,2 GB) en 0:03.'],
    ['move', 1, 7, 400, 'Movido 1 archivo (7 B) en 0:00.'],
    ['move', 12, 3.5 * MB, 61_000, 'Movidos 12 archivos (3,5 MB) en 1:01.'],
    ['extract', 1, 1536, 1500, 'Extraído 1 archivo (1,5 KB) en 0:02.'],
    ['extract', 2, 8, 3_725_000, 'Extraídos 2 archivos (8 B) en 1:02:05.'],
    ['extract', 2, 8, -50, 'Extraídos 2 archivos (8 B) en 0:00.'],
  ] as [OperationId, number, number, number, string][])('%s %d files, %d bytes, %d ms', (op, files, bytes, ms, expected) => {
    expect(closingLine(op, files, bytes, ms)).toBe(expected);
  });

  it.each([
    [{ skipped: 12 }, 'Copiados 3 archivos (7 B) en 0:01 · 12 omitidos.'],
    [{ skipped: 1, link: 1 }, 'Copiados 3 archivos (7 B) en 0:01 · 1 omitido · 1 enlace omitido.'],
    [{ link: 2_500, item: 3, error: 4, skipped: 0 }, 'Copiados 3 archivos (7 B) en 0:01 · 2.500 enlaces omitidos.'],
    [{ special: 1, link: 2 }, 'Copiados 3 archivos (7 B) en 0:01 · 2 enlaces omitidos · 1 elemento especial omitido.'],
    [{ special: 3 }, 'Copiados 3 archivos (7 B) en 0:01 · 3 elementos especiales omitidos.'],
  ])('names the kinds it counts: %j', (counts, expected) => {
    expect(closingLine('copy', 3, 7, 1000, counts)).toBe(expected);
  });

  it.each([
    [40, { not_zip: 2 }, 'Extraídos 38 archivos (7 B) en 0:01 · 2 copiados (no son ZIP).'],
    [3, { not_zip: 1, skipped: 4 }, 'Extraídos 2 archivos (7 B) en 0:01 · 1 copiado (no es ZIP) · 4 omitidos.'],
    [2_001, { not_zip: 1_500 }, 'Extraídos 501 archivos (7 B) en 0:01 · 1.500 copiados (no son ZIP).'],
    // Nothing but files that were no archive: they were copied.
    [1, { not_zip: 1 }, 'Copiado 1 archivo (7 B) en 0:01.'],
    [3, { not_zip: 3 }, 'Copiados 3 archivos (7 B) en 0:01.'],
    // Announced but not written (kept, or failed): never more copies than files.
    [1, { not_zip: 2, error: 1 }, 'Copiado 1 archivo (7 B) en 0:01.'],
    [0, { not_zip: 1, error: 1 }, 'Extraídos 0 archivos (7 B) en 0:01.'],
  ])('under extract counts files that were no archive as copied: %d files, %j', (files, counts, expected) => {
    expect(closingLine('extract', files, 7, 1000, counts)).toBe(expected);
  });

  it.each([
    [3, {}, 'Copiados 3 archivos (7 B) en 0:01 · 3 verificados.'],
    [1, {}, 'Copiados 3 archivos (7 B) en 0:01 · 1 verificado.'],
    [2_000, { skipped: 2 }, 'Copiados 3 archivos (7 B) en 0:01 · 2.000 verificados · 2 omitidos.'],
    [0, {}, 'Copiados 3 archivos (7 B) en 0:01.'],
  ])('says how many files were verified: %d, %j', (verified, counts, expected) => {
    expect(closingLine('copy', 3, 7, 1000, counts, verified)).toBe(expected);
  });

  it('counts such lines only under extract', () => {
    expect(closingLine('copy', 3, 7, 1000, { not_zip: 2 })).toBe('Copiados 3 archivos (7 B) en 0:01.');
  });
});
