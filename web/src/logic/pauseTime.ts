// A paused job's figures stand still, and once it goes on the time it spent
// paused is left out: its samples move later by that much, so the speed and
// the time left read as if the pause had not been.
import type { RateMeter } from './rate';
import type { Pace } from './timeLeft';

export function meterAfterPause(meter: RateMeter, pausedMs: number): RateMeter {
  if (pausedMs <= 0 || meter.samples.length === 0) return meter;
  return { ...meter, samples: meter.samples.map((s) => ({ ...s, at: s.at + pausedMs })) };
}

export function paceAfterPause(pace: Pace, pausedMs: number): Pace {
  if (pausedMs <= 0 || !pace.last) return pace;
  return { ...pace, last: { ...pace.last, at: pace.last.at + pausedMs } };
}
