import { describe, expect, it } from 'vitest';
import { createActions } from '../src/actions';
import { allLines } from '../src/logic/logBook';
import { initialState, type AppState, type OperationEvent } from '../src/state/appState';
import { createStore } from '../src/state/store';
import { fakeBridge } from './fakeBridge';

// The destination holds none of the files a job would write unless a case says otherwise.
const NO_CONFLICTS = { find_conflicts: { count: 0, examples: [] } };

function setup(commands: Record<string, unknown> = {}, state: Partial<AppState> = {}, windows = false) {
  const fake = fakeBridge({ ...NO_CONFLICTS, ...commands });
  const store = createStore({ ...initialState, ...state });
  const queued: OperationEvent[] = [];
  const flushEvents = () => {
    if (queued.length) store.dispatch({ type: 'events', events: queued.splice(0) });
  };
  const actions = createActions({
    bridge: fake.bridge,
    store,
    flushEvents,
    queueEvent: (e) => queued.push(e),
    now: () => 4200,
    windows,
  });
  const lines = () => allLines(store.getState().log).slice(1); // without "Listo."
  const invoked = () => fake.calls.filter((c) => c.kind === 'invoke').map((c) => c.kind === 'invoke' && c.command);
  return { ...fake, store, actions, lines, invoked, queued };
}

// The bridge rejects with Error objects; the page shows their message alone.
const fail = (text: string) => () => {
  throw new Error(text);
};

