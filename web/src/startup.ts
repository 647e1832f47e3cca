// What the view does when it is first shown and when it goes away.
import type { EventHandler, UnlistenFn } from './bridge';
import type { OperationEvent } from './state/appState';
import { orderAroundState, type HeldEvent } from './state/resumeOrder';
import type { FinishedPayload, LogPayload, OperationState, ProgressPayload } from './types';

export interface StartupDeps {
  listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  onEvent(event: OperationEvent): void;
  log(line: string): void;
  refreshStatus(): void;
  setTimer(callback: () => void, ms: number): () => void;
  /** A steady clock (ms) that stamps progress and finished events as they arrive. */
  now(): number;
  /** Asks the back end for the running (or last) job. */
  operationState(): Promise<OperationState>;
  /** Shows a job that was running before this page saw its events. */
  resumeJob(state: OperationState): void;
}

// The counts a finished payload carries, where it carries them.
function finishedCounts({ files, bytes }: FinishedPayload): { files?: number; bytes?: number } {
  return {
    ...(typeof files === 'number' ? { files } : {}),
    ...(typeof bytes === 'number' ? { bytes } : {}),
  };
}

export const SHELL_NAME = 'Ondaria';

/**
 * Subscribes to the three events in order, then asks for the job that may be
 * running (a reload, a second window), and refreshes the drives just after
 * the first paint. Events are held from the first subscription until the
 * job's state is in, then applied around it (see orderAroundState): none is
 * lost, none shown twice.
 */
export function startUp(deps: StartupDeps): () => void {
  let disposed = false;
  const unlisteners: UnlistenFn[] = [];
  let held: HeldEvent[] | null = [];
  const pass = (event: OperationEvent, id: number | null) => {
    if (held) held.push({ event, id });
    else deps.onEvent(event);
  };

  const subscriptions: [string, EventHandler<never>][] = [
    [
      'operation://progress',
      (e: { payload: ProgressPayload; id: number | null }) =>
        pass({ kind: 'progress', payload: e.payload, at: deps.now() }, e.id),
    ],
    [
      'operation://log',
      (e: { payload: LogPayload; id: number | null }) => pass({ kind: 'log', message: e.payload.message, logKind: e.payload.kind }, e.id),
    ],
    [
      'operation://finished',
      (e: { payload: FinishedPayload; id: number | null }) =>
        pass({ kind: 'finished', success: e.payload.success, ...finishedCounts(e.payload), at: deps.now() }, e.id),
    ],
  ];

  void (async () => {
    for (const [name, handler] of subscriptions) {
      try {
        const unlisten = await deps.listen(name, handler);
        if (disposed) {
          void unlisten();
          return;
        }
        unlisteners.push(unlisten);
      } catch (err) {
        // Without the whole stream no job is asked for: one shown running
        // might never be seen to end. What came meanwhile goes on as it came.
        const waiting = held ?? [];
        held = null;
        if (disposed) return;
        waiting.forEach(({ event }) => deps.onEvent(event));
        deps.log(`No se pudo enlazar con el runtime de ${SHELL_NAME}: ${String(err)}`);
        return;
      }
    }
    // Asked only once every event is held: whatever the job sends from
    // here on is in the answer or after it.
    let state: OperationState | null = null;
    try {
      state = await deps.operationState();
    } catch (err) {
      if (!disposed) deps.log(`No se pudo consultar la operación en curso: ${String(err)}`);
    }
    if (disposed) return;
    const { before, after } = orderAroundState(held ?? [], state);
    held = null;
    before.forEach((event) => deps.onEvent(event));
    if (state?.running) deps.resumeJob(state);
    after.forEach((event) => deps.onEvent(event));
  })();

  const cancelTimer = deps.setTimer(() => deps.refreshStatus(), 0);

  return () => {
    disposed = true;
    cancelTimer();
    unlisteners.splice(0).forEach((unlisten) => void unlisten());
  };
}
