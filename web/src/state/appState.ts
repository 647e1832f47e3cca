import { appendLines, createLogBook, type LogBook } from '../logic/logBook';
import { nextSelectedLetter } from '../logic/letters';
import { addSources } from '../logic/sources';
import type { AboutInfo, DriveMapping, ProgressPayload, VirtualDriveStatus } from '../types';

export interface AppState {
  sources: string[];
  destination: string;
  deepFolder: string;
  selectedLetter: string;
  availableLetters: string[];
  mappings: DriveMapping[];
  operationRunning: boolean;
  driveBusy: boolean;
  progress: ProgressPayload;
  log: LogBook;
  aboutOpen: boolean;
  aboutInfo: AboutInfo | null;
}

export const initialState: AppState = {
  sources: [],
  destination: '',
  deepFolder: '',
  selectedLetter: 'Z:',
  availableLetters: ['Z:'],
  mappings: [],
  operationRunning: false,
  driveBusy: false,
  progress: { percent: 0, text: 'Esperando operación…' },
  log: createLogBook(['Listo.']),
  aboutOpen: false,
  aboutInfo: null,
};

/** One event from the back end, kept in arrival order until the next frame. */
export type OperationEvent =
  | { kind: 'progress'; payload: ProgressPayload }
  | { kind: 'log'; message: string }
  | { kind: 'finished'; success: boolean };

export type Action =
  | { type: 'events'; events: readonly OperationEvent[] }
  | { type: 'log'; lines: readonly string[] }
  | { type: 'addSources'; paths: readonly string[] }
  | { type: 'clearSources' }
  | { type: 'setDestination'; path: string }
  | { type: 'setDeepFolder'; path: string }
  | { type: 'selectLetter'; letter: string }
  | { type: 'driveStatus'; status: VirtualDriveStatus }
  | { type: 'driveBusy'; busy: boolean }
  | { type: 'operationStarting' }
  | { type: 'operationFailed' }
  | { type: 'aboutOpen'; open: boolean }
  | { type: 'aboutInfo'; info: AboutInfo };

export const FINISHED_OK = 'Operacion completada sin errores.';
export const FINISHED_WITH_ISSUES = 'Operacion finalizada con incidencias. Revisa el log.';

/** Applies a batch of events in order; a batch costs one state change. */
function applyEvents(state: AppState, events: readonly OperationEvent[]): AppState {
  let progress = state.progress;
  let running = state.operationRunning;
  const lines: string[] = [];
  for (const event of events) {
    switch (event.kind) {
      case 'progress':
        progress = event.payload;
        break;
      case 'log':
        lines.push(event.message);
        break;
      case 'finished':
        running = false;
        lines.push(event.success ? FINISHED_OK : FINISHED_WITH_ISSUES);
        break;
    }
  }
  return { ...state, progress, operationRunning: running, log: appendLines(state.log, lines) };
}

export function reducer(state: AppState, action: Action): AppState {
  switch (action.type) {
    case 'events':
      return applyEvents(state, action.events);
    case 'log':
      return { ...state, log: appendLines(state.log, action.lines) };
    case 'addSources':
      return { ...state, sources: addSources(state.sources, action.paths) };
    case 'clearSources':
      return { ...state, sources: [] };
    case 'setDestination':
      return { ...state, destination: action.path };
    case 'setDeepFolder':
      return { ...state, deepFolder: action.path };
    case 'selectLetter':
      return { ...state, selectedLetter: action.letter };
    case 'driveStatus':
      return {
        ...state,
        availableLetters: action.status.available_letters,
        mappings: action.status.mappings,
        selectedLetter: nextSelectedLetter(state.selectedLetter, action.status.available_letters),
      };
    case 'driveBusy':
      return { ...state, driveBusy: action.busy };
    case 'operationStarting':
      return { ...state, operationRunning: true, progress: { percent: 0, text: 'Preparando operacion...' } };
    case 'operationFailed':
      return { ...state, operationRunning: false };
    case 'aboutOpen':
      return { ...state, aboutOpen: action.open };
    case 'aboutInfo':
      return { ...state, aboutInfo: action.info };
  }
}