describe('sources and destination', () => {
  it('adds picked files without duplicates but logs every pick', async () => {
    const t = setup({}, { sources: ['C:\\a.txt'] });
    t.picks.push(['C:\\b.txt', 'C:\\a.txt']);
    await t.actions.addFiles();
    expect(t.calls[0]).toEqual({
      kind: 'open',
      options: { directory: false, multiple: true, title: 'Seleccionar archivos de origen' },
    });
    expect(t.store.getState().sources).toEqual(['C:\\a.txt', 'C:\\b.txt']);
    expect(t.lines()).toEqual(['Archivo agregado: C:\\b.txt', 'Archivo agregado: C:\\a.txt']);
  });

  it('re-adding a listed folder writes its line again', async () => {
    const t = setup({}, { sources: ['C:\\d'] });
    t.picks.push('C:\\d');
    await t.actions.addFolder();
    expect(t.calls[0]).toEqual({
      kind: 'open',
      options: { directory: true, multiple: false, title: 'Seleccionar carpeta de origen' },
    });
    expect(t.store.getState().sources).toEqual(['C:\\d']);
    expect(t.lines()).toEqual(['Carpeta agregada: C:\\d']);
  });

  it.each([
    ['addFiles', 'Error abriendo el selector de archivos: sin pantalla'],
    ['addFolder', 'Error abriendo el selector de carpetas: sin pantalla'],
    ['chooseDestination', 'Error seleccionando el destino: sin pantalla'],
    ['chooseDeepFolder', 'Error seleccionando la carpeta profunda: sin pantalla'],
  ] as const)('%s: a failed picker writes one line', async (action, expected) => {
    const t = setup();
    t.picks.push(new Error('sin pantalla'));
    await t.actions[action]();
    expect(t.lines()).toEqual([expected]);
  });

  it.each(['addFiles', 'addFolder', 'chooseDestination', 'chooseDeepFolder'] as const)(
    '%s: a cancelled picker changes nothing',
    async (action) => {
      const t = setup();
      const before = t.store.getState();
      await t.actions[action]();
      expect(t.store.getState()).toBe(before);
    },
  );

  it('sets the destination and the deep folder with their lines and titles', async () => {
    const t = setup();
    t.picks.push('/out', ['/deep/folder']);
    await t.actions.chooseDestination();
    await t.actions.chooseDeepFolder();
    expect(t.store.getState().destination).toBe('/out');
    expect(t.store.getState().deepFolder).toBe('/deep/folder');
    expect(t.calls.map((c) => c.kind === 'open' && c.options.title)).toEqual([
      'Seleccionar carpeta de destino',
      'Seleccionar carpeta profunda',
    ]);
    expect(t.lines()).toEqual(['Destino establecido: /out', 'Carpeta para acceso corto: /deep/folder']);
  });

  it('clears the list', () => {
    const t = setup({}, { sources: ['a'] });
    t.actions.clearSources();
    expect(t.store.getState().sources).toEqual([]);
    expect(t.lines()).toEqual(['Lista de origenes limpiada.']);
  });

  it('takes one row off the list, and nothing while a job runs', () => {
    const t = setup({}, { sources: ['/a', '/b', '/c'] });
    t.actions.removeSource('/b');
    t.actions.removeSource('/zz');
    expect(t.store.getState().sources).toEqual(['/a', '/c']);
    expect(t.lines()).toEqual(['Origen quitado: /b']);
    t.store.dispatch({ type: 'operationStarting', operation: 'copy', at: 0 });
    t.actions.removeSource('/a');
    expect(t.store.getState().sources).toEqual(['/a', '/c']);
  });

  const refused = (path: string, example: string) =>
    `Destino no válido: «${path}» no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo ${example}) o usa Examinar.`;
  const LINUX = '/home/usuario/copia';
  const WINDOWS = 'C:\\Datos\\copia';

  it.each([
    [false, '/srv/copias', '/srv/copias', 'Destino establecido: /srv/copias'],
    [false, '/srv/a b/ ', '/srv/a b/ ', 'Destino establecido: /srv/a b/ '],
    [false, 'copias', 'copias', refused('copias', LINUX)],
    [false, './copias', './copias', refused('./copias', LINUX)],
    [false, 'C:\\Datos', 'C:\\Datos', refused('C:\\Datos', LINUX)],
    [false, '"/srv/x"', '"/srv/x"', refused('"/srv/x"', LINUX)],
    [true, 'D:\\Copias\\2024', 'D:\\Copias\\2024', 'Destino establecido: D:\\Copias\\2024'],
    [true, 'd:/copias', 'd:/copias', 'Destino establecido: d:/copias'],
    [true, '\\\\servidor\\datos', '\\\\servidor\\datos', 'Destino establecido: \\\\servidor\\datos'],
    [true, '"C:\\Mis datos"', 'C:\\Mis datos', 'Destino establecido: C:\\Mis datos'],
    [true, 'copias', 'copias', refused('copias', WINDOWS)],
    [true, '\\copias', '\\copias', refused('\\copias', WINDOWS)],
    [true, 'C:copias', 'C:copias', refused('C:copias', WINDOWS)],
    [true, '/srv/copias', '/srv/copias', refused('/srv/copias', WINDOWS)],
  ])('windows %s: typed %j is the destination %j', (windows, typed, destination, line) => {
    const t = setup({}, {}, windows);
    t.actions.typeDestination(typed);
    expect(t.store.getState().destination).toBe(destination);
    expect(t.lines()).toEqual([line]);
  });

  it('a typed destination that is already the one set, or an emptied field, writes no line', () => {
    const t = setup({}, { destination: '/out' });
    t.actions.typeDestination('/out');
    expect(t.lines()).toEqual([]);
    t.actions.typeDestination('');
    expect(t.store.getState().destination).toBe('');
    expect(t.lines()).toEqual([]);
  });
});

