// What the view does when it is first shown, each time its event stream
// opens again, and when it goes away.
import type { EventHandler, StreamWatcher, UnlistenFn } from './bridge';
import { errorText } from './logic/errorText';
import { finishedCounts, type OperationEvent } from './state/appState';
import { orderAroundState, type HeldEvent } from './state/resumeOrder';
import type { FinishedPayload, LogPayload, OperationState, ProgressPayload } from './types';

export interface StartupDeps {
  listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  /** Hears of the stream's openings and losses; returns the way to stop hearing. */
  watchStream(watcher: StreamWatcher): () => void;
  onEvent(event: OperationEvent): void;
  log(line: string): void;
  refreshStatus(): void;
  setTimer(callback: () => void, ms: number): () => void;
  /** A steady clock (ms) that stamps progress and finished events as they arrive. */
  now(): number;
  /** Asks the back end for the running (or last) job. */
  operationState(): Promise<OperationState>;
  /** The page shows a job running. */
  showsJob(): boolean;
  /** Shows the job in hand as the back end accounts for it (see orderAroundState). */
  resumeJob(state: OperationState): void;
}

export const SHELL_NAME = 'Ondaria';

/**
 * Subscribes to the three events in order, then asks for the job that may be
 * running (a reload, a second window), and refreshes the drives just after
 * the first paint. Events are held from the first subscription until the
 * job's state is in, then applied around it (see orderAroundState): none is
 * lost, none shown twice. Every later opening of the stream does the same
 * (holds, asks, applies around the answer), so that whatever fell into the
 * gap — a job's end above all — is shown.
 */
export function startUp(deps: StartupDeps): () => void {
  let disposed = false;
  const unlisteners: UnlistenFn[] = [];
  let stopWatching = () => undefined as void;
  let held: HeldEvent[] | null = [];
  // The newest event number shown: the gap after a reconnection starts there.
  let lastShown = 0;
  // Each question is numbered; only the answer to the latest is used.
  let asked = 0;

  const show = ({ event, id }: HeldEvent) => {
    deps.onEvent(event);
    if (id !== null && id > lastShown) lastShown = id;
  };
  const pass = (event: OperationEvent, id: number | null) => {
    if (held) held.push({ event, id });
    else show({ event, id });
  };

  const subscriptions: [string, EventHandler<never>][] = [
    [
      'operation://progress',
      (e: { payload: ProgressPayload; id: number | null }) =>
        pass({ kind: 'progress', payload: e.payload, at: deps.now() }, e.id),
    ],
    [
      'operation://log',
      (e: { payload: LogPayload; id: number | null }) =>
        pass({ kind: 'log', message: e.payload.message, ...(e.payload.kind ? { lineKind: e.payload.kind } : {}) }, e.id),
    ],
    [
      'operation://finished',
      (e: { payload: FinishedPayload; id: number | null }) =>
        pass({ kind: 'finished', ...finishedCounts(e.payload), at: deps.now() }, e.id),
    ],
  ];

  // Holds the events from now on, asks for the job, and applies both.
  const catchUp = async () => {
    held ??= [];
    const question = ++asked;
    let state: OperationState | null = null;
    try {
      state = await deps.operationState();
    } catch (err) {
      if (!disposed && question === asked) deps.log(`No se pudo consultar la operación en curso: ${errorText(err)}`);
    }
    // A later opening asked again: its answer covers this one's events too.
    if (disposed || question !== asked) return;
    const { before, resume, after } = orderAroundState(held ?? [], state, lastShown, deps.showsJob());
    held = null;
    before.forEach(show);
    if (resume && state) {
      deps.resumeJob(resume);
      lastShown = Math.max(lastShown, state.last_event_id);
    }
    after.forEach(show);
  };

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
        waiting.forEach(show);
        deps.log(`No se pudo enlazar con el runtime de ${SHELL_NAME}: ${errorText(err)}`);
        return;
      }
    }
    // Watched before the question: a stream that opens again while it is
    // out asks again.
    stopWatching = deps.watchStream({
      opened: () => void catchUp(),
      lost: (error) => deps.log(`Se perdió la conexión con el proceso (${error.message}); se reconecta.`),
    });
    // Asked only once every event is held: whatever the job sends from
    // here on is in the answer or after it.
    await catchUp();
  })();

  const cancelTimer = deps.setTimer(() => deps.refreshStatus(), 0);

  return () => {
    disposed = true;
    cancelTimer();
    stopWatching();
    unlisteners.splice(0).forEach((unlisten) => void unlisten());
  };
}
