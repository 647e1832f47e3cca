import { describe, expect, it } from 'vitest';
import {
  formatClock,
  formatDecimal,
  formatFileCount,
  formatRate,
  formatSize,
  formatSizeOf,
} from '../src/logic/amounts';

const KB = 1024;
const MB = 1024 ** 2;
const GB = 1024 ** 3;

describe('formatDecimal', () => {
  it.each([
    [0, 0, '0'],
    [0, 1, '0,0'],
    [7, 1, '7,0'],
    [999, 0, '999'],
    [1000, 0, '1.000'],
    [2048, 1, '2.048,0'],
    [812.44, 1, '812,4'],
    [812.46, 1, '812,5'],
    [1234567.891, 1, '1.234.567,9'],
    [1234567.891, 2, '1.234.567,89'],
    [9999.96, 1, '10.000,0'],
    [0.04, 1, '0,0'],
    [-1234.5, 1, '-1.234,5'],
    [-0.04, 1, '0,0'],
    [2 ** 53, 0, '9.007.199.254.740.992'],
    [NaN, 1, '—'],
    [Infinity, 0, '—'],
  ])('%d with %d places -> %s', (value, places, expected) => {
    expect(formatDecimal(value, places)).toBe(expected);
  });

  // The same text as the locale's own rules, grouped from four digits on.
  it.each([0, 7, 999, 1000, 2048, 812.44, 30_000, 1234567.891, 9999.96, 0.04])('%d reads as es-ES does', (value) => {
    for (const places of [0, 1, 2]) {
      const intl = new Intl.NumberFormat('es-ES', {
        minimumFractionDigits: places,
        maximumFractionDigits: places,
        useGrouping: 'always' as unknown as boolean,
      });
      expect(formatDecimal(value, places)).toBe(intl.format(value));
    }
  });
});

describe('formatFileCount', () => {
  it.each([
    [0, '0 archivos'],
    [1, '1 archivo'],
    [2, '2 archivos'],
    [30_000, '30.000 archivos'],
  ])('%d -> %s', (files, expected) => {
    expect(formatFileCount(files)).toBe(expected);
  });
});

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [14, '14 B'],
    [1023, '1.023 B'],
    [KB, '1,0 KB'],
    [1.5 * KB, '1,5 KB'],
    [1048524, '1.023,9 KB'],
    [MB - 1, '1,0 MB'],
    [812.4 * MB, '812,4 MB'],
    [2.1 * GB, '2,1 GB'],
    [5 * 1024 * GB, '5.120,0 GB'],
  ])('%d bytes -> %s', (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected);
  });
});

describe('formatSizeOf', () => {
  it.each([
    [812.4 * MB, 2048 * MB, '812,4 de 2.048,0 MB'],
    [0, 9, '0 de 9 B'],
    [5, 10, '5 de 10 B'],
    [3000, 20 * KB, '2,9 de 20,0 KB'],
    [10 * KB, 9 * MB, '10,0 de 9.216,0 KB'],
    [3 * GB, 30 * GB, '3,0 de 30,0 GB'],
    [2048 * GB, 10_240 * GB, '2.048,0 de 10.240,0 GB'],
  ])('%d of %d -> %s', (done, total, expected) => {
    expect(formatSizeOf(done, total)).toBe(expected);
  });
});

describe('formatRate', () => {
  it.each([
    [0, '0 B/s'],
    [500, '500 B/s'],
    [1023, '1.023 B/s'],
    [KB, '1,0 KB/s'],
    [850 * KB, '850 KB/s'],
    [1023.6 * KB, '1,0 MB/s'],
    [12.5 * MB, '12,5 MB/s'],
    [99.94 * MB, '99,9 MB/s'],
    [99.96 * MB, '100 MB/s'],
    [143.2 * MB, '143 MB/s'],
    [1.5 * GB, '1,5 GB/s'],
  ])('%d bytes a second -> %s', (rate, expected) => {
    expect(formatRate(rate)).toBe(expected);
  });
});

describe('formatClock', () => {
  it.each([
    [0, '0:00'],
    [9, '0:09'],
    [9.99, '0:09'],
    [59, '0:59'],
    [60, '1:00'],
    [754, '12:34'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3661, '1:01:01'],
    [86_399, '23:59:59'],
    [360_000, '100:00:00'],
    [-5, '0:00'],
    [NaN, '—'],
    [Infinity, '—'],
  ])('%d s -> %s', (seconds, expected) => {
    expect(formatClock(seconds)).toBe(expected);
  });
});