describe('starting an operation', () => {
  const ready = { sources: ['/src/a', '/src/b'], destination: '/out' };

  it.each([
    [{}, 'Agrega al menos un archivo o carpeta de origen.'],
    [{ sources: ['/a'] }, 'Selecciona una carpeta de destino.'],
    [{ destination: '/out' }, 'Agrega al menos un archivo o carpeta de origen.'],
    [
      { sources: ['/a'], destination: 'salida' },
      'Destino no válido: «salida» no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo /home/usuario/copia) o usa Examinar.',
    ],
  ])('alerts on missing input %j and calls nothing', async (state, alert) => {
    const t = setup({ start_operation: null }, state);
    await t.actions.startOperation('copy');
    expect(t.calls).toEqual([{ kind: 'message', text: alert }]);
    expect(t.lines()).toEqual([]);
    expect(t.store.getState().operationRunning).toBe(false);
  });

  it.each(['copy', 'extract'] as const)('%s starts at once with the whole request', async (operation) => {
    const t = setup({ start_operation: null }, ready);
    await t.actions.startOperation(operation);
    const request = { operation, ...ready };
    expect(t.calls).toEqual([
      { kind: 'invoke', command: 'find_conflicts', args: { request } },
      { kind: 'invoke', command: 'start_operation', args: { request } },
    ]);
    expect(t.lines()).toEqual([`Lanzando operacion ${operation}.`]);
    expect(t.store.getState().operationRunning).toBe(true);
    expect(t.store.getState().progress).toEqual({ percent: 0, text: 'Preparando operacion...' });
  });

  it('a start records the job and when it began', async () => {
    const t = setup({ start_operation: null }, ready);
    await t.actions.startOperation('extract');
    expect(t.store.getState().job).toMatchObject({ operation: 'extract', startedAt: 4200, filesDone: 0 });
  });

  it('move asks first; Cancel leaves everything as it was', async () => {
    const t = setup({ start_operation: null }, ready);
    const before = t.store.getState();
    t.answers.push(false);
    await t.actions.startOperation('move');
    expect(t.calls).toEqual([
      { kind: 'ask', text: 'La operacion mover eliminara el contenido original al finalizar. Deseas continuar?' },
    ]);
    expect(t.store.getState()).toBe(before);
  });

  it('clicks while the move question is open start nothing more', async () => {
    const t = setup({ start_operation: null }, ready);
    t.answers.push(true, true);
    const first = t.actions.startOperation('move');
    const second = t.actions.startOperation('move');
    const copy = t.actions.startOperation('copy');
    await Promise.all([first, second, copy]);
    expect(t.calls.filter((c) => c.kind === 'ask')).toHaveLength(1);
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
    expect(t.lines()).toEqual(['Lanzando operacion move.']);
    // Once the job runs, a start is refused until it ends.
    await t.actions.startOperation('copy');
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
  });

  it('move goes ahead after OK', async () => {
    const t = setup({ start_operation: null }, ready);
    t.answers.push(true);
    await t.actions.startOperation('move');
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
    expect(t.lines()).toEqual(['Lanzando operacion move.']);
  });

  it('a refused start re-enables the buttons and writes the error', async () => {
    const t = setup({ start_operation: fail('Operacion no soportada: copy') }, ready);
    await t.actions.startOperation('copy');
    expect(t.store.getState().operationRunning).toBe(false);
    expect(t.store.getState().progress.text).toBe('Preparando operacion...');
    expect(t.lines()).toEqual([
      'Lanzando operacion copy.',
      'No se pudo iniciar la operacion: Operacion no soportada: copy',
    ]);
  });

  it("the page's own lines come after events already received", async () => {
    const t = setup({}, ready);
    t.actions.onEvent({ kind: 'log', message: 'Procesado: /src/a' });
    t.actions.clearSources();
    expect(t.lines()).toEqual(['Procesado: /src/a', 'Lista de origenes limpiada.']);
  });
});

