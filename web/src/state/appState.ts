import { closingWithSkipped, failedHeader, failedNote, NO_ENDING, noteKind, noteLine, type JobEnding } from '../logic/jobEnd';
import { closingLine, jobAnnouncement, type RunningFigures } from '../logic/jobLines';
import { appendLines, createLogBook, type LogBook } from '../logic/logBook';
import { nextSelectedLetter } from '../logic/letters';
import { addSample, bytesPerSecond, emptyMeter, type RateMeter } from '../logic/rate';
import { addSources } from '../logic/sources';
import type { AboutInfo, DriveMapping, OperationId, OperationState, ProgressPayload, VirtualDriveStatus } from '../types';

/** The job this page started, from its start to its finished event. */
export interface JobState {
  operation: OperationId;
  /** When the job was started, on the page's steady clock (ms). */
  startedAt: number;
  /** "Procesado: " lines since the start: the back end writes one per file copied or moved. */
  filesDone: number;
  meter: RateMeter;
}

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
  /** The running job's own figures; null when this page has no job running. */
  job: JobState | null;
  /** Detener was pressed and the job has not finished yet. */
  stopping: boolean;
  /** What the lines of the job in hand (started here or not) have told of its end. */
  ending: JobEnding;
  /** The card's note after a failed job ("Fallida"…); null while running, before any job and after a good one. */
  failedNote: string | null;
  log: LogBook;
  aboutOpen: boolean;
  aboutInfo: AboutInfo | null;
  /** What a screen reader is told of the last job's end; `seq` tells two equal texts apart. */
  announcement: { text: string; seq: number } | null;
  /**
   * The terminal announces nothing while a job's lines come in (a big job
   * writes a hundred thousand) nor for the lines of its end, which the
   * announcement tells once; the page's own lines are announced again.
   */
  logQuiet: boolean;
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
  job: null,
  stopping: false,
  ending: NO_ENDING,
  failedNote: null,
  log: createLogBook(['Listo.']),
  aboutOpen: false,
  aboutInfo: null,
  announcement: null,
  logQuiet: false,
};

/**
 * One event from the back end, kept in arrival order until the next frame.
 * `at` is when the page received it (ms, steady clock): a frame may apply it
 * much later while a backlog of lines is drawn.
 */
export type OperationEvent =
  | { kind: 'progress'; payload: ProgressPayload; at: number }
  | { kind: 'log'; message: string; logKind?: string }
  | { kind: 'finished'; success: boolean; files?: number; bytes?: number; at: number };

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
  | { type: 'operationStarting'; operation: OperationId; at: number }
  /** The back end's account of a job that was running before this page saw its events. */
  | { type: 'resumeJob'; state: OperationState; at: number }
  | { type: 'operationFailed' }
  | { type: 'stopRequested' }
  | { type: 'stopFailed' }
  /** A second with no event: the running job's speed takes a sample of the latest counts. */
  | { type: 'tick'; at: number }
  | { type: 'aboutOpen'; open: boolean }
  | { type: 'aboutInfo'; info: AboutInfo };

export const FINISHED_OK = 'Operacion completada sin errores.';
export const FINISHED_WITH_ISSUES = 'Operacion finalizada con incidencias. Revisa el log.';

const PROCESSED_PREFIX = 'Procesado: ';
const PREPARING: ProgressPayload = { percent: 0, text: 'Preparando operacion...' };

function sampleProgress(job: JobState, at: number, progress: ProgressPayload): JobState {
  const { processed_bytes: processed, total_bytes: total } = progress;
  if (typeof processed !== 'number' || typeof total !== 'number') return job;
  const meter = addSample(job.meter, at, processed, total);
  return meter === job.meter ? job : { ...job, meter };
}

// Counts the finished event carries; the page's own where an older back end sent none.
function finishedLine(job: JobState, event: Extract<OperationEvent, { kind: 'finished' }>, progress: ProgressPayload) {
  const files = event.files ?? job.filesDone;
  const bytes = event.bytes ?? progress.processed_bytes ?? 0;
  return closingLine(job.operation, files, bytes, event.at - job.startedAt);
}

/**
 * What the line under the bar tells of the running job: bytes and speed once
 * the back end has told a byte count, files done where each file leaves a
 * line (copy, move; an archive's entries leave none).
 */
export function jobFigures(progress: ProgressPayload, job: JobState | null): RunningFigures | null {
  const { processed_bytes: processed, total_bytes: total } = progress;
  if (!job || typeof processed !== 'number' || typeof total !== 'number') return null;
  const files = job.operation === 'extract' ? null : job.filesDone;
  return { processed, total, rate: bytesPerSecond(job.meter), files };
}

/**
 * Applies a batch of events in order; a batch costs one state change. The
 * job's figures follow the latest counts, never a sum of steps, so progress
 * events dropped on the way (only superseded ones are) change nothing; a
 * batch adds one speed sample at most: the newest counts, when they came.
 */
