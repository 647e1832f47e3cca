import type { Scheduler } from './eventQueue';

// Tells whether the page is busy drawing a stream of events: on with the
// first batch, off once none has come for `quietMs`. The view uses it to shed
// costly decoration while it redraws every frame.
export interface StreamActivity {
  /** A batch of events was just applied. */
  ping(): void;
  dispose(): void;
}

export const QUIET_MS = 1000;

export function createStreamActivity(
  onChange: (active: boolean) => void,
  scheduler: Required<Pick<Scheduler, 'timer' | 'now'>>,
  quietMs = QUIET_MS,
): StreamActivity {
  let lastPing = 0;
  let cancel: (() => void) | undefined;

  const check = () => {
    const quietFor = scheduler.now() - lastPing;
    if (quietFor < quietMs) {
      cancel = scheduler.timer(check, quietMs - quietFor);
      return;
    }
    cancel = undefined;
    onChange(false);
  };

  return {
    ping() {
      lastPing = scheduler.now();
      if (cancel) return;
      cancel = scheduler.timer(check, quietMs);
      onChange(true);
    },
    dispose() {
      cancel?.();
      cancel = undefined;
    },
  };
}
