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
};

const HIDDEN_PAGE_DELAY_MS = 250;

/** Lines drawn per frame at most; a burst beyond it spreads over the next frames. */
export const LINES_PER_FRAME = 1000;

export function createEventQueue(
  apply: (events: OperationEvent[]) => void,
  scheduler: Scheduler = browserScheduler,
  linesPerFrame = LINES_PER_FRAME,
): EventQueue {
  let pending: OperationEvent[] = [];
  let cancels: (() => void)[] = [];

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

  const onFrame = () => drain(linesPerFrame);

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