function applyEvents(state: AppState, events: readonly OperationEvent[]): AppState {
  let progress = state.progress;
  let running = state.operationRunning;
  let job = state.job;
  let stopping = state.stopping;
  let ending = state.ending;
  let note = state.failedNote;
  let filesDone = job?.filesDone ?? 0;
  let progressAt: number | null = null;
  let announcement = state.announcement;
  // The stream's lines are a job's (this page's or not): never read out one by one.
  let quiet = state.logQuiet || running;
  const lines: string[] = [];
  for (const event of events) {
    switch (event.kind) {
      case 'progress':
        progress = event.payload;
        progressAt = event.at;
        break;
      case 'log':
        lines.push(event.message);
        quiet = true;
        ending = noteKind(noteLine(ending, event.message), event.logKind);
        if (event.message.startsWith(PROCESSED_PREFIX)) filesDone += 1;
        break;
      case 'finished': {
        running = false;
        // The page's own account comes after the back end's summary, before the verdict.
        const closing = job ? closingWithSkipped(finishedLine({ ...job, filesDone }, event, progress), ending) : null;
        if (closing) lines.push(closing);
        job = null;
        stopping = false;
        // A failed job's header says how it ended, at the percent it reached.
        const header = event.success ? null : failedHeader(ending);
        if (header) progress = { ...progress, text: header };
        note = event.success ? null : failedNote(ending);
        ending = NO_ENDING;
        const verdict = event.success ? FINISHED_OK : FINISHED_WITH_ISSUES;
        lines.push(verdict);
        announcement = { text: jobAnnouncement(header, closing, verdict), seq: (announcement?.seq ?? 0) + 1 };
        quiet = true;
        break;
      }
    }
  }
  if (job) {
    if (filesDone !== job.filesDone) job = { ...job, filesDone };
    if (progressAt !== null) job = sampleProgress(job, progressAt, progress);
  }
  return {
    ...state,
    progress,
    operationRunning: running,
    job,
    stopping,
    ending,
    failedNote: note,
    announcement,
    logQuiet: quiet,
    log: appendLines(state.log, lines),
  };
}

const OPERATIONS: readonly string[] = ['copy', 'move', 'extract'] satisfies OperationId[];

/**
 * A job another page (or this one before a reload) started, timed from when
 * the back end says it began, so its speed and closing line can be shown;
 * null where the back end does not say which job it is.
 */
function jobFoundRunning(found: OperationState, at: number): JobState | null {
  const { operation, elapsed_ms: elapsed, files_done: files } = found;
  if (operation === undefined || !OPERATIONS.includes(operation)) return null;
  if (typeof elapsed !== 'number' || typeof files !== 'number') return null;
  return { operation: operation as OperationId, startedAt: at - elapsed, filesDone: files, meter: emptyMeter };
}

export function reducer(state: AppState, action: Action): AppState {
  switch (action.type) {
    case 'events':
      return applyEvents(state, action.events);
    case 'log':
      return { ...state, logQuiet: state.operationRunning, log: appendLines(state.log, action.lines) };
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
      return {
        ...state,
        operationRunning: true,
        progress: PREPARING,
        job: { operation: action.operation, startedAt: action.at, filesDone: 0, meter: emptyMeter },
        stopping: false,
        ending: NO_ENDING,
        failedNote: null,
        logQuiet: true,
      };
    case 'resumeJob': {
      // Shown running until its finished event, with the lines it sent before
      // this page saw it; the figures under the bar are only for a job this
      // page started (it alone knows when), which keeps counting its files.
      const { running, progress, log } = action.state;
      if (!running) return state;
      const job = state.job
        ? { ...state.job, filesDone: state.job.filesDone + log.filter((line) => line.startsWith(PROCESSED_PREFIX)).length }
        : jobFoundRunning(action.state, action.at);
      return {
        ...state,
        operationRunning: true,
        progress: progress ?? (state.operationRunning ? state.progress : PREPARING),
        job,
        ending: log.reduce(noteLine, state.ending),
        failedNote: null,
        logQuiet: true,
        log: appendLines(state.log, log),
      };
    }
    case 'operationFailed':
      return { ...state, operationRunning: false, job: null, stopping: false, logQuiet: false };
    case 'stopRequested':
      return state.operationRunning ? { ...state, stopping: true } : state;
    case 'stopFailed':
      return { ...state, stopping: false };
    case 'tick': {
      if (!state.job || !state.operationRunning) return state;
      const job = sampleProgress(state.job, action.at, state.progress);
      return job === state.job ? state : { ...state, job };
    }
    case 'aboutOpen':
      return { ...state, aboutOpen: action.open };
    case 'aboutInfo':
      return { ...state, aboutInfo: action.info };
  }
}
