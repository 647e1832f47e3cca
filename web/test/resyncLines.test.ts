import { describe, expect, it } from 'vitest';
import type { EventHandler, StreamWatcher } from '../src/bridge';
import { allLines } from '../src/logic/logBook';
import { startUp } from '../src/startup';
import { initialState } from '../src/state/appState';
import { createStore } from '../src/state/store';
import type { OperationState } from '../src/types';

// The start-up and every reopened stream wired to the page's real state:
// whatever the order in which lines, answers and reopenings come, each of the
// job's lines is in the terminal once, in the job's order.
const line = (id: number) => `Procesado: f${id}.bin`;
const ids = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** The job as the back end accounts for it after event `last` (events 1..last are all its lines). */
const jobAfter = (last: number): OperationState => ({
  running: true,
  progress: null,
  log: ids(1, last).map(line),
  log_event_ids: ids(1, last),
  first_event_id: 1,
  last_event_id: last,
  operation: 'copy',
  elapsed_ms: 100,
  files_done: last,
});

function page() {
  const store = createStore(initialState);
  const handlers = new Map<string, EventHandler<unknown>>();
  let watcher: StreamWatcher | null = null;
  const answers: ((state: OperationState) => void)[] = [];
  startUp({
    async listen<T>(name: string, handler: EventHandler<T>) {
      handlers.set(name, handler as EventHandler<unknown>);
      return async () => undefined;
    },
    watchStream(w) {
      watcher = w;
      return () => (watcher = null);
    },
    onEvent: (event) => store.dispatch({ type: 'events', events: [event] }),
    log: (text) => store.dispatch({ type: 'log', lines: [text] }),
    refreshStatus: () => undefined,
    setTimer: () => () => undefined,
    now: () => 0,
    operationState: () => new Promise((resolve) => answers.push(resolve)),
    showsJob: () => store.getState().operationRunning,
    resumeJob: (state) => store.dispatch({ type: 'resumeJob', state, at: 0 }),
  });
  return {
    /** Event `id` of the job, one of its lines, on the stream. */
    send: (id: number) => handlers.get('operation://log')!({ payload: { message: line(id), kind: 'item' }, id }),
    reopen: () => watcher!.opened(),
    /** Answers question `n` (from 0) with the job after event `last`. */
    answer: (n: number, last: number) => answers[n](jobAfter(last)),
    asked: () => answers.length,
    lines: () => allLines(store.getState().log).filter((text) => text.startsWith('Procesado: ')),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('lines of a running job across a reload and reopened streams', () => {
  it.each([
    [
      'a reload: lines on either side of the answer',
      async (p: ReturnType<typeof page>) => {
        [4, 5, 6, 7].forEach(p.send);
        p.answer(0, 5);
      },
    ],
    [
      'the stream reopens while the first question is out; the late first answer is ignored',
      async (p: ReturnType<typeof page>) => {
        [3, 4].forEach(p.send);
        p.reopen(); // 5 fell into the gap
        [6, 7].forEach(p.send);
        p.answer(1, 6);
        await settle();
        p.answer(0, 4);
      },
    ],
    [
      'the stream reopens after the job was shown; the gap and what follows come once',
      async (p: ReturnType<typeof page>) => {
        [2, 3].forEach(p.send);
        p.answer(0, 2);
        await settle();
        p.reopen(); // 4-5 fell into the gap
        [6, 7].forEach(p.send);
        p.answer(1, 6);
      },
    ],
    [
      'two reopenings answered newest first',
      async (p: ReturnType<typeof page>) => {
        p.answer(0, 1);
        await settle();
        [2].forEach(p.send);
        p.reopen();
        [4].forEach(p.send);
        p.reopen();
        [6, 7].forEach(p.send);
        p.answer(2, 6);
        await settle();
        p.answer(1, 4);
      },
    ],
  ] as const)('%s', async (_, happen) => {
    const p = page();
    await settle();
    expect(p.asked()).toBe(1);
    await happen(p);
    await settle();
    p.send(8);
    expect(p.lines()).toEqual(ids(1, 8).map(line));
  });
});
