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

export function createEventQueue(
  apply: (events: OperationEvent[]) => void,
  scheduler: Scheduler = browserScheduler,
): EventQueue {
  let pending: OperationEvent[] = [];
  let cancels: (() => void)[] = [];

  const flush = () => {
    cancels.forEach((cancel) => cancel());
    cancels = [];
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    apply(batch);
  };

  return {
    push(event) {
      // Only the newest of a run of progress events is ever shown.
      const last = pending[pending.length - 1];
      if (event.kind === 'progress' && last?.kind === 'progress') pending[pending.length - 1] = event;
      else pending.push(event);
      if (cancels.length === 0) {
        cancels = [scheduler.frame(flush), scheduler.timer(flush, HIDDEN_PAGE_DELAY_MS)];
      }
    },
    flush,
    dispose() {
      cancels.forEach((cancel) => cancel());
      cancels = [];
      pending = [];
    },
  };
}
