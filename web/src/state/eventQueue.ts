import type { OperationEvent } from './appState';

// A big job sends hundreds of thousands of events; each is queued here and
// the whole queue is applied once per animation frame, a bounded number of
// lines at a time. A timer backs up the frame callback, which browsers pause
// while the page is hidden.
export interface EventQueue {
  push(event: OperationEvent): void;
  /** Applies whatever is queued right now (before a line the page writes itself). */
  flush(): void;
  dispose(): void;
}

export interface Scheduler {
  frame(callback: () => void): () => void;
  timer(callback: () => void, ms: number): () => void;
  /** Milliseconds on a steady clock, for timing quiet spells. */
  now?(): number;
}

export const browserScheduler: Scheduler = {
  frame(callback) {
    const id = requestAnimationFrame(callback);
    return () => cancelAnimationFrame(id);
  },
  timer(callback, ms) {
    const id = setTimeout(callback, ms);
    return () => clearTimeout(id);
  },
  now: () => performance.now(),
};

/** Lines taken in per frame at most; a burst beyond it spreads over the next frames. */
export const LINES_PER_FRAME = 10_000;

// A frame that comes late (a busy machine) still takes no more than its
// allowance: more would make the next frame later still. The terminal draws
// only the lines in view, so a line taken in costs little more than keeping
// it; the allowance bounds the script's share of a frame (a few ms for
// 10,000 lines), and the queue catches up with a burst of a hundred thousand
// in ten frames.
// Only when frames stop altogether (a hidden page) does the timer draw the
// lines of all the frames it stands for. It waits long enough that it never
// runs ahead of a frame that is merely slow.
export const FRAME_MS = 1000 / 60;
export const NO_FRAME_DELAY_MS = 1000;

export function createEventQueue(
  apply: (events: OperationEvent[]) => void,
  scheduler: Scheduler = browserScheduler,
  linesPerFrame = LINES_PER_FRAME,
): EventQueue {
  let pending: OperationEvent[] = [];
  let cancels: (() => void)[] = [];

  const schedule = () => {
    if (cancels.length === 0) cancels = [scheduler.frame(onFrame), scheduler.timer(onNoFrame, NO_FRAME_DELAY_MS)];
  };
  const unschedule = () => {
    cancels.forEach((cancel) => cancel());
    cancels = [];
  };

  // Takes events in order until `limit` of them would add a line.
  const drain = (limit: number) => {
    unschedule();
    if (pending.length === 0) return;
    let count = pending.length;
    if (limit < pending.length) {
      let lines = 0;
      for (count = 0; count < pending.length; count++) {
        if (pending[count].kind !== 'progress' && ++lines > limit) break;
      }
    }
    const batch = count === pending.length ? pending : pending.slice(0, count);
    pending = count === pending.length ? [] : pending.slice(count);
    apply(batch);
    if (pending.length > 0) schedule();
  };

  // While events keep coming, the frame after one that applied some is left
  // to the browser: it only draws what is moving. Measured in WebKitGTK
  // without a GPU under a 100,000-file job: median frame 33 -> 27 ms,
  // longest 58-69 -> 48-56 ms, and the page takes half as much CPU from a
  // copy running beside it. The log still moves 30 times a second.
  let restNext = false;
  const onFrame = () => {
    if (restNext) {
      restNext = false;
      unschedule();
      if (pending.length > 0) schedule();
      return;
    }
    restNext = pending.length > 0;
    drain(linesPerFrame);
    // The next frame is awaited even with nothing queued, so that only the
    // frame right after this one rests.
    if (restNext) schedule();
  };
  const onNoFrame = () => drain(Math.round(linesPerFrame * (NO_FRAME_DELAY_MS / FRAME_MS)));

  return {
    push(event) {
      // Only the newest of a run of progress events is ever shown.
      const last = pending[pending.length - 1];
      if (event.kind === 'progress' && last?.kind === 'progress') pending[pending.length - 1] = event;
      else pending.push(event);
      schedule();
    },
    flush: () => drain(Infinity),
    dispose() {
      unschedule();
      pending = [];
    },
  };
}
