// What each control does: checks, back-end calls and the lines they leave in
// the terminal. Everything reaches the back end through `bridge`, so these
// run the same against the real server and against a test double.
import { choiceDeletes, DELETE_BUTTONS, DELETE_DEFAULT, DELETE_TITLE, deleteQuestion } from './logic/deletion';
import { CONFLICT_BUTTONS, CONFLICT_DEFAULT, CONFLICT_TITLE, conflictQuestion, onExistingFor, type Conflicts, type OnExisting } from './logic/conflicts';
import { isAbsolutePath, onWindows, relativeDestinationLine, typedDestination } from './logic/destination';
import { errorText } from './logic/errorText';
import { allLines } from './logic/logBook';
import { toPathList } from './logic/sources';
import type { OperationEvent } from './state/appState';
import type { Store } from './state/store';
import type {
  AboutInfo,
  DriveMapping,
  OpenDialogAnswer,
  OpenDialogOptions,
  OperationId,
  OperationRequest,
  OperationState,
  SourceCounts,
  VirtualDriveStatus,
} from './types';

export const SAVE_LOG_TITLE = 'Guardar registro';
export const SAVE_LOG_NAME = 'registro-ondaria.txt';

export interface Bridge {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  openDialog(options: OpenDialogOptions): Promise<OpenDialogAnswer>;
  message(text: string): Promise<void>;
  ask(text: string): Promise<boolean>;
  /** A question with its own buttons: the index chosen, null when it was closed. */
  choose(title: string, text: string, buttons: readonly string[], defaultButton: number): Promise<number | null>;
  /** The native save picker: the path chosen (a file there was agreed to be replaced), null on cancel. */
  save(title: string, defaultName: string): Promise<string | null>;
}

export interface Actions {
  refreshStatus(): Promise<void>;
  addFiles(): Promise<void>;
  addFolder(): Promise<void>;
  clearSources(): void;
  /** Takes one row off the sources list. */
  removeSource(path: string): void;
  chooseDestination(): Promise<void>;
  /** The destination as typed or pasted into its field, once the field is left or Enter pressed. */
  typeDestination(text: string): void;
  startOperation(operation: OperationId): Promise<void>;
  /** The last job's operation again, on its sources that failed, replacing only what differs. */
  retryFailed(): Promise<void>;
  /** "Verificar los datos copiados", for the jobs started from now on. */
  setVerify(verify: boolean): void;
  /** Asks with what the sources hold, then removes them for good. */
  deleteSources(): Promise<void>;
  /** Finds the paths below the source folders too long for Windows. */
  scanSources(): Promise<void>;
  /** Puts a scan's proposed folder into the short-access card. */
  useSuggestedFolder(path: string): void;
  /** Asks the running job to stop; its finished event ends the stopping state. */
  stopOperation(): Promise<void>;
  /** Holds the running job where it is, or lets it go on. */
  pauseOperation(): Promise<void>;
  resumeOperation(): Promise<void>;
  /** Every line of the terminal into a file the user picks. */
  saveLog(): Promise<void>;
  chooseDeepFolder(): Promise<void>;
  selectLetter(letter: string): void;
  createShortcut(): Promise<void>;
  openShortcut(letter: string): Promise<void>;
  removeShortcut(letter: string): Promise<void>;
  openAbout(): void;
  closeAbout(): void;
  /** Asks for the about record the first time only; a failure is not retried. */
  loadAboutInfo(): void;
  /** A line the page writes about itself, after any queued event lines. */
  log(line: string): void;
  /** Event effects; queued so a flood of events costs one update per frame. */
  onEvent(event: OperationEvent): void;
  /** Shows a job the back end was running before this page saw it, after any queued events. */
  resumeJob(state: OperationState): void;
}

export interface ActionDeps {
  bridge: Bridge;
  store: Store;
  /** Applies queued events first, so the page's own lines land after them. */
  flushEvents: () => void;
  queueEvent: (event: OperationEvent) => void;
  /** The steady clock (ms) that events are stamped with; the job's duration is measured on it. */
  now?: () => number;
  /** Paths follow Windows' rules (the page runs on Windows). */
  windows?: boolean;
}

