import { describe, expect, it } from 'vitest';
import { trappedTabTarget } from '../src/logic/focusTrap';
import { jobAnnouncement } from '../src/logic/jobLines';
import { allLines } from '../src/logic/logBook';
import { initialState, reducer, type AppState, type OperationEvent } from '../src/state/appState';

const run = (state: AppState, events: OperationEvent[]) => reducer(state, { type: 'events', events });

describe('Tab inside the about dialog', () => {
  it.each([
    // count, current, backwards, expected
    [2, 0, false, 1],
    [2, 1, false, 0],
    [2, 0, true, 1],
    [2, 1, true, 0],
    [3, 1, true, 0],
    [2, -1, false, 0],
    [2, -1, true, 1],
    [1, 0, false, 0],
    [1, 0, true, 0],
    [0, -1, false, null],
  ] as [number, number, boolean, number | null][])('%i controls, from %i, backwards %s -> %s', (count, current, back, expected) => {
    expect(trappedTabTarget(count, current, back)).toBe(expected);
  });
});

describe('what a screen reader hears of a job', () => {
  it.each([
    [null, 'Copiados 3 archivos (14 B) en 0:03.', 'Operacion completada sin errores.',
      'Copiados 3 archivos (14 B) en 0:03. Operacion completada sin errores.'],
    ['Operación fallida', null, 'Operacion finalizada con incidencias. Revisa el log.',
      'Operación fallida. Operacion finalizada con incidencias. Revisa el log.'],
    [null, null, 'Operacion completada sin errores.', 'Operacion completada sin errores.'],
  ] as [string | null, string | null, string, string][])('%s / %s / %s', (header, closing, verdict, expected) => {
    expect(jobAnnouncement(header, closing, verdict)).toBe(expected);
  });

  const lines = (n: number): OperationEvent[] =>
    Array.from({ length: n }, (_, i) => ({ kind: 'log', message: `Procesado: f${i}`, lineKind: 'item' }) as OperationEvent);

  it('the terminal is quiet from the start of a job through its end; the end is told once', () => {
    const started = reducer(initialState, { type: 'operationStarting', operation: 'copy', at: 0 });
    expect(started.logQuiet).toBe(true);
    const midway = run(started, lines(1000));
    expect([midway.logQuiet, midway.announcement]).toEqual([true, null]);
    const ended = run(midway, [
      ...lines(10),
      { kind: 'log', message: 'Operacion completada. Exitos: 1009, Errores: 1.', lineKind: 'summary' },
      { kind: 'finished', success: false, files: 1010, bytes: 0, at: 4000 },
    ]);
    expect(ended.logQuiet).toBe(true);
    expect(ended.announcement).toEqual({
      text: 'Completado con errores. Copiados 1.010 archivos (0 B) en 0:04. Operacion finalizada con incidencias. Revisa el log.',
      seq: 1,
    });
    // The page's own next line is announced again.
    const next = reducer(ended, { type: 'log', lines: ['Archivo agregado: /a'] });
    expect([next.logQuiet, next.announcement?.seq]).toEqual([false, 1]);
    expect(allLines(next.log).at(-1)).toBe('Archivo agregado: /a');
  });

  it('a second job with the same end is told again', () => {
    const job = (state: AppState) =>
      run(reducer(state, { type: 'operationStarting', operation: 'copy', at: 0 }), [
        { kind: 'finished', success: true, files: 0, bytes: 0, at: 0 },
      ]);
    const first = job(initialState);
    const second = job(reducer(first, { type: 'log', lines: ['x'] }));
    expect(second.announcement?.text).toBe(first.announcement?.text);
    expect(second.announcement?.seq).toBe(2);
  });

  it("a job's lines stay quiet even when this page did not start it", () => {
    const streamed = run(initialState, [{ kind: 'log', message: 'Calculando tamano total...' }]);
    expect(streamed.logQuiet).toBe(true);
    const ended = run(streamed, [{ kind: 'finished', success: true, at: 0 }]);
    expect(ended.announcement?.text).toBe('Operacion completada sin errores.');
  });

  it('a refused start and lines of the page while idle leave the terminal announcing', () => {
    const started = reducer(initialState, { type: 'operationStarting', operation: 'move', at: 0 });
    expect(reducer(started, { type: 'operationFailed' }).logQuiet).toBe(false);
    expect(reducer(initialState, { type: 'log', lines: ['Lista de origenes limpiada.'] }).logQuiet).toBe(false);
    // While a job runs the page's own lines (a stop asked for) stay quiet too.
    expect(reducer(started, { type: 'log', lines: ['Deteniendo la operación…'] }).logQuiet).toBe(true);
  });
});
