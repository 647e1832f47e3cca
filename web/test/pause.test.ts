import { describe, expect, it } from 'vitest';
import { createActions } from '../src/actions';
import { allLines } from '../src/logic/logBook';
import { bytesPerSecond } from '../src/logic/rate';
import { initialState, jobFigures, reducer, type AppState, type OperationEvent } from '../src/state/appState';
import { createStore } from '../src/state/store';
import type { OperationState } from '../src/types';
import { fakeBridge } from './fakeBridge';

const MiB = 2 ** 20;
const progress = (at: number, processed: number): OperationEvent => ({
  kind: 'progress',
  payload: { percent: (processed / (100 * MiB)) * 100, text: 'Copiando a', processed_bytes: processed, total_bytes: 100 * MiB, files_done: 0, total_files: 10 },
  at,
});

// A copy at 10 MiB/s for three seconds.
function copying(): AppState {
  let state = reducer(initialState, { type: 'operationStarting', operation: 'copy', at: 0 });
  state = reducer(state, { type: 'events', events: [progress(0, 0)] });
  state = reducer(state, { type: 'events', events: [progress(3000, 30 * MiB)] });
  return state;
}

describe('a paused job', () => {
  it('keeps its speed and figures while paused, and reads as if the pause had not been once resumed', () => {
    const before = copying();
    const speed = bytesPerSecond(before.job!.meter);
    expect(speed).toBeCloseTo(10 * MiB);
    const paused = reducer(before, { type: 'pauseChanged', paused: true, at: 3000 });
    // A minute of ticks and a late event from before the pause change nothing.
    let held = paused;
    for (let at = 4000; at <= 63_000; at += 1000) held = reducer(held, { type: 'tick', at });
    held = reducer(held, { type: 'events', events: [progress(3100, 31 * MiB)] });
    expect(jobFigures(held.progress, held.job)).toEqual({ ...jobFigures(held.progress, paused.job), processed: 31 * MiB });
    expect(bytesPerSecond(held.job!.meter)).toBe(speed);

    const resumed = reducer(held, { type: 'pauseChanged', paused: false, at: 63_000 });
    expect(resumed.pausedAt).toBeNull();
    const after = reducer(resumed, { type: 'events', events: [progress(64_000, 41 * MiB)] });
    // 41 MiB in four seconds of running: the paused minute is not counted.
    expect(bytesPerSecond(after.job!.meter)).toBeCloseTo((41 * MiB) / 4);
  });

  it.each([
    ['its end', { type: 'events', events: [{ kind: 'finished', success: false, at: 5000 }] }],
    ['a refused start', { type: 'operationFailed' }],
    ['a new job', { type: 'operationStarting', operation: 'move', at: 9000 }],
  ] as const)('is no longer paused after %s', (_, action) => {
    const paused = reducer(copying(), { type: 'pauseChanged', paused: true, at: 3000 });
    expect(reducer(paused, action as never).pausedAt).toBeNull();
  });

  it('is shown paused when the back end says so on a reload', () => {
    const found: OperationState = { running: true, progress: null, log: [], first_event_id: 1, last_event_id: 1, paused: true };
    expect(reducer(initialState, { type: 'resumeJob', state: found, at: 500 }).pausedAt).toBe(500);
    expect(reducer(initialState, { type: 'resumeJob', state: { ...found, paused: false }, at: 500 }).pausedAt).toBeNull();
  });

  it('cannot be paused with no job', () => {
    expect(reducer(initialState, { type: 'pauseChanged', paused: true, at: 1 })).toBe(initialState);
  });
});

function setup(commands: Record<string, unknown>, state: Partial<AppState> = {}) {
  const fake = fakeBridge(commands);
  const store = createStore({ ...initialState, ...state });
  const actions = createActions({ bridge: fake.bridge, store, flushEvents: () => {}, queueEvent: () => {}, now: () => 4200 });
  const lines = () => allLines(store.getState().log).slice(1);
  const invoked = () => fake.calls.flatMap((c) => (c.kind === 'invoke' ? [c] : []));
  return { ...fake, store, actions, lines, invoked };
}

describe('Pausar and Reanudar', () => {
  it('asks the back end, says so, and ask nothing twice', async () => {
    const t = setup({ pause_operation: null, resume_operation: null }, copying());
    await t.actions.pauseOperation();
    await t.actions.pauseOperation();
    expect(t.store.getState().pausedAt).toBe(4200);
    await t.actions.resumeOperation();
    expect(t.store.getState().pausedAt).toBeNull();
    expect(t.invoked().map((c) => c.command)).toEqual(['pause_operation', 'resume_operation']);
    expect(t.lines()).toEqual(['Pausando la operación…', 'Reanudando la operación…']);
  });

  it('takes the pause back and says why when the back end refuses it', async () => {
    const t = setup(
      {
        pause_operation: () => {
          throw new Error('sin conexion');
        },
      },
      copying(),
    );
    await t.actions.pauseOperation();
    expect(t.store.getState().pausedAt).toBeNull();
    expect(t.lines()).toEqual(['Pausando la operación…', 'No se pudo pausar la operación: sin conexion']);
  });

  it('does nothing with no job running or while it stops', async () => {
    for (const state of [initialState, { ...copying(), stopping: true }]) {
      const t = setup({ pause_operation: null }, state);
      await t.actions.pauseOperation();
      expect(t.invoked()).toEqual([]);
    }
  });
});

describe('Guardar registro', () => {
  it('saves every line of the terminal where the user chose', async () => {
    const t = setup({ save_log: null }, { log: reducer(initialState, { type: 'log', lines: ['Procesado: año.txt', 'Error procesando b: x'] }).log });
    t.saves.push('/home/u/registro-ondaria.txt');
    await t.actions.saveLog();
    expect(t.calls[0]).toEqual({ kind: 'save', title: 'Guardar registro', defaultName: 'registro-ondaria.txt' });
    expect(t.invoked()).toEqual([
      { kind: 'invoke', command: 'save_log', args: { path: '/home/u/registro-ondaria.txt', lines: ['Listo.', 'Procesado: año.txt', 'Error procesando b: x'] } },
    ]);
    expect(t.lines().at(-1)).toBe('Registro guardado en /home/u/registro-ondaria.txt (3 lineas).');
  });

  it.each([
    ['a cancelled picker saves nothing and says nothing', null, null, []],
    ['a picker that fails says so', new Error('sin pantalla'), null, ['Error eligiendo donde guardar el registro: sin pantalla']],
    ['a failed save says the back end text', '/x/r.txt', 'No se pudo guardar el registro en /x/r.txt: Permission denied (os error 13)', ['No se pudo guardar el registro en /x/r.txt: Permission denied (os error 13)']],
  ] as const)('%s', async (_, picked, failure, said) => {
    const t = setup({
      save_log: () => {
        if (failure) throw new Error(failure);
        return null;
      },
    });
    t.saves.push(picked);
    await t.actions.saveLog();
    expect(t.lines()).toEqual(said);
  });
});