describe('files the destination already holds', () => {
  const ready = { sources: ['/src/fotos'], destination: '/out' };
  const found = { count: 2, examples: ['fotos/a.jpg', 'fotos/b.jpg'] };
  const question = '2 archivos ya existen en el destino:\nfotos/a.jpg\nfotos/b.jpg\n\n¿Qué quieres hacer?';

  it.each([
    ['Reemplazar los distintos', 0, 'changed'],
    ['Reemplazar todos', 1, 'replace'],
    ['Omitir', 2, 'skip'],
  ] as const)('%s starts the job with on_existing %s', async (_, choice, onExisting) => {
    const t = setup({ find_conflicts: found, start_operation: null }, ready);
    t.choices.push(choice);
    await t.actions.startOperation('copy');
    expect(t.calls.slice(1, 2)).toEqual([
      {
        kind: 'choose',
        title: 'Ondaria',
        text: question,
        buttons: ['Reemplazar los distintos', 'Reemplazar todos', 'Omitir', 'Cancelar'],
        defaultButton: 0,
      },
    ]);
    expect(t.calls[2]).toEqual({
      kind: 'invoke',
      command: 'start_operation',
      args: { request: { operation: 'copy', ...ready, on_existing: onExisting } },
    });
    expect(t.lines()).toEqual(['Lanzando operacion copy.']);
  });

  it.each([
    ['Cancelar', 3],
    ['the question closed', null],
    ['a question that cannot be shown', new Error('sin pantalla')],
  ])('%s starts nothing and writes nothing', async (_, choice) => {
    const t = setup({ find_conflicts: found, start_operation: null }, ready);
    const before = t.store.getState();
    t.choices.push(choice);
    await t.actions.startOperation('extract');
    expect(t.invoked()).toEqual(['find_conflicts']);
    expect(t.store.getState()).toBe(before);
  });

  it('a move is checked only after its own question, with the request it will start', async () => {
    const t = setup({ find_conflicts: found, start_operation: null }, ready);
    t.answers.push(false);
    await t.actions.startOperation('move');
    expect(t.calls.map((c) => c.kind)).toEqual(['ask']);
    t.answers.push(true);
    t.choices.push(2);
    await t.actions.startOperation('move');
    const request = { operation: 'move', ...ready };
    expect(t.calls.slice(1)).toEqual([
      { kind: 'ask', text: 'La operacion mover eliminara el contenido original al finalizar. Deseas continuar?' },
      { kind: 'invoke', command: 'find_conflicts', args: { request } },
      expect.objectContaining({ kind: 'choose' }),
      { kind: 'invoke', command: 'start_operation', args: { request: { ...request, on_existing: 'skip' } } },
    ]);
  });

  it('a check that fails leaves the account to the job, which keeps whatever is there', async () => {
    const t = setup({ find_conflicts: fail('Permiso denegado (os error 13)'), start_operation: null }, ready);
    await t.actions.startOperation('copy');
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
    expect(t.calls.filter((c) => c.kind === 'choose')).toEqual([]);
    expect(t.calls.at(-1)).toEqual({
      kind: 'invoke',
      command: 'start_operation',
      args: { request: { operation: 'copy', ...ready, on_existing: 'skip' } },
    });
    expect(t.lines().some((line) => line.includes('Permiso denegado'))).toBe(false);
  });

  it('clicks while the question is open start nothing more', async () => {
    const t = setup({ find_conflicts: found, start_operation: null }, ready);
    t.choices.push(0);
    await Promise.all([t.actions.startOperation('copy'), t.actions.startOperation('copy')]);
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
  });
});

describe('verifying and trying again what failed', () => {
  const ready = { sources: ['/src/a', '/src/b', '/src/c'], destination: '/out' };
  const failedJob = (failed: string[]): OperationEvent => ({
    kind: 'finished',
    success: false,
    files: 1,
    bytes: 4,
    failed,
    at: 9000,
  });

  it('the option adds verify to the request, and says when it changes', async () => {
    const t = setup({ start_operation: null }, ready);
    t.actions.setVerify(true);
    t.actions.setVerify(true);
    await t.actions.startOperation('copy');
    expect(t.calls.at(-1)).toEqual({
      kind: 'invoke',
      command: 'start_operation',
      args: { request: { operation: 'copy', ...ready, verify: true } },
    });
    t.actions.setVerify(false);
    expect(t.lines()).toEqual(['Verificación activada.', 'Lanzando operacion copy.', 'Verificación desactivada.']);
  });

  it('after failures, the same operation on the failed sources, replacing only what differs', async () => {
    const t = setup({ start_operation: null }, ready);
    await t.actions.startOperation('copy');
    t.store.dispatch({ type: 'setDestination', path: '/elsewhere' });
    t.actions.onEvent(failedJob(['/src/b', '/src/c']));
    t.actions.log('');
    expect(t.store.getState().retry).toEqual({ operation: 'copy', sources: ['/src/b', '/src/c'], destination: '/out' });
    t.store.dispatch({ type: 'setVerify', verify: true });
    await t.actions.retryFailed();
    expect(t.calls.at(-1)).toEqual({
      kind: 'invoke',
      command: 'start_operation',
      args: {
        request: { operation: 'copy', sources: ['/src/b', '/src/c'], destination: '/out', on_existing: 'changed', verify: true },
      },
    });
    expect(t.lines().slice(-2)).toEqual(['Reintentando los fallidos: 2 origenes.', 'Lanzando operacion copy.']);
    // Until the retry ends, what it retries stays (its button locked).
    expect(t.store.getState().retry).not.toBeNull();
    t.actions.onEvent({ kind: 'finished', success: true, files: 2, bytes: 8, failed: [], at: 9500 });
    t.actions.log('');
    expect(t.store.getState().retry).toBeNull();
  });

  it.each([
    ['a job without failures', { kind: 'finished', success: true, files: 3, bytes: 9, failed: [], at: 9000 }],
    ['a back end that does not say which failed', { kind: 'finished', success: false, files: 1, bytes: 4, at: 9000 }],
  ] as const)('%s offers no retry', async (_, finished) => {
    const t = setup({ start_operation: null }, ready);
    await t.actions.startOperation('copy');
    t.actions.onEvent(finished as OperationEvent);
    t.actions.log('');
    expect(t.store.getState().retry).toBeNull();
    await t.actions.retryFailed();
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
  });

  it('a move is asked about again before it is retried', async () => {
    const t = setup({ start_operation: null }, ready);
    t.answers.push(true);
    await t.actions.startOperation('move');
    t.actions.onEvent(failedJob(['/src/a']));
    t.actions.log('');
    t.answers.push(false);
    await t.actions.retryFailed();
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
    t.answers.push(true);
    await t.actions.retryFailed();
    expect(t.calls.at(-1)).toEqual({
      kind: 'invoke',
      command: 'start_operation',
      args: { request: { operation: 'move', sources: ['/src/a'], destination: '/out', on_existing: 'changed' } },
    });
  });
});

