import { describe, expect, it } from 'vitest';
import {
  addSample,
  bytesPerSecond,
  emptyMeter,
  MIN_SPAN_MS,
  RATE_WINDOW_MS,
  secondsLeft,
  type RateMeter,
} from '../src/logic/rate';

const MB = 1024 ** 2;

/** Samples [ms, bytes] of one total fed in order. */
const feed = (samples: [number, number][], total = 1000 * MB, meter: RateMeter = emptyMeter) =>
  samples.reduce((m, [at, bytes]) => addSample(m, at, bytes, total), meter);

/** A steady job: `rate` bytes a second from `from` ms, a sample every `step` ms until `to`. */
const steady = (rate: number, from: number, to: number, step = 100, start = 0): [number, number][] =>
  Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => [from + i * step, start + (rate * i * step) / 1000]);

describe('bytesPerSecond', () => {
  it.each([
    ['no sample', [], null],
    ['one sample', [[0, 0]], null],
    ['less than the shortest span', [[0, 0], [MIN_SPAN_MS - 1, 10 * MB]], null],
    ['the shortest span', [[0, 0], [MIN_SPAN_MS, 10 * MB]], 10 * MB],
    ['a steady 10 MB/s', steady(10 * MB, 0, 3000), 10 * MB],
    ['no progress at all', steady(0, 0, 3000), 0],
  ] as [string, [number, number][], number | null][])('%s', (_, samples, expected) => {
    expect(bytesPerSecond(feed(samples))).toBe(expected);
  });

  it('is the same when most progress events never arrived', () => {
    const all = steady(25 * MB, 0, 4000, 20);
    const few = all.filter((_, i) => i % 37 === 0 || i === all.length - 1);
    const bursts = all.filter((_, i) => Math.floor(i / 10) % 3 === 0);
    const full = bytesPerSecond(feed(all));
    expect(full).toBeCloseTo(25 * MB, 3);
    expect(bytesPerSecond(feed(few))).toBeCloseTo(full!, 3);
    expect(bytesPerSecond(feed(bursts))).toBeCloseTo(full!, 3);
  });

  it('follows the last few seconds, not the whole job', () => {
    const slow = steady(1 * MB, 0, 10_000);
    const fast = steady(4 * MB, 10_100, 15_000, 100, 10 * MB + 0.4 * MB);
    const meter = feed([...slow, ...fast]);
    // The whole job averages 2 MB/s; the window sees the fast part.
    expect(bytesPerSecond(meter)! / MB).toBeGreaterThan(3.9);
    expect(bytesPerSecond(meter)! / MB).toBeLessThanOrEqual(4);
    const first = meter.samples[0].at;
    expect(first).toBeLessThanOrEqual(15_000 - RATE_WINDOW_MS);
    expect(first).toBeGreaterThan(15_000 - RATE_WINDOW_MS - 300);
    // 150 samples came; a few dozen are kept.
    expect(meter.samples.length).toBeLessThan(30);
  });

  it('falls to nothing over a standstill', () => {
    let meter = feed(steady(10 * MB, 0, 2000));
    const rates: number[] = [];
    for (const at of [3000, 5000, 8000]) {
      meter = addSample(meter, at, 20 * MB, 1000 * MB);
      rates.push(bytesPerSecond(meter)!);
    }
    expect(rates[0]).toBeLessThan(10 * MB);
    expect(rates[1]).toBeLessThan(rates[0]);
    expect(rates[2]).toBe(0);
  });
});

describe('addSample', () => {
  it('starts afresh when the total changes: the measuring pass does not dilute the speed', () => {
    const measuring = feed(steady(0, 0, 3000), 0);
    const copying = feed(steady(10 * MB, 3000, 4500), 1000 * MB, measuring);
    expect(copying.samples[0]).toEqual({ at: 3000, bytes: 0 });
    expect(bytesPerSecond(copying)).toBe(10 * MB);
  });

  it('starts afresh when the count goes back', () => {
    const meter = feed([[0, 0], [1000, 50 * MB], [2000, 100 * MB], [2100, 5 * MB]]);
    expect(meter.samples).toEqual([{ at: 2100, bytes: 5 * MB }]);
    expect(bytesPerSecond(meter)).toBeNull();
  });

  it('lets a sample of the same moment replace the newest', () => {
    const meter = feed([[0, 0], [1000, 10 * MB], [1000, 12 * MB]]);
    expect(meter.samples).toEqual([{ at: 0, bytes: 0 }, { at: 1000, bytes: 12 * MB }]);
  });

  it.each([
    ['older than the newest', 500, 30 * MB],
    ['a count that is not a number', 2000, NaN],
    ['a time that is not a number', NaN, 30 * MB],
  ])('ignores a sample %s', (_, at, bytes) => {
    const meter = feed([[0, 0], [1000, 20 * MB]]);
    expect(addSample(meter, at, bytes, 1000 * MB)).toBe(meter);
  });
});

describe('secondsLeft', () => {
  it.each([
    [0, 0, 100, null],
    [50, NaN, 10, null],
    [50, 100, null, null],
    [50, 100, 0, null],
    [50, 100, 10, 5],
    [100, 100, null, 0],
    [120, 100, 5, 0],
  ] as [number, number, number | null, number | null][])('%d of %d at %s -> %s', (done, total, rate, expected) => {
    expect(secondsLeft(done, total, rate)).toBe(expected);
  });
});
