// What the view does when it is first shown and when it goes away.
import type { EventHandler, UnlistenFn } from './bridge';
import type { OperationEvent } from './state/appState';
import type { FinishedPayload, LogPayload, ProgressPayload } from './types';

export interface StartupDeps {
  listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  onEvent(event: OperationEvent): void;
  log(line: string): void;
  refreshStatus(): void;
  setTimer(callback: () => void, ms: number): () => void;
  /** A steady clock (ms) that stamps progress and finished events as they arrive. */
  now(): number;
}

// The counts a finished payload carries, where it carries them.
function finishedCounts({ files, bytes }: FinishedPayload): { files?: number; bytes?: number } {
  return {
    ...(typeof files === 'number' ? { files } : {}),
    ...(typeof bytes === 'number' ? { bytes } : {}),
  };
}

export const SHELL_NAME = 'Ondaria';

/** Subscribes to the three events in order, then refreshes the drives just after the first paint. */
export function startUp(deps: StartupDeps): () => void {
  let disposed = false;
  const unlisteners: UnlistenFn[] = [];

  const subscriptions: [string, EventHandler<never>][] = [
    [
      'operation://progress',
      (e: { payload: ProgressPayload }) => deps.onEvent({ kind: 'progress', payload: e.payload, at: deps.now() }),
    ],
    ['operation://log', (e: { payload: LogPayload }) => deps.onEvent({ kind: 'log', message: e.payload.message })],
    [
      'operation://finished',
      (e: { payload: FinishedPayload }) =>
        deps.onEvent({ kind: 'finished', success: e.payload.success, ...finishedCounts(e.payload), at: deps.now() }),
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
        if (!disposed) deps.log(`No se pudo enlazar con el runtime de ${SHELL_NAME}: ${String(err)}`);
        return;
      }
    }
  })();

  const cancelTimer = deps.setTimer(() => deps.refreshStatus(), 0);

  return () => {
    disposed = true;
    cancelTimer();
    unlisteners.splice(0).forEach((unlisten) => void unlisten());
  };
}