describe('stopping an operation', () => {
  const ready = { sources: ['/src/a'], destination: '/out' };
  const finished: OperationEvent = { kind: 'finished', success: false, files: 0, bytes: 0, at: 9000 };

  it('writes its line, asks the back end once and stays stopping until the job finishes', async () => {
    const t = setup({ start_operation: null, cancel_operation: null }, ready);
    await t.actions.startOperation('copy');
    await t.actions.stopOperation();
    await t.actions.stopOperation();
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation', 'cancel_operation']);
    expect(t.calls[2]).toEqual({ kind: 'invoke', command: 'cancel_operation', args: {} });
    expect(t.lines()).toEqual(['Lanzando operacion copy.', 'Deteniendo la operación…']);
    expect(t.store.getState()).toMatchObject({ stopping: true, operationRunning: true });
    t.actions.onEvent({ kind: 'log', message: 'Operacion detenida por el usuario.' });
    t.actions.onEvent(finished);
    t.store.dispatch({ type: 'events', events: t.queued.splice(0) });
    expect(t.store.getState()).toMatchObject({ stopping: false, operationRunning: false });
  });

  it('a failed call writes one line and lets the button be pressed again', async () => {
    const t = setup({ start_operation: null, cancel_operation: fail('sin respuesta') }, ready);
    await t.actions.startOperation('copy');
    await t.actions.stopOperation();
    expect(t.lines().slice(1)).toEqual(['Deteniendo la operación…', 'No se pudo detener la operación: sin respuesta']);
    expect(t.store.getState()).toMatchObject({ stopping: false, operationRunning: true });
    t.commands.cancel_operation = null;
    await t.actions.stopOperation();
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation', 'cancel_operation', 'cancel_operation']);
    expect(t.store.getState().stopping).toBe(true);
  });

  it('does nothing without a running job', async () => {
    const t = setup({ cancel_operation: null });
    await t.actions.stopOperation();
    expect(t.calls).toEqual([]);
    expect(t.lines()).toEqual([]);
  });

  it.each([
    ['accepted', null, ['cancel_operation'], ['Deteniendo la operación…']],
    [
      'refused',
      fail('No se ha definido un destino.'),
      [],
      ['Deteniendo la operación…', 'No se pudo iniciar la operacion: No se ha definido un destino.'],
    ],
  ])('pressed before the start was answered, waits for it (%s)', async (_, answer, afterStart, lines) => {
    let answerStart!: () => void;
    const started = new Promise<void>((resolve) => (answerStart = resolve));
    const start = () => started.then(() => (typeof answer === 'function' ? answer() : answer));
    const t = setup({ start_operation: start, cancel_operation: null }, ready);
    const starting = t.actions.startOperation('copy');
    await new Promise((r) => setTimeout(r, 0));
    const stopping = t.actions.stopOperation();
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation']);
    expect(t.store.getState().stopping).toBe(true);
    answerStart();
    await Promise.all([starting, stopping]);
    expect(t.invoked()).toEqual(['find_conflicts', 'start_operation', ...afterStart]);
    expect(t.lines().slice(1)).toEqual(lines);
    expect(t.store.getState().stopping).toBe(afterStart.length > 0);
  });
});

