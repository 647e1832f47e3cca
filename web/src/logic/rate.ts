// Throughput of a running job from the byte counts its progress events
// carry, averaged over the last few seconds: the bytes between the oldest
// and newest sample of a sliding window, over the time between them.
//
// A window of samples rather than an average updated per event: events reach
// the page in uneven bursts (the stream comes in batches, and superseded
// progress events are dropped on the way), so a per-event average would weigh
// each moment by how many events happened to survive it. Two absolute counts
// and their times give the same answer however many events fell between them.

export interface RateSample {
  readonly at: number; // ms, on the page's steady clock
  readonly bytes: number;
}

export interface RateMeter {
  /** The job total the samples belong to; a new total starts them afresh. */
  readonly total: number;
  readonly samples: readonly RateSample[];
}

export const emptyMeter: RateMeter = { total: 0, samples: [] };

/** How far back the average reaches. */
export const RATE_WINDOW_MS = 5000;
/** Samples closer than this to the one before the newest replace the newest, bounding the window to a few dozen. */
export const SAMPLE_SPACING_MS = 250;
/** No speed is told from less time than this: the first moments of a job say little. */
export const MIN_SPAN_MS = 1000;

/**
 * The meter with `processed` of `total` bytes seen at `at`. A changed total
 * (the measuring pass gives way to the copy) or a count that went back
 * starts a fresh window; a sample older than the newest is ignored.
 */
export function addSample(meter: RateMeter, at: number, processed: number, total: number): RateMeter {
  const samples = meter.samples;
  const last = samples[samples.length - 1];
  if (![at, processed, total].every(Number.isFinite)) return meter;
  if (!last || total !== meter.total || processed < last.bytes) return { total, samples: [{ at, bytes: processed }] };
  if (at < last.at) return meter;
  const sample = { at, bytes: processed };
  const beforeLast = samples[samples.length - 2];
  const next =
    at === last.at || (beforeLast && at - beforeLast.at < SAMPLE_SPACING_MS)
      ? [...samples.slice(0, -1), sample]
      : [...samples, sample];
  // Keep one sample at or before the window's start, so the span covers all of it.
  let first = 0;
  while (next.length - first > 2 && next[first + 1].at <= at - RATE_WINDOW_MS) first += 1;
  return { total, samples: first > 0 ? next.slice(first) : next };
}

/** Bytes a second over the window; null until it spans MIN_SPAN_MS. */
export function bytesPerSecond(meter: RateMeter): number | null {
  const { samples } = meter;
  if (samples.length < 2) return null;
  const first = samples[0];
  const last = samples[samples.length - 1];
  const span = last.at - first.at;
  if (span < MIN_SPAN_MS) return null;
  return ((last.bytes - first.bytes) * 1000) / span;
}

/** Seconds until `total` at `rate`; 0 once done, null when it cannot be told (no total, no speed, a standstill). */
export function secondsLeft(processed: number, total: number, rate: number | null): number | null {
  if (!(total > 0)) return null;
  if (processed >= total) return 0;
  if (rate === null || !(rate > 0)) return null;
  return (total - processed) / rate;
}
