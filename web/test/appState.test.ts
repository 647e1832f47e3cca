import { describe, expect, it } from 'vitest';
import { allLines } from '../src/logic/logBook';
import { initialState, reducer, type AppState, type OperationEvent } from '../src/state/appState';

const run = (state: AppState, events: OperationEvent[]) => reducer(state, { type: 'events', events });

describe('initial state', () => {
  it('starts ready with Z: proposed', () => {
    expect(allLines(initialState.log)).toEqual(['Listo.']);
    expect(initialState.progress).toEqual({ percent: 0, text: 'Esperando operación…' });
    expect(initialState.availableLetters).toEqual(['Z:']);
    expect(initialState.selectedLetter).toBe('Z:');
  });
});

describe('operation events', () => {
  const running = reducer(initialState, { type: 'operationStarting' });

  it('shows the preparing header at 0 when an operation starts', () => {
    expect(running.operationRunning).toBe(true);
    expect(running.progress).toEqual({ percent: 0, text: 'Preparando operacion...' });
  });

  it.each([
    [true, 'Operacion completada sin errores.'],
    [false, 'Operacion finalizada con incidencias. Revisa el log.'],
  ])('finished(%s) stops the job and writes its verdict after the job lines', (success, verdict) => {
    const after = run(running, [
      { kind: 'log', message: 'Calculando tamano total...' },
      { kind: 'progress', payload: { percent: 50, text: 'Copiando a' } },
      { kind: 'progress', payload: { percent: 100, text: 'Completado' } },
      { kind: 'finished', success },
    ]);
    expect(after.operationRunning).toBe(false);
    expect(after.progress).toEqual({ percent: 100, text: 'Completado' });
    expect(allLines(after.log)).toEqual(['Listo.', 'Calculando tamano total...', verdict]);
  });

  it('keeps updating progress after the finished event', () => {
    const after = run(running, [
      { kind: 'finished', success: true },
      { kind: 'progress', payload: { percent: 42, text: 'tarde' } },
    ]);
    expect(after.operationRunning).toBe(false);
    expect(after.progress).toEqual({ percent: 42, text: 'tarde' });
  });

  it('a failed start leaves the preparing header and re-enables the buttons', () => {
    const after = reducer(running, { type: 'operationFailed' });
    expect(after.operationRunning).toBe(false);
    expect(after.progress).toEqual({ percent: 0, text: 'Preparando operacion...' });
  });
});

describe('drive status', () => {
  it.each([
    ['Z:', ['Z:', 'Y:'], 'Z:'],
    ['Z:', ['Y:', 'X:'], 'Y:'],
    ['Z:', [], ''],
  ])('selection %s after refresh with %j is %j', (selected, letters, expected) => {
    const state = { ...initialState, selectedLetter: selected };
    const mappings = [{ letter: 'W:', target: '/deep' }];
    const after = reducer(state, { type: 'driveStatus', status: { available_letters: letters, mappings } });
    expect(after.selectedLetter).toBe(expected);
    expect(after.availableLetters).toEqual(letters);
    expect(after.mappings).toEqual(mappings);
  });
});