describe('shortcuts', () => {
  const status = (letters: string[], mappings: { letter: string; target: string }[] = []) => ({
    available_letters: letters,
    mappings,
  });

  it('refresh failure writes a line and keeps the state', async () => {
    const t = setup({ get_virtual_drive_status: fail('listado roto') });
    const before = t.store.getState();
    await t.actions.refreshStatus();
    expect(t.lines()).toEqual(['No se pudo consultar las unidades virtuales: listado roto']);
    expect(t.store.getState().availableLetters).toBe(before.availableLetters);
    expect(t.store.getState().selectedLetter).toBe('Z:');
  });

  it.each([
    [{}, 'Selecciona la carpeta que quieres abrir desde una ruta corta.'],
    [{ deepFolder: '/deep', selectedLetter: '' }, 'No hay letras de unidad libres para crear otro acceso.'],
  ])('create alerts on missing input %j', async (state, alert) => {
    const t = setup({}, state);
    await t.actions.createShortcut();
    expect(t.calls).toEqual([{ kind: 'message', text: alert }]);
    expect(t.store.getState().driveBusy).toBe(false);
  });

  it('create writes three lines in order, refreshing before opening', async () => {
    let busyDuringCall = false;
    const t = setup(
      {
        create_virtual_drive: (args: Record<string, unknown>) => {
          busyDuringCall = t.store.getState().driveBusy;
          const request = args.request as { letter: string; target: string };
          return { letter: request.letter, target: request.target };
        },
        get_virtual_drive_status: status(['Z:', 'X:'], [{ letter: 'Y:', target: '/deep' }]),
        open_virtual_drive: null,
        get_drive_root: '/run/user/1000/ondaria-drives/Y/',
      },
      { deepFolder: '/deep', selectedLetter: 'Y:', availableLetters: ['Z:', 'Y:'] },
    );
    await t.actions.createShortcut();
    expect(busyDuringCall).toBe(true);
    expect(t.calls).toEqual([
      { kind: 'invoke', command: 'create_virtual_drive', args: { request: { letter: 'Y:', target: '/deep' } } },
      { kind: 'invoke', command: 'get_virtual_drive_status', args: {} },
      { kind: 'invoke', command: 'open_virtual_drive', args: { letter: 'Y:' } },
      { kind: 'invoke', command: 'get_drive_root', args: { letter: 'Y:' } },
    ]);
    expect(t.lines()).toEqual([
      'Creando acceso corto Y:...',
      'Acceso Y: listo para: /deep',
      'Explorador abierto en /run/user/1000/ondaria-drives/Y/',
    ]);
    expect(t.store.getState()).toMatchObject({ driveBusy: false, selectedLetter: 'Z:', deepFolder: '/deep' });
    expect(t.store.getState().mappings).toEqual([{ letter: 'Y:', target: '/deep' }]);
  });

  it.each([
    [
      'the create fails',
      { create_virtual_drive: fail('La letra Z: ya esta en uso.') },
      ['create_virtual_drive'],
      ['Creando acceso corto Z:...', 'No se pudo crear la unidad virtual: La letra Z: ya esta en uso.'],
      [],
    ],
    [
      'the mapping is made but does not open',
      {
        create_virtual_drive: { letter: 'Z:', target: '/deep' },
        get_virtual_drive_status: status(['Y:'], [{ letter: 'Z:', target: '/deep' }]),
        open_virtual_drive: fail('explorer no arranca'),
      },
      ['create_virtual_drive', 'get_virtual_drive_status', 'open_virtual_drive'],
      [
        'Creando acceso corto Z:...',
        'Acceso Z: listo para: /deep',
        'Acceso Z: creado, pero no se pudo abrir: explorer no arranca',
      ],
      [{ letter: 'Z:', target: '/deep' }],
    ],
  ])('create stops with one error line when %s', async (_, commands, invoked, lines, mappings) => {
    const t = setup(commands, { deepFolder: '/deep' });
    await t.actions.createShortcut();
    expect(t.invoked()).toEqual(invoked);
    expect(t.lines()).toEqual(lines);
    expect(t.store.getState().mappings).toEqual(mappings);
    expect(t.store.getState().driveBusy).toBe(false);
  });

  it.each([
    // The line names the root the back end opened; Windows' own form when it cannot say.
    [null, 'W:\\', ['open_virtual_drive', 'get_drive_root'], ['Explorador abierto en W:\\']],
    [null, '/run/od/W/', ['open_virtual_drive', 'get_drive_root'], ['Explorador abierto en /run/od/W/']],
    [null, fail('Command get_drive_root not found'), ['open_virtual_drive', 'get_drive_root'], ['Explorador abierto en W:\\']],
    [fail('no existe'), '/run/od/W/', ['open_virtual_drive'], ['No se pudo abrir la unidad W:: no existe']],
  ])('open writes its line', async (answer, root, invoked, lines) => {
    const t = setup({ open_virtual_drive: answer, get_drive_root: root });
    await t.actions.openShortcut('W:');
    expect(t.invoked()).toEqual(invoked);
    expect(t.lines()).toEqual(lines);
    expect(t.store.getState().driveBusy).toBe(false);
  });

  it('remove asks; Cancel does nothing', async () => {
    const t = setup({ remove_virtual_drive: null });
    await t.actions.removeShortcut('W:');
    expect(t.calls).toEqual([{ kind: 'ask', text: 'Quieres quitar el acceso W:? No se borrara ningun archivo.' }]);
    expect(t.lines()).toEqual([]);
  });

  it('remove after OK removes, writes, refreshes', async () => {
    const t = setup({ remove_virtual_drive: null, get_virtual_drive_status: status(['Z:', 'W:']) });
    t.answers.push(true);
    await t.actions.removeShortcut('W:');
    expect(t.invoked()).toEqual(['remove_virtual_drive', 'get_virtual_drive_status']);
    expect(t.lines()).toEqual(['Acceso W: quitado.']);
    expect(t.store.getState().availableLetters).toEqual(['Z:', 'W:']);
    expect(t.store.getState().driveBusy).toBe(false);
  });

  it('remove failure writes one line and skips the refresh', async () => {
    const t = setup({ remove_virtual_drive: fail('no mapeada') });
    t.answers.push(true);
    await t.actions.removeShortcut('W:');
    expect(t.invoked()).toEqual(['remove_virtual_drive']);
    expect(t.lines()).toEqual(['No se pudo quitar la unidad W:: no mapeada']);
  });
});

