import { describe, expect, it } from 'vitest';
import { createStreamActivity } from '../src/state/streamActivity';

function fakeClock() {
  let now = 0;
  const timers: { at: number; run: () => void }[] = [];
  return {
    scheduler: {
      now: () => now,
      timer(run: () => void, ms: number) {
        const entry = { at: now + ms, run };
        timers.push(entry);
        return () => timers.splice(timers.indexOf(entry) >>> 0, 1);
      },
    },
    advance(ms: number) {
      now += ms;
      for (let due = timers.find((t) => t.at <= now); due; due = timers.find((t) => t.at <= now)) {
        timers.splice(timers.indexOf(due), 1);
        due.run();
      }
    },
    pending: () => timers.length,
  };
}

describe('stream activity', () => {
  it('turns on with the first batch and off once none came for the quiet time', () => {
    const clock = fakeClock();
    const changes: boolean[] = [];
    const activity = createStreamActivity((on) => changes.push(on), clock.scheduler, 1000);
    activity.ping();
    expect(changes).toEqual([true]);
    for (let i = 0; i < 10; i++) {
      clock.advance(400); // batches keep coming: still on, told only once
      activity.ping();
    }
    expect(changes).toEqual([true]);
    clock.advance(999);
    expect(changes).toEqual([true]);
    clock.advance(1);
    expect(changes).toEqual([true, false]);
    expect(clock.pending()).toBe(0);
    activity.ping();
    expect(changes).toEqual([true, false, true]);
  });

  it('says nothing more once disposed', () => {
    const clock = fakeClock();
    const changes: boolean[] = [];
    const activity = createStreamActivity((on) => changes.push(on), clock.scheduler, 1000);
    activity.ping();
    activity.dispose();
    clock.advance(5000);
    expect(changes).toEqual([true]);
    expect(clock.pending()).toBe(0);
  });
});
