import { describe, expect, it } from 'vitest';
import type { OperationEvent } from '../src/state/appState';
import { createEventQueue, FRAME_MS, NO_FRAME_DELAY_MS, type Scheduler } from '../src/state/eventQueue';

function manualScheduler() {
  const frames: (() => void)[] = [];
  const timers: (() => void)[] = [];
  const scheduler: Scheduler = {
    frame(cb) {
      frames.push(cb);
      return () => frames.splice(frames.indexOf(cb) >>> 0, 1);
    },
    timer(cb) {
      timers.push(cb);
      return () => timers.splice(timers.indexOf(cb) >>> 0, 1);
    },
  };
  return { scheduler, frames, timers };
}

const progress = (percent: number): OperationEvent => ({ kind: 'progress', payload: { percent, text: `p${percent}` }, at: percent });
const line = (message: string): OperationEvent => ({ kind: 'log', message });

describe('event queue', () => {
  it('applies everything queued since the last frame in one batch, in order', () => {
    const { scheduler, frames, timers } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler);
    queue.push(line('a'));
    queue.push(progress(1));
    queue.push(line('b'));
    queue.push({ kind: 'finished', success: true, at: 0 });
    expect(batches).toEqual([]);
    expect(frames.length).toBe(1);
    frames[0]();
    expect(batches).toEqual([[line('a'), progress(1), line('b'), { kind: 'finished', success: true, at: 0 }]]);
    // The next frame rests; after it nothing is awaited.
    frames.shift()!();
    expect(frames.length + timers.length).toBe(0);
    expect(batches.length).toBe(1);
  });

  it('keeps only the newest of consecutive progress events', () => {
    const { scheduler, frames } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler);
    for (let i = 0; i < 1000; i++) queue.push(progress(i / 10));
    queue.push(line('x'));
    queue.push(progress(50));
    queue.push(progress(60));
    frames[0]();
    expect(batches).toEqual([[progress(99.9), line('x'), progress(60)]]);
  });

  it('falls back to the timer when no frame comes (hidden page)', () => {
    const { scheduler, frames, timers } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler);
    queue.push(line('a'));
    timers[0]();
    expect(batches).toEqual([[line('a')]]);
    expect(frames.length).toBe(0);
  });

  it('flush applies at once and dispose drops what is pending', () => {
    const { scheduler, frames } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler);
    queue.flush();
    expect(batches).toEqual([]);
    queue.push(line('a'));
    queue.flush();
    expect(batches).toEqual([[line('a')]]);
    expect(frames.length).toBe(0);
    queue.push(line('b'));
    queue.dispose();
    expect(frames.length).toBe(0);
    queue.flush();
    expect(batches.length).toBe(1);
  });

  it('spreads a burst over frames, a few lines each, keeping the order', () => {
    const { scheduler, frames } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler, 2);
    const finished: OperationEvent = { kind: 'finished', success: true, at: 0 };
    [line('a'), progress(1), line('b'), line('c'), finished, progress(2)].forEach(queue.push);
    frames.shift()!();
    expect(batches).toEqual([[line('a'), progress(1), line('b')]]);
    frames.shift()!(); // the frame after one that applied rests
    expect(batches.length).toBe(1);
    expect(frames.length).toBe(1);
    frames.shift()!();
    expect(batches[1]).toEqual([line('c'), finished, progress(2)]);
    frames.shift()!(); // resting
    expect(frames.length).toBe(0);
  });

  it('flush takes the whole backlog regardless of the per-frame limit', () => {
    const { scheduler, frames } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler, 1);
    [line('a'), line('b'), line('c')].forEach(queue.push);
    queue.flush();
    expect(batches).toEqual([[line('a'), line('b'), line('c')]]);
    expect(frames.length).toBe(0);
  });

  it('gives a frame its allowance however late it comes; the timer, when no frame comes, that of every frame missed', () => {
    const { scheduler, frames, timers } = manualScheduler();
    let clock = 0;
    scheduler.now = () => clock;
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler, 2);
    const missed = Math.round(NO_FRAME_DELAY_MS / FRAME_MS);
    const total = 3 * 2 + 2 * missed + 3;
    for (let i = 0; i < total; i++) queue.push(line(`l${i}`));
    for (const late of [1, 3, 100]) {
      clock += late * FRAME_MS;
      frames.shift()!();
      expect(batches[batches.length - 1].length).toBe(2);
      frames.shift()!(); // resting
    }
    clock += NO_FRAME_DELAY_MS;
    frames.length = 0;
    timers.shift()!();
    expect(batches[batches.length - 1].length).toBe(2 * missed);
    frames.shift()!();
    expect(batches[batches.length - 1].length).toBe(2);
    frames.shift()!(); // resting
    frames.shift()!();
    expect(batches.flat()).toEqual(Array.from({ length: total }, (_, i) => line(`l${i}`)));
    frames.shift()!(); // resting
    expect(frames.length + timers.length).toBe(0);
  });

  it('rests the frame after one that applied events, and applies at the first frame after a quiet one', () => {
    const { scheduler, frames } = manualScheduler();
    const batches: OperationEvent[][] = [];
    const queue = createEventQueue((events) => batches.push(events), scheduler);
    queue.push(line('a'));
    frames.shift()!();
    expect(batches).toEqual([[line('a')]]);
    // A steady stream: what arrives meanwhile waits one frame more.
    queue.push(line('b'));
    frames.shift()!();
    expect(batches.length).toBe(1);
    queue.push(line('c'));
    frames.shift()!();
    expect(batches[1]).toEqual([line('b'), line('c')]);
    // The stream pauses: the resting frame comes, then nothing is awaited;
    // the next event is applied at the first frame.
    frames.shift()!();
    expect(frames.length).toBe(0);
    queue.push(line('d'));
    frames.shift()!();
    expect(batches[2]).toEqual([line('d')]);
  });
});
