import { describe, expect, it } from 'vitest';
import { runningLine } from '../src/logic/jobLines';
import { allLines } from '../src/logic/logBook';
import { bytesPerSecond } from '../src/logic/rate';
import { emptyPace } from '../src/logic/timeLeft';
import { initialState, jobFigures, reducer, type AppState, type OperationEvent } from '../src/state/appState';
import { createEventQueue, type Scheduler } from '../src/state/eventQueue';
import type { LogKind, OperationId, OperationState } from '../src/types';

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
  const running = reducer(initialState, { type: 'operationStarting', operation: 'copy', at: 1000 });

  it('shows the preparing header at 0 when an operation starts', () => {
    expect(running.operationRunning).toBe(true);
    expect(running.progress).toEqual({ percent: 0, text: 'Preparando operacion...' });
  });

  it.each([
    [true, 'Operacion completada sin errores.', 'Completado'],
    [false, 'Operacion finalizada con incidencias. Revisa el log.', 'Operación fallida'],
  ])('finished(%s) stops the job and writes its account and verdict after the job lines', (success, verdict, header) => {
    const after = run(running, [
      { kind: 'log', message: 'Calculando tamano total...' },
      { kind: 'progress', payload: { percent: 50, text: 'Copiando a' }, at: 2000 },
      { kind: 'progress', payload: { percent: 100, text: 'Completado' }, at: 3000 },
      { kind: 'finished', success, files: 30_000, bytes: 2.1 * 2 ** 30, at: 15_000 },
    ]);
    expect(after.operationRunning).toBe(false);
    expect(after.progress).toEqual({ percent: 100, text: header });
    expect(allLines(after.log)).toEqual([
      'Listo.',
      'Calculando tamano total...',
      'Copiados 30.000 archivos (2,1 GB) en 0:14.',
      verdict,
    ]);
  });

  it('keeps updating progress after the finished event', () => {
    const after = run(running, [
      { kind: 'finished', success: true, at: 2000 },
      { kind: 'progress', payload: { percent: 42, text: 'tarde' }, at: 2001 },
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

describe('the running job', () => {
  const MB = 1024 ** 2;
  const start = (operation: OperationId = 'copy', at = 1000) =>
    reducer(initialState, { type: 'operationStarting', operation, at });
  const progress = (processed: number, at: number, total = 100 * MB, files?: number): OperationEvent => ({
    kind: 'progress',
    payload: {
      percent: (processed / total) * 100,
      text: 'Copiando a.bin',
      processed_bytes: processed,
      total_bytes: total,
      ...(files === undefined ? {} : { files_done: files }),
    },
    at,
  });
  const line = (message: string, lineKind: LogKind = 'info'): OperationEvent => ({ kind: 'log', message, lineKind });
  const item = (path: string) => line(`Procesado: ${path}`, 'item');
  const figures = (state: AppState) => jobFigures(state.progress, state.job);

  it('tells the time left from files and bytes where the back end counts files, from the speed where not', () => {
    // A steady job of 100 files of 1 MB, one file every 100 ms.
    const events = (counted: boolean) =>
      Array.from({ length: 40 }, (_, i) => ({
        kind: 'progress' as const,
        payload: {
          percent: i,
          text: 'Copiando',
          processed_bytes: i * MB,
          total_bytes: 100 * MB,
          files_done: i,
          ...(counted ? { total_files: 100 } : {}),
        },
        at: 1000 + i * 100,
      }));
    const line = (counted: boolean, upTo: number) => {
      let state = start('copy', 1000);
      for (const event of events(counted).slice(0, upTo)) state = run(state, [event]);
      return runningLine(figures(state)!);
    };
    // 61 files and 61 MB left at 10 a second: either way about 6 s.
    expect(line(true, 40)).toMatch(/ · quedan 0:0[67] · /);
    expect(line(false, 40)).toMatch(/ · quedan 0:0[67] · /);
    // Under a second and a half in, only the speed tells anything.
    expect(line(true, 13)).toContain(' · quedan — · ');
    expect(line(false, 13)).toMatch(/ · quedan 0:\d\d · /);
  });

  it('starts with no figures until the back end tells a byte count', () => {
    const state = start('move', 5000);
    expect(state.job).toEqual({
      sources: [],
      destination: '',
      operation: 'move',
      startedAt: 5000,
      filesDone: 0,
      meter: { total: 0, samples: [] },
      pace: emptyPace,
    });
    expect(state.stopping).toBe(false);
    expect(figures(state)).toBeNull();
    const measuring = run(state, [progress(0, 5100, 0)]);
    expect(runningLine(figures(measuring)!)).toBeNull();
  });

  it('counts files by the kind of line and the count progress carries, never by the words', () => {
    let state = start();
    state = run(state, [line('Calculando tamano total...'), item('/a'), line('Error procesando /b: roto', 'error')]);
    state = run(state, [item('/c'), progress(MB, 1100), line('Procesado: /no-es-un-archivo'), item('/d')]);
    expect(state.job!.filesDone).toBe(3);
    expect(figures(state)!.files).toBe(3);
    // A file's line comes before the progress that counts it: the two agree.
    state = run(state, [progress(2 * MB, 1200, 100 * MB, 3)]);
    expect(state.job!.filesDone).toBe(3);
    // An archive's entries leave no line: the progress counts them.
    const extracting = run(start('extract'), [progress(MB, 1100, 100 * MB, 7), line('Descomprimiendo archivo: a.zip')]);
    expect(figures(extracting)!.files).toBe(7);
    expect(extracting.lineCounts).toEqual({ info: 1 });
  });

  it('takes the speed from arrival times, one sample a batch', () => {
    let state = start();
    for (let i = 0; i <= 20; i++) state = run(state, [progress(i * 5 * MB, 1000 + i * 100)]);
    expect(bytesPerSecond(state.job!.meter)).toBe(50 * MB);
    expect(runningLine(figures(state)!)).toBe('100,0 de 100,0 MB · 50,0 MB/s · quedan 0:00 · 0 archivos');
  });

  // Progress events reach the reducer thinned twice: the reader drops the
  // superseded ones of a batch, the queue keeps the newest of each run.
  it('gives the same figures however many progress events were dropped on the way', () => {
    const events: OperationEvent[] = [];
    for (let i = 0; i <= 300; i++) {
      events.push(progress(i * MB / 10, 1000 + i * 10, 40 * MB));
      if (i % 25 === 0) events.push(item(`/f${i}`));
    }
    let direct = start();
    for (const event of events) direct = run(direct, [event]);

    let queued = start();
    const frames: (() => void)[] = [];
    const scheduler: Scheduler = {
      frame: (cb) => (frames.push(cb), () => undefined),
      timer: () => () => undefined,
    };
    const queue = createEventQueue((batch) => (queued = run(queued, batch)), scheduler);
    events.forEach((event, i) => {
      if (i % 3 === 0 || event.kind !== 'progress' || i === events.length - 1) queue.push(event);
      if (i % 40 === 39) frames.splice(0).forEach((frame) => frame());
    });
    queue.flush();

    expect(queued.job!.filesDone).toBe(direct.job!.filesDone);
    expect(queued.progress).toEqual(direct.progress);
    expect(bytesPerSecond(queued.job!.meter)).toBeCloseTo(10 * MB, 0);
    expect(runningLine(figures(queued)!)).toBe(runningLine(figures(direct)!));
    expect(runningLine(figures(queued)!)).toBe('30,0 de 40,0 MB · 10,0 MB/s · quedan 0:01 · 13 archivos');
  });

  it('a tick takes a sample of the latest counts, so a standstill shows', () => {
    let state = start();
    for (let i = 0; i <= 10; i++) state = run(state, [progress(i * 2 * MB, 1000 + i * 100)]);
    expect(bytesPerSecond(state.job!.meter)).toBe(20 * MB);
    for (const at of [3000, 4000, 5000, 6000, 7000]) state = reducer(state, { type: 'tick', at });
    expect(bytesPerSecond(state.job!.meter)).toBe(0);
    expect(runningLine(figures(state)!)).toBe('20,0 de 100,0 MB · 0 B/s · quedan — · 0 archivos');
  });

  it.each([
    ['no job', initialState],
    ['a job without byte counts yet', start()],
  ])('a tick with %s changes nothing', (_, state) => {
    expect(reducer(state, { type: 'tick', at: 9000 })).toBe(state);
  });

  it.each([
    ['copy', 'Copiados 2 archivos (9,0 MB) en 0:04.'],
    ['move', 'Movidos 2 archivos (9,0 MB) en 0:04.'],
    ['extract', 'Extraídos 2 archivos (9,0 MB) en 0:04.'],
  ] as [OperationId, string][])(
    '%s: the closing line takes the finished counts and its arrival time, then the job is gone',
    (operation, closing) => {
      const state = run(start(operation, 1000), [
        item('/a'),
        progress(3 * MB, 2000),
        line('Operacion completada. Exitos: 1, Errores: 0.', 'summary'),
        { kind: 'finished', success: true, files: 2, bytes: 9 * MB, at: 5400 },
      ]);
      expect(allLines(state.log).slice(-3)).toEqual([
        'Operacion completada. Exitos: 1, Errores: 0.',
        closing,
        'Operacion completada sin errores.',
      ]);
      expect(state.job).toBeNull();
      expect(figures(state)).toBeNull();
    },
  );

  it("a finished event without counts is told with the page's own", () => {
    const state = run(start('copy', 0), [
      item('/a'),
      item('/b'),
      progress(1536, 500, 4096),
      { kind: 'finished', success: false, at: 61_000 },
    ]);
    expect(allLines(state.log).slice(-2)).toEqual([
      'Copiados 2 archivos (1,5 KB) en 1:01.',
      'Operacion finalizada con incidencias. Revisa el log.',
    ]);
  });

  it('the closing line counts the files kept and the links left out, and the next job only its own', () => {
    const lines = [
      item('/a'),
      line('Omitido (ya existe): b', 'skipped'),
      line('Omitido (ya existe): c', 'skipped'),
      line('Enlace omitido: d', 'link'),
      line('Operacion completada. Exitos: 1, Errores: 0.', 'summary'),
    ];
    const end: OperationEvent = { kind: 'finished', success: true, files: 1, bytes: MB, at: 3000 };
    const state = run(start('copy', 0), [...lines, end]);
    expect(allLines(state.log).slice(-2, -1)).toEqual(['Copiado 1 archivo (1,0 MB) en 0:03 · 2 omitidos · 1 enlace omitido.']);
    expect(state.lineCounts).toEqual({});
    const next = run(reducer(state, { type: 'operationStarting', operation: 'move', at: 4000 }), [
      line('Omitido (ya existe): e', 'skipped'),
      end,
    ]);
    expect(allLines(next.log).slice(-2, -1)).toEqual(['Movido 1 archivo (1,0 MB) en 0:00 · 1 omitido.']);
  });

  it.each([
    ['a move that succeeded', 'move', true, [], ['/nuevo']],
    ['a move that failed', 'move', false, [], ['/a', '/b', '/nuevo']],
    ['a move that kept files as asked', 'move', true, ['skipped'], ['/a', '/b', '/nuevo']],
    ['a copy', 'copy', true, [], ['/a', '/b', '/nuevo']],
  ] as [string, OperationId, boolean, LogKind[], string[]][])(
    'after %s the list holds %j',
    (_, operation, success, kinds, left) => {
      const listed = { ...initialState, sources: ['/a', '/b'] };
      const started = reducer(listed, { type: 'operationStarting', operation, at: 0, sources: ['/a', '/b'] });
      // Added while it ran (from another page's point of view, never this one's): not the job's.
      const more = reducer(started, { type: 'addSources', paths: ['/nuevo'] });
      const end = run(more, [
        ...kinds.map((kind) => line(`Omitido (ya existe): x`, kind)),
        { kind: 'finished', success, files: 2, bytes: 2, at: 10 },
      ]);
      expect(end.sources).toEqual(left);
    },
  );

  it('events of a job this page did not start get no figures and no closing line', () => {
    const state = run(initialState, [
      item('/a'),
      progress(MB, 100),
      { kind: 'finished', success: true, files: 1, bytes: MB, at: 900 },
    ]);
    expect(allLines(state.log)).toEqual(['Listo.', 'Procesado: /a', 'Operacion completada sin errores.']);
  });

  it('stopping lasts from the request to the finished event', () => {
    expect(reducer(initialState, { type: 'stopRequested' })).toBe(initialState);
    const stopping = reducer(start(), { type: 'stopRequested' });
    expect(stopping.stopping).toBe(true);
    expect(reducer(stopping, { type: 'stopFailed' }).stopping).toBe(false);
    const finished = run(stopping, [
      line('Operacion detenida por el usuario.', 'stopped'),
      { kind: 'finished', success: false, files: 0, bytes: 0, at: 2000 },
    ]);
    expect(finished).toMatchObject({ stopping: false, operationRunning: false, job: null });
    expect(reducer(stopping, { type: 'operationFailed' })).toMatchObject({ stopping: false, job: null });
  });
});

describe('the header after a job', () => {
  const start = () => reducer(initialState, { type: 'operationStarting', operation: 'copy', at: 0 });
  const line = (message: string, lineKind: LogKind = 'info'): OperationEvent => ({ kind: 'log', message, lineKind });
  const at40: OperationEvent = { kind: 'progress', payload: { percent: 40, text: 'Copiando a.bin' }, at: 10 };
  const end = (success: boolean): OperationEvent => ({ kind: 'finished', success, at: 20 });
  const summary = (errors: number) => line(`Operacion completada. Exitos: 1, Errores: ${errors}.`, 'summary');
  const stop = line('Operacion detenida por el usuario.', 'stopped');

  it.each([
    ['a fatal end', [at40, line('Error fatal: sin espacio', 'fatal'), end(false)], { percent: 40, text: 'Operación fallida' }, 'Fallida'],
    ['an end with errors', [at40, line('Error: el origen no existe: /b', 'error'), summary(1), end(false)], { percent: 40, text: 'Completado con errores' }, 'Con errores'],
    ['a stop', [at40, stop, summary(0), end(false)], { percent: 40, text: 'Operación detenida' }, 'Detenida'],
    ['a success', [at40, summary(0), end(true)], { percent: 40, text: 'Copiando a.bin' }, null],
  ] as const)('%s: the header tells it at the percent reached, the note until the next job', (_, events, header, note) => {
    // One event a batch and all in one batch tell the same.
    const oneByOne = events.reduce((state, event) => run(state, [event]), start());
    expect(oneByOne.progress).toEqual(header);
    expect(oneByOne.failedNote).toBe(note);
    expect(run(start(), [...events]).progress).toEqual(header);
    expect(run(start(), [...events]).failedNote).toBe(note);
    const next = reducer(oneByOne, { type: 'operationStarting', operation: 'move', at: 30 });
    expect(next.failedNote).toBeNull();
    expect(run(next, [summary(0), end(true)]).failedNote).toBeNull();
  });

  it('the words of a line tell nothing: a file named like the stop line or the summary is a file', () => {
    const named = [line('Procesado: /x/Operacion detenida por el usuario.', 'item'), line('Procesado: /x/Operacion completada. Exitos: 3, Errores: 0.', 'item')];
    expect(run(start(), [...named, end(false)]).progress.text).toBe('Operación fallida');
  });

  it("each job's header is told by its own lines", () => {
    const stopped = run(start(), [stop, summary(0), end(false)]);
    // A job from elsewhere, then one of this page: neither inherits the stop.
    const elsewhere = run(stopped, [line('Error fatal: no existe', 'fatal'), end(false)]);
    expect(elsewhere.progress.text).toBe('Operación fallida');
    const half = run(start(), [summary(2)]);
    const again = run(reducer(half, { type: 'operationStarting', operation: 'move', at: 30 }), [end(false)]);
    expect(again.progress).toEqual({ percent: 0, text: 'Operación fallida' });
    // A refused start is no job: the one in hand keeps what its lines told.
    expect(run(reducer(half, { type: 'operationFailed' }), [end(false)]).progress.text).toBe('Completado con errores');
  });
});

describe('a job that was running before the page saw it', () => {
  const account = (log: string[], progress: OperationState['progress'] = null, log_counts = {}): OperationState => ({
    running: true,
    progress,
    log,
    first_event_id: 1,
    last_event_id: log.length,
    log_counts,
  });
  const at30 = { percent: 30, text: 'Copiando grande.bin', processed_bytes: 30, total_bytes: 100 };
  const item = (path: string): OperationEvent => ({ kind: 'log', message: `Procesado: ${path}`, lineKind: 'item' });

  it('shows it running with its lines and progress until its finished event', () => {
    const resumed = reducer(initialState, {
      type: 'resumeJob',
      state: account(['Calculando tamano total...', 'Tamano total a procesar: 16384.00 MB'], at30, { info: 2 }),
      at: 100,
    });
    expect(resumed).toMatchObject({ operationRunning: true, progress: at30, job: null, stopping: false });
    expect(allLines(resumed.log)).toEqual(['Listo.', 'Calculando tamano total...', 'Tamano total a procesar: 16384.00 MB']);
    const ended = run(resumed, [
      { kind: 'log', message: 'Operacion detenida por el usuario.', lineKind: 'stopped' },
      { kind: 'log', message: 'Operacion completada. Exitos: 0, Errores: 0.', lineKind: 'summary' },
      { kind: 'finished', success: false, files: 0, bytes: 30, at: 5 },
    ]);
    expect(ended.operationRunning).toBe(false);
    expect(ended.progress).toEqual({ ...at30, text: 'Operación detenida' });
    // No closing line: this back end did not say which job it is or when it began.
    expect(allLines(ended.log).slice(-1)).toEqual(['Operacion finalizada con incidencias. Revisa el log.']);
  });

  it("the whole job's counts tell how it ended, though its lines came before the page", () => {
    const lines = ['Error: el origen no existe: /a', 'Operacion completada. Exitos: 1, Errores: 1.'];
    const resumed = reducer(initialState, { type: 'resumeJob', state: account(lines, null, { error: 1, summary: 1 }), at: 100 });
    expect(resumed.progress).toEqual({ percent: 0, text: 'Preparando operacion...' });
    expect(run(resumed, [{ kind: 'finished', success: false, at: 5 }]).progress.text).toBe('Completado con errores');
  });

  it('a job this page started keeps its timing and takes the whole count the back end has', () => {
    const own = run(reducer(initialState, { type: 'operationStarting', operation: 'copy', at: 0 }), [item('/a')]);
    const state = { ...account(['Procesado: /b', 'Procesado: /c'], null, { item: 3 }), files_done: 3 };
    const resumed = reducer(own, { type: 'resumeJob', state, at: 100 });
    expect(resumed.job).toMatchObject({ operation: 'copy', startedAt: 0, filesDone: 3 });
    expect(resumed.lineCounts).toEqual({ item: 3 });
    expect(resumed.progress).toEqual(own.progress);
  });

  it('one the back end names and times gets the figures and closing line of a job started here', () => {
    const found = { ...account(['Procesado: /a', 'Procesado: /b'], at30, { item: 2 }), operation: 'copy', elapsed_ms: 4000, files_done: 2 };
    const resumed = reducer(initialState, { type: 'resumeJob', state: found, at: 10_000 });
    expect(resumed.job).toMatchObject({ operation: 'copy', startedAt: 6000, filesDone: 2 });
    const later = run(resumed, [item('/c'), { kind: 'progress', payload: { ...at30, percent: 60, processed_bytes: 60 }, at: 11_000 }]);
    expect(jobFigures(later.progress, later.job)).toMatchObject({ processed: 60, total: 100, files: 3 });
    const ended = run(later, [
      { kind: 'log', message: 'Operacion completada. Exitos: 3, Errores: 0.', lineKind: 'summary' },
      { kind: 'finished', success: true, files: 3, bytes: 100, at: 12_000 },
    ]);
    expect(allLines(ended.log).slice(-2)).toEqual(['Copiados 3 archivos (100 B) en 0:06.', 'Operacion completada sin errores.']);
  });

  it('an end the page missed is shown from the finished payload the account holds', () => {
    const own = run(reducer(initialState, { type: 'operationStarting', operation: 'move', at: 0 }), [item('/a')]);
    const state: OperationState = {
      ...account(['Procesado: /b', 'Operacion detenida por el usuario.', 'Operacion completada. Exitos: 2, Errores: 0.'], at30, {
        item: 2,
        stopped: 1,
        summary: 1,
      }),
      running: false,
      files_done: 2,
      finished: { success: false, files: 2, bytes: 30 },
      finished_event_id: 9,
    };
    const ended = reducer(own, { type: 'resumeJob', state, at: 3000 });
    expect(ended).toMatchObject({ operationRunning: false, job: null, failedNote: 'Detenida', lineCounts: {} });
    expect(ended.progress.text).toBe('Operación detenida');
    expect(allLines(ended.log).slice(1)).toEqual([
      'Procesado: /a',
      'Procesado: /b',
      'Operacion detenida por el usuario.',
      'Operacion completada. Exitos: 2, Errores: 0.',
      'Movidos 2 archivos (30 B) en 0:03.',
      'Operacion finalizada con incidencias. Revisa el log.',
    ]);
  });

  it.each([
    ['where it writes', { destination: '/out' }, { operation: 'copy', sources: ['/src/b'], destination: '/out' }],
    ['an older back end', {}, null],
    ['a job that writes nowhere', { destination: '' }, null],
  ])('a failed end found after a reload offers its retry, knowing %s', (_, extra, retry) => {
    const state: OperationState = {
      ...account(['Procesado: /src/a/x', 'Error procesando b: Permission denied (os error 13)'], at30, { item: 1, error: 1 }),
      operation: 'copy',
      elapsed_ms: 2000,
      files_done: 1,
      running: false,
      finished: { success: false, files: 1, bytes: 30, failed: ['/src/b'] },
      finished_event_id: 5,
      ...extra,
    };
    expect(reducer(initialState, { type: 'resumeJob', state, at: 3000 }).retry).toEqual(retry);
  });

  it.each([
    ['an older back end', {}],
    ['no job named yet', { operation: '', elapsed_ms: 0, files_done: 0 }],
    ['an unknown job', { operation: 'zip', elapsed_ms: 10, files_done: 0 }],
    ['no time', { operation: 'move', files_done: 0 }],
  ])('%s: shown running without figures', (_, extra) => {
    const resumed = reducer(initialState, { type: 'resumeJob', state: { ...account(['x'], at30), ...extra }, at: 100 });
    expect(resumed).toMatchObject({ operationRunning: true, job: null });
  });

  it('a state with no job running and no end to show changes nothing', () => {
    const state: OperationState = { running: false, progress: at30, log: ['Procesado: /a'], first_event_id: 1, last_event_id: 9 };
    expect(reducer(initialState, { type: 'resumeJob', state, at: 100 })).toBe(initialState);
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