describe('about record', () => {
  const info = { name: 'Ondaria', version: '0.2.0', license: 'MIT', copyright: '(c)', website: 'https://ondaria.app' };

  it.each([
    [info, info],
    [fail('caido'), null],
  ])('is asked for once whatever the answer', async (answer, stored) => {
    const t = setup({ about_info: answer });
    t.actions.openAbout();
    t.actions.loadAboutInfo();
    t.actions.loadAboutInfo();
    await new Promise((r) => setTimeout(r, 0));
    t.actions.closeAbout();
    t.actions.openAbout();
    t.actions.loadAboutInfo();
    expect(t.invoked()).toEqual(['about_info']);
    expect(t.store.getState().aboutInfo).toEqual(stored);
    expect(t.lines()).toEqual([]);
  });
});

describe('a job found running at start-up', () => {
  it('is shown after the events already queued, locking the operation buttons', () => {
    const t = setup();
    t.actions.onEvent({ kind: 'log', message: 'Procesado: /antes' });
    t.actions.resumeJob({
      running: true,
      progress: { percent: 50, text: 'Copiando b' },
      log: ['Procesado: /b'],
      first_event_id: 2,
      last_event_id: 3,
    });
    expect(t.queued).toEqual([]);
    expect(t.lines()).toEqual(['Procesado: /antes', 'Procesado: /b']);
    expect(t.store.getState()).toMatchObject({ operationRunning: true, progress: { percent: 50, text: 'Copiando b' } });
  });
});
