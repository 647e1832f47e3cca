import { describe, expect, it } from 'vitest';
import { createActions } from '../src/actions';
import { deleteQuestion } from '../src/logic/deletion';
import { closingLine } from '../src/logic/jobLines';
import { allLines } from '../src/logic/logBook';
import { initialState, reducer, type AppState, type OperationEvent } from '../src/state/appState';
import { createStore } from '../src/state/store';
import { fakeBridge } from './fakeBridge';

function setup(commands: Record<string, unknown> = {}, state: Partial<AppState> = {}) {
  const fake = fakeBridge(commands);
  const store = createStore({ ...initialState, ...state });
  const actions = createActions({ bridge: fake.bridge, store, flushEvents: () => {}, queueEvent: () => {}, now: () => 0 });
  const lines = () => allLines(store.getState().log).slice(1);
  return { ...fake, store, actions, lines };
}

const COUNTS = { files: 1204, folders: 3, bytes: 2_202_009, links: 1, special: 0 };
const QUESTION =
  '¿Eliminar definitivamente 1.204 archivos y 3 carpetas (2,1 MB)? No pasan por la papelera y no se puede deshacer.';

describe('deleting the sources', () => {
  it('asks with what measure_sources counted, Cancelar by default', () => {
    expect(deleteQuestion(COUNTS)).toBe(QUESTION);
    expect(deleteQuestion({ files: 0, folders: 1, bytes: 0 })).toBe(
      '¿Eliminar definitivamente 0 archivos y 1 carpetas (0 B)? No pasan por la papelera y no se puede deshacer.',
    );
  });

  it('Eliminar starts the deletion with no destination', async () => {
    const t = setup({ measure_sources: COUNTS, start_operation: null }, { sources: ['/a', '/b'], destination: '/out' });
    t.choices.push(0);
    await t.actions.deleteSources();
    expect(t.calls).toEqual([
      { kind: 'invoke', command: 'measure_sources', args: { request: { sources: ['/a', '/b'] } } },
      { kind: 'choose', title: 'Ondaria', text: QUESTION, buttons: ['Eliminar', 'Cancelar'], defaultButton: 1 },
      {
        kind: 'invoke',
        command: 'start_operation',
        args: { request: { operation: 'delete', sources: ['/a', '/b'], destination: '' } },
      },
    ]);
    expect(t.lines()).toEqual(['Lanzando operacion delete.']);
    expect(t.store.getState().operationRunning).toBe(true);
  });

  it.each([
    ['Cancelar', 1],
    ['a closed question', null],
    ['a question that cannot be asked', new Error('sin pantalla')],
  ])('%s removes nothing and starts nothing', async (_, choice) => {
    const t = setup({ measure_sources: COUNTS, start_operation: null }, { sources: ['/a'] });
    t.choices.push(choice as number | null | Error);
    await t.actions.deleteSources();
    expect(t.calls.map((c) => (c.kind === 'invoke' ? c.command : c.kind))).toEqual(['measure_sources', 'choose']);
    expect(t.store.getState().operationRunning).toBe(false);
    expect(t.lines()).toEqual([]);
  });

  it('a count that fails says why and asks nothing', async () => {
    const t = setup(
      {
        measure_sources: () => {
          throw new Error('/a: No such file or directory (os error 2)');
        },
      },
      { sources: ['/a'] },
    );
    await t.actions.deleteSources();
    expect(t.calls.map((c) => c.kind)).toEqual(['invoke']);
    expect(t.lines()).toEqual(['No se pudo medir los origenes: /a: No such file or directory (os error 2)']);
  });

  it('with no sources alerts, and while a job runs does nothing', async () => {
    const empty = setup({});
    await empty.actions.deleteSources();
    expect(empty.calls).toEqual([{ kind: 'message', text: 'Agrega al menos un archivo o carpeta de origen.' }]);
    const busy = setup({}, { sources: ['/a'], operationRunning: true });
    await busy.actions.deleteSources();
    await busy.actions.scanSources();
    expect(busy.calls).toEqual([]);
  });

  it('a deletion that succeeds takes its sources off the list; one that fails keeps them', () => {
    const started = reducer({ ...initialState, sources: ['/a', '/b', '/c'] }, {
      type: 'operationStarting',
      operation: 'delete',
      at: 0,
      sources: ['/a', '/b'],
    });
    const end = (success: boolean): OperationEvent => ({ kind: 'finished', success, files: 2, bytes: 10, at: 1000 });
    expect(reducer(started, { type: 'events', events: [end(true)] }).sources).toEqual(['/c']);
    expect(reducer(started, { type: 'events', events: [end(false)] }).sources).toEqual(['/a', '/b', '/c']);
  });
});

describe('scanning for long paths', () => {
  const result = {
    count: 3,
    longest: 412,
    suggested: '/datos/hondo',
    covered: 2,
    longest_paths: [{ length: 412, path: '/datos/hondo/x' }],
  };

  it('starts a scan with no destination and asks nothing', async () => {
    const t = setup({ start_operation: null }, { sources: ['/datos'] });
    await t.actions.scanSources();
    expect(t.calls).toEqual([
      { kind: 'invoke', command: 'start_operation', args: { request: { operation: 'scan', sources: ['/datos'], destination: '' } } },
    ]);
  });

  it('keeps the result the finished event carries until the next scan starts', () => {
    const started = reducer(initialState, { type: 'operationStarting', operation: 'scan', at: 0, sources: ['/datos'] });
    const done = reducer(started, {
      type: 'events',
      events: [
        { kind: 'progress', payload: { percent: 100, text: 'Completado', files_done: 7, total_files: 7 }, at: 900 },
        { kind: 'finished', success: true, files: 0, bytes: 0, scan: result, at: 2000 },
      ],
    });
    expect(done.scan).toEqual(result);
    // The scan's own closing line: the paths it measured, nothing written.
    expect(allLines(done.log).at(-2)).toBe('Analizadas 7 rutas en 0:02.');
    const copy = reducer(done, { type: 'operationStarting', operation: 'copy', at: 0 });
    expect(copy.scan).toEqual(result);
    expect(reducer(done, { type: 'operationStarting', operation: 'scan', at: 0 }).scan).toBeNull();
  });

  it('the suggested folder goes into the short-access card', () => {
    const t = setup({});
    t.actions.useSuggestedFolder('/datos/hondo');
    expect(t.store.getState().deepFolder).toBe('/datos/hondo');
    expect(t.lines()).toEqual(['Carpeta para acceso corto: /datos/hondo']);
  });

  it('closing lines of a deletion and a scan', () => {
    expect(closingLine('delete', 3, 10, 1000)).toBe('Eliminados 3 archivos (10 B) en 0:01.');
    expect(closingLine('delete', 1, 0, 0)).toBe('Eliminado 1 archivo (0 B) en 0:00.');
    expect(closingLine('scan', 1, 0, 0)).toBe('Analizada 1 ruta en 0:00.');
  });
});
