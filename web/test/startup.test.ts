import { describe, expect, it } from 'vitest';
import type { EventHandler, StreamWatcher } from '../src/bridge';
import type { OperationEvent } from '../src/state/appState';
import { startUp } from '../src/startup';
import type { OperationState } from '../src/types';

const idle: OperationState = { running: false, progress: null, log: [], first_event_id: 0, last_event_id: 0 };

function harness(failOn?: string) {
  const steps: string[] = [];
  const handlers = new Map<string, EventHandler<unknown>>();
  const events: OperationEvent[] = [];
  const timers: (() => void)[] = [];
  let clock = 0;
  let answer!: { resolve(state: OperationState): void; reject(err: unknown): void };
  let watcher: StreamWatcher | null = null;
  let showsJob = false;
  const stop = startUp({
    async listen<T>(name: string, handler: EventHandler<T>) {
      steps.push(`listen ${name}`);
      if (name === failOn) throw new Error('stream refused');
      handlers.set(name, handler as EventHandler<unknown>);
      return async () => {
        steps.push(`unlisten ${name}`);
      };
    },
    watchStream(w) {
      watcher = w;
      return () => {
        steps.push('unwatch');
        watcher = null;
      };
    },
    onEvent(e) {
      events.push(e);
      steps.push(`event ${e.kind === 'log' ? e.message : e.kind}`);
      if (e.kind === 'finished') showsJob = false;
    },
    showsJob: () => showsJob,
    log: (line) => steps.push(`log ${line}`),
    refreshStatus: () => steps.push('refresh'),
    setTimer(callback, ms) {
      steps.push(`timer ${ms}`);
      timers.push(callback);
      return () => steps.push('cancel timer');
    },
    now: () => (clock += 10),
    operationState() {
      steps.push('state');
      return new Promise((resolve, reject) => (answer = { resolve, reject }));
    },
    resumeJob: (state) => {
      steps.push(`resume ${state.log.join(',')}${state.finished ? ' finished' : ''}`);
      if (state.finished) showsJob = false;
      else if (state.running) showsJob = true;
    },
  });
  const send = (name: string, payload: unknown, id: number | null = null) =>
    handlers.get(`operation://${name}`)!({ payload, id });
  const line = (message: string, id: number | null = null) => send('log', { message }, id);
  return {
    steps,
    events,
    timers,
    stop,
    send,
    line,
    answer: (state: OperationState) => answer.resolve(state),
    /** The answer to the question out now, kept for later. */
    heldAnswer: () => {
      const { resolve } = answer;
      return (state: OperationState) => resolve(state);
    },
    refuse: (err: unknown) => answer.reject(err),
    /** The stream opens again after a gap. */
    reopen: () => watcher!.opened(),
    lose: (error: Error) => watcher!.lost(error),
    watching: () => watcher !== null,
    setShowsJob: (shows: boolean) => (showsJob = shows),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('start-up', () => {
  it('subscribes in order, then asks for the job; refreshes only when the zero timer fires', async () => {
    const h = harness();
    await settle();
    expect(h.steps).toEqual([
      'listen operation://progress',
      'timer 0',
      'listen operation://log',
      'listen operation://finished',
      'state',
    ]);
    h.timers[0]();
    expect(h.steps[h.steps.length - 1]).toBe('refresh');
  });

  it('turns each event into its queued effect, progress and finished stamped on arrival', async () => {
    const h = harness();
    await settle();
    h.answer(idle);
    await settle();
    h.send('progress', { percent: 5, text: 'x' });
    h.send('log', { message: 'm' });
    h.send('finished', { success: false });
    const counted = { percent: 6, text: 'y', processed_bytes: 60, total_bytes: 1000 };
    h.send('progress', counted);
    h.send('finished', { success: true, files: 3, bytes: 14 });
    expect(h.events).toEqual([
      { kind: 'progress', payload: { percent: 5, text: 'x' }, at: 10 },
      { kind: 'log', message: 'm' },
      { kind: 'finished', success: false, at: 20 },
      { kind: 'progress', payload: counted, at: 30 },
      { kind: 'finished', success: true, files: 3, bytes: 14, at: 40 },
    ]);
    // An older back end's finished event has no counts; none are made up.
    expect(Object.keys(h.events[2])).toEqual(['kind', 'success', 'at']);
  });

  const running = (first: number, last: number, log: string[]): OperationState => ({
    running: true,
    progress: { percent: 12, text: 'Copiando a.bin' },
    log,
    first_event_id: first,
    last_event_id: last,
  });

  it.each([
    ['no job: every held event after, nothing resumed', idle, ['event 1', 'event 2', 'event 3', 'event 4', 'event 5', 'event 6']],
    [
      'a job: the older events before it, those it holds dropped, the newer after',
      running(3, 5, ['3', '4', '5']),
      ['event 1', 'event 2', 'resume 3,4,5', 'event 6'],
    ],
    ['a job that had sent nothing yet', running(7, 6, []), ['event 1', 'event 2', 'event 3', 'event 4', 'event 5', 'event 6', 'resume ']],
    ['a job whose events all came before the stream', running(1, 6, ['1', '2', '3', '4', '5', '6']), ['resume 1,2,3,4,5,6']],
  ] as const)('%s', async (_, state, expected) => {
    const h = harness();
    await settle();
    // Events that come while the question is out wait for its answer.
    for (let id = 1; id <= 6; id++) h.line(String(id), id);
    expect(h.events).toEqual([]);
    h.answer(state);
    await settle();
    expect(h.steps.slice(5)).toEqual(expected);
    // From then on events pass straight through.
    h.line('7', 7);
    expect(h.steps[h.steps.length - 1]).toBe('event 7');
  });

  it('events before the subscriptions are all made are held too, and unnumbered ones go after', async () => {
    const h = harness();
    await Promise.resolve();
    h.send('progress', { percent: 1, text: 'x' }, 4);
    await settle();
    h.line('sin número');
    h.line('5', 5);
    h.answer(running(2, 4, ['2', '3']));
    await settle();
    expect(h.steps.slice(-3)).toEqual(['resume 2,3', 'event sin número', 'event 5']);
  });

  it('a question that fails is said once and the held events go on', async () => {
    const h = harness();
    await settle();
    h.line('1', 1);
    h.refuse(new Error('Command get_operation_state not found'));
    await settle();
    expect(h.steps.slice(5)).toEqual([
      'log No se pudo consultar la operación en curso: Command get_operation_state not found',
      'event 1',
    ]);
  });

  it('stops at a failed subscription with one line naming the runtime, and asks for no job', async () => {
    const h = harness('operation://log');
    // A progress event that came before the failure is not lost.
    h.send('progress', { percent: 3, text: 'x' }, 1);
    await settle();
    expect(h.steps.filter((s) => !s.startsWith('timer'))).toEqual([
      'listen operation://progress',
      'listen operation://log',
      'event progress',
      'log No se pudo enlazar con el runtime de Ondaria: stream refused',
    ]);
    h.send('progress', { percent: 4, text: 'y' }, 2);
    expect(h.steps[h.steps.length - 1]).toBe('event progress');
  });

  it('releases the subscriptions and the timer when the view goes away', async () => {
    const h = harness();
    await settle();
    h.stop();
    expect(h.watching()).toBe(false);
    expect(h.steps.slice(-5)).toEqual([
      'cancel timer',
      'unwatch',
      'unlisten operation://progress',
      'unlisten operation://log',
      'unlisten operation://finished',
    ]);
    // An answer after that changes nothing.
    h.line('1', 1);
    h.answer(running(1, 1, ['1']));
    await settle();
    expect(h.steps.some((s) => s.startsWith('resume') || s.startsWith('event'))).toBe(false);
  });
});

describe('a stream that opens again', () => {
  const job = (over: Partial<OperationState>): OperationState => ({
    running: true,
    progress: null,
    log: [],
    first_event_id: 1,
    last_event_id: 0,
    ...over,
  });
  // Lines 1-3 of a job shown, the stream drops, the job sends 4-6 and ends at 7.
  const started = async () => {
    const h = harness();
    await settle();
    h.answer(job({ log: [], last_event_id: 0 }));
    await settle();
    for (let id = 1; id <= 3; id++) h.line(String(id), id);
    h.steps.length = 0;
    return h;
  };
  const ended = job({
    running: false,
    log: ['1', '2', '3', '4', '5', '6'],
    log_event_ids: [1, 2, 3, 4, 5, 6],
    last_event_id: 7,
    finished: { success: true, files: 3, bytes: 9 },
    finished_event_id: 7,
  });

  it('asks again and shows the lines and the end that fell into the gap, once', async () => {
    const h = await started();
    h.lose(new Error('network error'));
    h.reopen();
    // The new stream's events wait for the answer like those at start-up.
    h.line('8', 8);
    h.answer(ended);
    await settle();
    expect(h.steps).toEqual([
      'log Se perdió la conexión con el proceso (network error); se reconecta.',
      'state',
      'resume 4,5,6 finished',
      'event 8',
    ]);
  });

  it('a job still running resumes from the first line the page had not shown', async () => {
    const h = await started();
    h.reopen();
    h.line('5', 5);
    h.line('6', 6);
    h.answer(job({ log: ['1', '2', '3', '4', '5'], log_event_ids: [1, 2, 3, 4, 5], last_event_id: 5 }));
    await settle();
    expect(h.steps).toEqual(['state', 'resume 4,5', 'event 6']);
  });

  it('an end the page has already seen is not shown again, and a page with no job shows none', async () => {
    const h = await started();
    h.send('finished', { success: true }, 7);
    h.reopen();
    h.answer(ended);
    await settle();
    expect(h.steps).toEqual(['event finished', 'state']);

    const idle = await started();
    idle.setShowsJob(false);
    idle.reopen();
    idle.answer(ended);
    await settle();
    expect(idle.steps).toEqual(['state']);
  });

  it('only the answer to the latest opening is used; the events of both wait for it', async () => {
    const h = await started();
    h.reopen();
    const first = h.heldAnswer();
    h.line('5', 5);
    h.reopen();
    h.line('6', 6);
    first(job({ log: ['1', '2', '3'], log_event_ids: [1, 2, 3], last_event_id: 3 }));
    await settle();
    expect(h.steps).toEqual(['state', 'state']);
    h.answer(job({ log: ['1', '2', '3', '4', '5'], log_event_ids: [1, 2, 3, 4, 5], last_event_id: 5 }));
    await settle();
    expect(h.steps).toEqual(['state', 'state', 'resume 4,5', 'event 6']);
  });
});
