import type { OperationEvent } from './appState';

// A big job sends hundreds of thousands of events; each is queued here and
// the whole queue is applied once per animation frame. A timer backs up the
// frame callback, which browsers pause while the page is hidden.
export interface EventQueue {
  push(event: OperationEvent): void;
  /** Applies whatever is queued right now (before a line the page writes itself). */
  flush(): void;
  dispose(): void;
}

export interface Scheduler {
  frame(callback: () => void): () => void;
  timer(callback: () => void, ms: number): () => void;
  /** Milliseconds on a steady clock; without it every frame counts as on time. */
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

const HIDDEN_PAGE_DELAY_MS = 250;

/** Lines drawn per frame at most; a burst beyond it spreads over the next frames. */
export const LINES_PER_FRAME = 1000;

// The allowance is for a frame of FRAME_MS. When frames come slower (a busy
// machine, a browser drawing in software) the page would fall further behind
// a fast job with every frame, so a late frame takes the lines of the frames
// it stood for, up to MAX_FRAMES_OWED of them.
export const FRAME_MS = 1000 / 60;
export const MAX_FRAMES_OWED = 3;

export function createEventQueue(
  apply: (events: OperationEvent[]) => void,
  scheduler: Scheduler = browserScheduler,
  linesPerFrame = LINES_PER_FRAME,
): EventQueue {
  let pending: OperationEvent[] = [];
  let cancels: (() => void)[] = [];
  let lastDrainAt: number | undefined;

  const schedule = () => {
    if (cancels.length === 0) cancels = [scheduler.frame(onFrame), scheduler.timer(onFrame, HIDDEN_PAGE_DELAY_MS)];
  };

  // Takes events in order until `limit` of them would add a line.
  const drain = (limit: number) => {
    cancels.forEach((cancel) => cancel());
    cancels = [];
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

  const onFrame = () => {
    const now = scheduler.now?.();
    const owed = now === undefined || lastDrainAt === undefined ? 1 : (now - lastDrainAt) / FRAME_MS;
    lastDrainAt = now;
    drain(Math.round(linesPerFrame * Math.min(MAX_FRAMES_OWED, Math.max(1, owed))));
  };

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
      cancels.forEach((cancel) => cancel());
      cancels = [];
      pending = [];
    },
  };
}