export function createActions({
  bridge,
  store,
  flushEvents,
  queueEvent,
  now = () => performance.now(),
  windows = typeof navigator !== 'undefined' && onWindows(navigator.userAgent),
}: ActionDeps): Actions {
  const { dispatch, getState } = store;


  const log = (...lines: string[]) => {
    flushEvents();
    dispatch({ type: 'log', lines });
  };

  // Alerts stop the handler; a message box that cannot be shown has nothing to add.
  const alert = (text: string) => {
    bridge.message(text).catch(() => undefined);
  };

  // A question that cannot be asked counts as a "no": nothing is moved or removed unasked.
  const confirm = (text: string) => bridge.ask(text).catch(() => false);

  const pick = async (options: OpenDialogOptions, failurePrefix: string): Promise<string[] | null> => {
    try {
      return toPathList(await bridge.openDialog(options));
    } catch (err) {
      log(failurePrefix + errorText(err));
      return null;
    }
  };

  let aboutRequested = false;
  // A move's question is open: every other start waits for its answer.
  let confirming = false;
  // The start call while it is under way: a stop asked for before the back
  // end has the job would find nothing to stop, and the job would run on.
  let starting: Promise<unknown> | null = null;

  // Shown at once; taken back, and said, when the back end refused it.
  const setPaused = async (paused: boolean) => {
    const state = getState();
    if (!state.operationRunning || state.stopping || paused === (state.pausedAt !== null)) return;
    dispatch({ type: 'pauseChanged', paused, at: now() });
    log(paused ? 'Pausando la operación…' : 'Reanudando la operación…');
    if (starting) await starting.catch(() => undefined);
    if (!getState().operationRunning) return;
    try {
      await bridge.invoke<null>(paused ? 'pause_operation' : 'resume_operation', {});
    } catch (err) {
      dispatch({ type: 'pauseChanged', paused: !paused, at: now() });
      log((paused ? 'No se pudo pausar la operación: ' : 'No se pudo reanudar la operación: ') + errorText(err));
    }
  };

  // What to do with files the destination already holds: undefined when
  // there are none (the request stays as it always was), null when nothing
  // is to start (the user cancelled). A check that fails starts the job
  // keeping whatever is there: the job then reports the same failure in its
  // own words (a refused start, a fatal error), and if it runs after all it
  // still replaces nothing the user was not asked about.
  const askAboutExisting = async (request: OperationRequest): Promise<OnExisting | null | undefined> => {
    let conflicts: Conflicts;
    try {
      conflicts = await bridge.invoke<Conflicts>('find_conflicts', { request });
    } catch {
      return 'skip';
    }
    const count = Number(conflicts?.count);
    if (!(count > 0)) return undefined;
    const examples = Array.isArray(conflicts.examples)
      ? conflicts.examples.filter((e): e is string => typeof e === 'string')
      : [];
    // A question that cannot be asked counts as Cancelar: nothing is written over unasked.
    const choice = await bridge
      .choose(CONFLICT_TITLE, conflictQuestion({ count, examples, capped: conflicts.capped, folders: conflicts.folders }), CONFLICT_BUTTONS, CONFLICT_DEFAULT)
      .catch(() => null);
    return onExistingFor(choice);
  };

  const launch = async (request: OperationRequest) => {
    const { operation } = request;
    dispatch({ type: 'operationStarting', operation, at: now(), sources: request.sources, destination: request.destination });
    log('Lanzando operacion ' + operation + '.');
    const call = bridge.invoke<null>('start_operation', { request });
    starting = call;
    try {
      await call;
    } catch (err) {
      dispatch({ type: 'operationFailed' });
      log('No se pudo iniciar la operacion: ' + errorText(err));
    } finally {
      if (starting === call) starting = null;
    }
  };

  const refreshStatus = async () => {
    try {
      const status = await bridge.invoke<VirtualDriveStatus>('get_virtual_drive_status');
      dispatch({ type: 'driveStatus', status });
    } catch (err) {
      log('No se pudo consultar las unidades virtuales: ' + errorText(err));
    }
  };

  // Where the opened root really is (on Linux a folder, not "Z:\\"); the
  // letter's root as Windows writes it when the back end cannot say.
  const openedPlace = (letter: string) =>
    bridge.invoke<string>('get_drive_root', { letter }).catch(() => letter + '\\');

  return {
    refreshStatus,

    async addFiles() {
      const picked = await pick(
        { directory: false, multiple: true, title: 'Seleccionar archivos de origen' },
        'Error abriendo el selector de archivos: ',
      );
      if (!picked || picked.length === 0) return;
      dispatch({ type: 'addSources', paths: picked });
      log(...picked.map((path) => 'Archivo agregado: ' + path));
    },

    async addFolder() {
      const picked = await pick(
        { directory: true, multiple: false, title: 'Seleccionar carpeta de origen' },
        'Error abriendo el selector de carpetas: ',
      );
      if (!picked || picked.length === 0) return;
      dispatch({ type: 'addSources', paths: [picked[0]] });
      log('Carpeta agregada: ' + picked[0]);
    },

    clearSources() {
      dispatch({ type: 'clearSources' });
      log('Lista de origenes limpiada.');
    },

    removeSource(path) {
      if (getState().operationRunning || !getState().sources.includes(path)) return;
      dispatch({ type: 'removeSource', path });
      log('Origen quitado: ' + path);
    },

    typeDestination(text) {
      const path = typedDestination(text, windows);
      if (path === getState().destination) return;
      dispatch({ type: 'setDestination', path });
      if (path === '') return;
      log(isAbsolutePath(path, windows) ? 'Destino establecido: ' + path : relativeDestinationLine(path, windows));
    },

    async chooseDestination() {
      const picked = await pick(
        { directory: true, multiple: false, title: 'Seleccionar carpeta de destino' },
        'Error seleccionando el destino: ',
      );
      if (!picked || picked.length === 0) return;
      dispatch({ type: 'setDestination', path: picked[0] });
      log('Destino establecido: ' + picked[0]);
    },

    async startOperation(operation) {
      // Where the questions are not modal to the page (a browser, the Edge
      // app window), the buttons stay live while one is open: a second click
      // must not start a second job.
      if (confirming || getState().operationRunning) return;
      if (getState().sources.length === 0) return alert('Agrega al menos un archivo o carpeta de origen.');
      const chosen = getState().destination;
      if (chosen === '') return alert('Selecciona una carpeta de destino.');
      if (!isAbsolutePath(chosen, windows)) return alert(relativeDestinationLine(chosen, windows));
      confirming = true;
      let request: OperationRequest;
      try {
        if (operation === 'move') {
          const accepted = await confirm(
            'La operacion mover eliminara el contenido original al finalizar. Deseas continuar?',
          );
          if (!accepted) return;
        }
        const { sources, destination, verify } = getState();
        const onExisting = await askAboutExisting({ operation, sources, destination });
        if (onExisting === null) return;
        request = {
          operation,
          sources,
          destination,
          ...(onExisting && { on_existing: onExisting }),
          ...(verify && { verify: true }),
        };
      } finally {
        confirming = false;
      }
      await launch(request);
    },

    async retryFailed() {
      const retry = getState().retry;
      if (!retry || confirming || getState().operationRunning) return;
      const { operation, destination } = retry;
      const sources = [...retry.sources];
      confirming = true;
      try {
        if (operation === 'move') {
          const accepted = await confirm(
            'La operacion mover eliminara el contenido original al finalizar. Deseas continuar?',
          );
          if (!accepted) return;
        }
      } finally {
        confirming = false;
      }
      log(`Reintentando los fallidos: ${sources.length === 1 ? '1 origen' : `${sources.length} origenes`}.`);
      // Only what is missing or differs is done again.
      const { verify } = getState();
      await launch({ operation, sources, destination, on_existing: 'changed', ...(verify && { verify: true }) });
    },

    setVerify(verify) {
      if (getState().verify === verify) return;
      dispatch({ type: 'setVerify', verify });
      log(verify ? 'Verificación activada.' : 'Verificación desactivada.');
    },

    async deleteSources() {
      if (confirming || getState().operationRunning) return;
      if (getState().sources.length === 0) return alert('Agrega al menos un archivo o carpeta de origen.');
      confirming = true;
      let sources: string[];
      try {
        sources = getState().sources;
        let counts: SourceCounts;
        try {
          counts = await bridge.invoke<SourceCounts>('measure_sources', { request: { sources } });
        } catch (err) {
          return log('No se pudo medir los origenes: ' + errorText(err));
        }
        // A question that cannot be asked counts as Cancelar: nothing is removed unasked.
        const choice = await bridge
          .choose(DELETE_TITLE, deleteQuestion(counts), DELETE_BUTTONS, DELETE_DEFAULT)
          .catch(() => null);
        if (!choiceDeletes(choice)) return;
      } finally {
        confirming = false;
      }
      await launch({ operation: 'delete', sources, destination: '' });
    },

    async scanSources() {
      if (confirming || getState().operationRunning) return;
      if (getState().sources.length === 0) return alert('Agrega al menos una carpeta de origen.');
      await launch({ operation: 'scan', sources: getState().sources, destination: '' });
    },

    useSuggestedFolder(path) {
      if (path === '') return;
      dispatch({ type: 'setDeepFolder', path });
      log('Carpeta para acceso corto: ' + path);
    },

    async stopOperation() {
      if (!getState().operationRunning || getState().stopping) return;
      dispatch({ type: 'stopRequested' });
      log('Deteniendo la operación…');
      if (starting) await starting.catch(() => undefined);
      // A refused start has already ended the job and said why.
      if (!getState().operationRunning) return;
      try {
        await bridge.invoke<null>('cancel_operation', {});
      } catch (err) {
        dispatch({ type: 'stopFailed' });
        log('No se pudo detener la operación: ' + errorText(err));
      }
    },

    async pauseOperation() {
      await setPaused(true);
    },

    async resumeOperation() {
      await setPaused(false);
    },

    async saveLog() {
      let path: string | null;
      try {
        path = await bridge.save(SAVE_LOG_TITLE, SAVE_LOG_NAME);
      } catch (err) {
        log('Error eligiendo donde guardar el registro: ' + errorText(err));
        return;
      }
      if (!path) return;
      // The lines as they are now; those that come meanwhile are the next save's.
      const lines = allLines(getState().log);
      try {
        await bridge.invoke<null>('save_log', { path, lines });
        log(`Registro guardado en ${path} (${lines.length} lineas).`);
      } catch (err) {
        log(errorText(err));
      }
    },

    async chooseDeepFolder() {
      const picked = await pick(
        { directory: true, multiple: false, title: 'Seleccionar carpeta profunda' },
        'Error seleccionando la carpeta profunda: ',
      );
      if (!picked || picked.length === 0) return;
      dispatch({ type: 'setDeepFolder', path: picked[0] });
      log('Carpeta para acceso corto: ' + picked[0]);
    },

    selectLetter(letter) {
      dispatch({ type: 'selectLetter', letter });
    },

    async createShortcut() {
      const { deepFolder, selectedLetter } = getState();
      if (deepFolder === '') return alert('Selecciona la carpeta que quieres abrir desde una ruta corta.');
      if (selectedLetter === '') return alert('No hay letras de unidad libres para crear otro acceso.');
      dispatch({ type: 'driveBusy', busy: true });
      log('Creando acceso corto ' + selectedLetter + '...');
      try {
        let mapping: DriveMapping;
        try {
          mapping = await bridge.invoke<DriveMapping>('create_virtual_drive', {
            request: { letter: selectedLetter, target: deepFolder },
          });
        } catch (err) {
          return log('No se pudo crear la unidad virtual: ' + errorText(err));
        }
        log('Acceso ' + mapping.letter + ' listo para: ' + mapping.target);
        await refreshStatus();
        // The mapping is there (and listed) whether or not it opens.
        try {
          await bridge.invoke<null>('open_virtual_drive', { letter: mapping.letter });
        } catch (err) {
          return log('Acceso ' + mapping.letter + ' creado, pero no se pudo abrir: ' + errorText(err));
        }
        log('Explorador abierto en ' + (await openedPlace(mapping.letter)));
      } finally {
        dispatch({ type: 'driveBusy', busy: false });
      }
    },

    async openShortcut(letter) {
      dispatch({ type: 'driveBusy', busy: true });
      try {
        await bridge.invoke<null>('open_virtual_drive', { letter });
        log('Explorador abierto en ' + (await openedPlace(letter)));
      } catch (err) {
        log('No se pudo abrir la unidad ' + letter + ': ' + errorText(err));
      } finally {
        dispatch({ type: 'driveBusy', busy: false });
      }
    },

    async removeShortcut(letter) {
      const accepted = await confirm('Quieres quitar el acceso ' + letter + '? No se borrara ningun archivo.');
      if (!accepted) return;
      dispatch({ type: 'driveBusy', busy: true });
      try {
        await bridge.invoke<null>('remove_virtual_drive', { letter });
        log('Acceso ' + letter + ' quitado.');
        await refreshStatus();
      } catch (err) {
        log('No se pudo quitar la unidad ' + letter + ': ' + errorText(err));
      } finally {
        dispatch({ type: 'driveBusy', busy: false });
      }
    },

    openAbout() {
      dispatch({ type: 'aboutOpen', open: true });
    },

    closeAbout() {
      dispatch({ type: 'aboutOpen', open: false });
    },

    loadAboutInfo() {
      if (aboutRequested) return;
      aboutRequested = true;
      bridge.invoke<AboutInfo>('about_info').then(
        (info) => dispatch({ type: 'aboutInfo', info }),
        () => undefined,
      );
    },

    log: (line) => log(line),

    onEvent: queueEvent,

    resumeJob(state) {
      flushEvents();
      dispatch({ type: 'resumeJob', state, at: now() });
    },
  };
}
