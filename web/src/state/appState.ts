import { failedHeader, failedNote, NO_LINES } from '../logic/jobEnd';
import { closingLine, jobAnnouncement, type RunningFigures } from '../logic/jobLines';
import { appendLines, createLogBook, type LogBook } from '../logic/logBook';
import { nextSelectedLetter } from '../logic/letters';
import { addSample, bytesPerSecond, emptyMeter, type RateMeter } from '../logic/rate';
import { addPaceSample, emptyPace, paceSecondsLeft, type Pace } from '../logic/timeLeft';
import { meterAfterPause, paceAfterPause } from '../logic/pauseTime';
import { addSources } from '../logic/sources';
import type {
  AboutInfo,
  DriveMapping,
  FinishedPayload,
  LineCounts,
  LogKind,
  OperationId,
  OperationState,
  ProgressPayload,
  ScanResult,
  VirtualDriveStatus,
} from '../types';

/** The job this page started, from its start to its finished event. */
export interface JobState {
  operation: OperationId;
  /** When the job was started, on the page's steady clock (ms). */
  startedAt: number;
  /**
   * Files written: the count the latest progress carried, or one more for
   * each file line since (a file's line comes before the progress that
   * counts it).
   */
  filesDone: number;
  meter: RateMeter;
  /** The costs per byte and per file seen so far, for the time left. */
  pace: Pace;
  /** The sources it was started with: a move that succeeds takes them off the list. */
  sources: readonly string[];
  /** Where it writes; "" where the page did not start it. */
  destination: string;
}

/** What "Reintentar los fallidos" starts: the ended job's operation on the sources that failed. */
export interface RetryRequest {
  operation: OperationId;
  sources: readonly string[];
  destination: string;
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
  /** The job is paused (asked here or found so); since when, on the page's steady clock. */
  pausedAt: number | null;
  /** The lines of the job in hand (started here or not), counted by kind. */
  lineCounts: LineCounts;
  /** "Verificar los datos copiados": the next job reads back what it writes. */
  verify: boolean;
  /**
   * The last job ended with sources that failed, which may be tried again;
   * null otherwise. Kept while the next job runs (its button stays, locked,
   * where it was: a button that vanished when pressed would take the focus
   * with it) and replaced when that job ends.
   */
  retry: RetryRequest | null;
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
  /** The last scan's result, until the next scan starts; null before any. */
  scan: ScanResult | null;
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
  pausedAt: null,
  lineCounts: NO_LINES,
  verify: false,
  retry: null,
  failedNote: null,
  log: createLogBook(['Listo.']),
  aboutOpen: false,
  aboutInfo: null,
  announcement: null,
  logQuiet: false,
  scan: null,
};

/**
 * One event from the back end, kept in arrival order until the next frame.
 * `at` is when the page received it (ms, steady clock): a frame may apply it
 * much later while a backlog of lines is drawn.
 */
export type OperationEvent =
  | { kind: 'progress'; payload: ProgressPayload; at: number }
  | { kind: 'log'; message: string; lineKind?: LogKind }
  | {
      kind: 'finished';
      success: boolean;
      files?: number;
      bytes?: number;
      verified?: number;
      failed?: readonly string[];
      scan?: ScanResult;
      at: number;
    };

export type Action =
  | { type: 'events'; events: readonly OperationEvent[] }
  | { type: 'log'; lines: readonly string[] }
  | { type: 'addSources'; paths: readonly string[] }
  | { type: 'clearSources' }
  | { type: 'removeSource'; path: string }
  | { type: 'setDestination'; path: string }
  | { type: 'setDeepFolder'; path: string }
  | { type: 'selectLetter'; letter: string }
  | { type: 'driveStatus'; status: VirtualDriveStatus }
  | { type: 'driveBusy'; busy: boolean }
  | { type: 'operationStarting'; operation: OperationId; at: number; sources?: readonly string[]; destination?: string }
  | { type: 'setVerify'; verify: boolean }
  /**
   * The back end's account of the job in hand: one that was running before
   * this page saw its events, or whose events this page missed while its
   * stream was down. Its log holds only the lines this page has not shown,
   * and its finished payload is there only when this page has not seen it.
   */
  | { type: 'resumeJob'; state: OperationState; at: number }
  | { type: 'operationFailed' }
  | { type: 'stopRequested' }
  | { type: 'stopFailed' }
  /** Pausar or Reanudar was pressed (or the call that asked it failed, and this takes it back). */
  | { type: 'pauseChanged'; paused: boolean; at: number }
  /** A second with no event: the running job's speed takes a sample of the latest counts. */
  | { type: 'tick'; at: number }
  | { type: 'aboutOpen'; open: boolean }
  | { type: 'aboutInfo'; info: AboutInfo };

export const FINISHED_OK = 'Operacion completada sin errores.';
export const FINISHED_WITH_ISSUES = 'Operacion finalizada con incidencias. Revisa el log.';

const PREPARING: ProgressPayload = { percent: 0, text: 'Preparando operacion...' };

function sampleProgress(job: JobState, at: number, progress: ProgressPayload): JobState {
  const { processed_bytes: processed, total_bytes: total, files_done: files, total_files: totalFiles } = progress;
  if (typeof processed !== 'number' || typeof total !== 'number') return job;
  const meter = addSample(job.meter, at, processed, total);
  const count = (n: number | undefined) => (typeof n === 'number' ? n : 0);
  const kept = { bytes: count(progress.kept_bytes), files: count(progress.kept_files) };
  const pace =
    typeof files === 'number' && typeof totalFiles === 'number' && totalFiles > 0
      ? addPaceSample(job.pace, at, processed, files, total, totalFiles, kept)
      : job.pace;
  return meter === job.meter && pace === job.pace ? job : { ...job, meter, pace };
}

// Counts the finished event carries; the page's own where an older back end sent none.
function finishedLine(
  job: JobState,
  event: Extract<OperationEvent, { kind: 'finished' }>,
  progress: ProgressPayload,
  counts: LineCounts,
) {
  // A scan writes nothing: its count is of the paths it measured.
  const files = job.operation === 'scan' ? job.filesDone : (event.files ?? job.filesDone);
  const bytes = event.bytes ?? progress.processed_bytes ?? 0;
  return closingLine(job.operation, files, bytes, event.at - job.startedAt, counts, event.verified ?? 0);
}

const filesIn = (progress: ProgressPayload) => (typeof progress.files_done === 'number' ? progress.files_done : 0);

/**
 * What the line under the bar tells of the running job: bytes, speed and
 * files done once the back end has told a byte count.
 */
export function jobFigures(progress: ProgressPayload, job: JobState | null): RunningFigures | null {
  const { processed_bytes: processed, total_bytes: total } = progress;
  if (!job || typeof processed !== 'number' || typeof total !== 'number') return null;
  // From the files and bytes still to do where the back end counts files; from the speed alone where not.
  const counted = typeof progress.total_files === 'number' && progress.total_files > 0;
  return {
    processed,
    total,
    rate: bytesPerSecond(job.meter),
    files: job.filesDone,
    ...(counted ? { left: paceSecondsLeft(job.pace) } : {}),
  };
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
  let pausedAt = state.pausedAt;
  // Counted in a copy of the batch's own: a batch may hold thousands of lines.
  const counts: Partial<Record<LogKind, number>> = { ...state.lineCounts };
  let note = state.failedNote;
  let filesDone = job?.filesDone ?? 0;
  let progressAt: number | null = null;
  let announcement = state.announcement;
  let sources = state.sources;
  let retry = state.retry;
  let scan = state.scan;
  // The stream's lines are a job's (this page's or not): never read out one by one.
  let quiet = state.logQuiet || running;
  const lines: string[] = [];
  for (const event of events) {
    switch (event.kind) {
      case 'progress':
        progress = event.payload;
        progressAt = event.at;
        filesDone = Math.max(filesDone, filesIn(progress));
        break;
      case 'log':
        lines.push(event.message);
        quiet = true;
        if (event.lineKind) counts[event.lineKind] = (counts[event.lineKind] ?? 0) + 1;
        if (event.lineKind === 'item') filesDone += 1;
        break;
      case 'finished': {
        running = false;
        // The page's own account comes after the back end's summary, before the verdict.
        const closing = job ? finishedLine({ ...job, filesDone }, event, progress, counts) : null;
        if (closing) lines.push(closing);
        if (job && event.success) sources = withoutMoved(sources, job, counts);
        retry = job ? retryOf(job, event.failed) : null;
        if (event.scan) scan = event.scan;
        job = null;
        stopping = false;
        pausedAt = null;
        // A failed job's header says how it ended, at the percent it reached.
        const header = event.success ? null : failedHeader(counts);
        if (header) progress = { ...progress, text: header };
        note = event.success ? null : failedNote(counts);
        for (const kind of Object.keys(counts) as LogKind[]) delete counts[kind];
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
    // A paused job's figures stand still whatever comes late from before the pause.
    if (progressAt !== null && pausedAt === null) job = sampleProgress(job, progressAt, progress);
  }
  return {
    ...state,
    sources,
    progress,
    operationRunning: running,
    job,
    stopping,
    pausedAt,
    lineCounts: countsOrSame(state.lineCounts, counts),
    failedNote: note,
    retry,
    announcement,
    logQuiet: quiet,
    log: appendLines(state.log, lines),
    scan,
  };
}

// The sources to try again, where the page knows the job's operation and
// destination and the back end named which of its sources failed.
function retryOf(job: JobState, failed: readonly string[] | undefined): RetryRequest | null {
  const sources = (failed ?? []).filter((path) => typeof path === 'string' && path !== '');
  if (sources.length === 0 || job.destination === '') return null;
  return { operation: job.operation, sources, destination: job.destination };
}

// A move or a deletion that succeeded leaves nothing where its sources
// were, unless a move kept files as asked: those sources (the page cannot
// tell which) are still there, and the list stays as it was.
function withoutMoved(sources: string[], job: JobState, counts: Partial<Record<LogKind, number>>): string[] {
  const gone = job.operation === 'delete' || (job.operation === 'move' && (counts.skipped ?? 0) === 0);
  if (!gone || job.sources.length === 0) return sources;
  const moved = new Set(job.sources);
  const left = sources.filter((path) => !moved.has(path));
  return left.length === sources.length ? sources : left;
}

// The counts as they were when the batch changed none, so that nothing
// depending on them is told of a change.
function countsOrSame(before: LineCounts, after: Partial<Record<LogKind, number>>): LineCounts {
  const kinds = Object.keys(after) as LogKind[];
  if (kinds.length === 0) return NO_LINES;
  const same = kinds.length === Object.keys(before).length && kinds.every((kind) => before[kind] === after[kind]);
  return same ? before : after;
}

const OPERATIONS: readonly string[] = ['copy', 'move', 'extract', 'delete', 'scan'] satisfies OperationId[];

/**
 * A job another page (or this one before a reload) started, timed from when
 * the back end says it began, so its speed and closing line can be shown;
 * null where the back end does not say which job it is.
 */
function jobFoundRunning(found: OperationState, at: number): JobState | null {
  const { operation, elapsed_ms: elapsed, files_done: files, destination } = found;
  if (operation === undefined || !OPERATIONS.includes(operation)) return null;
  if (typeof elapsed !== 'number' || typeof files !== 'number') return null;
  return {
    operation: operation as OperationId,
    startedAt: at - elapsed,
    filesDone: files,
    meter: emptyMeter,
    pace: emptyPace,
    sources: [],
    // Known, the failed sources may be tried again from this page too.
    destination: typeof destination === 'string' ? destination : '',
  };
}

/**
 * Shows the job in hand as the back end accounts for it: running until its
 * finished event, with the lines this page has not shown. The whole job's
 * counts replace the page's (they are exact, the page's may miss what its
 * stream missed); the figures under the bar are timed from this page's own
 * start where it started the job.
 */
function resumeJob(state: AppState, found: OperationState, at: number): AppState {
  const { running, progress, log, finished } = found;
  if (!running && !finished) return state;
  const job = state.job ?? jobFoundRunning(found, at);
  const filesDone = Math.max(found.files_done ?? 0, job?.filesDone ?? 0);
  const resumed: AppState = {
    ...state,
    operationRunning: true,
    progress: progress ?? (state.operationRunning ? state.progress : PREPARING),
    job: job && job.filesDone !== filesDone ? { ...job, filesDone } : job,
    pausedAt: found.paused ? (state.pausedAt ?? at) : null,
    lineCounts: found.log_counts ?? state.lineCounts,
    failedNote: null,
    logQuiet: true,
    log: appendLines(state.log, log),
  };
  if (!finished) return resumed;
  return applyEvents(resumed, [{ kind: 'finished', ...finishedCounts(finished), at }]);
}

/** The finished event a payload stands for, with the counts it carries where it carries them. */
export function finishedCounts({ success, files, bytes, verified, failed, scan }: FinishedPayload) {
  return {
    success,
    ...(typeof files === 'number' ? { files } : {}),
    ...(typeof bytes === 'number' ? { bytes } : {}),
    ...(typeof verified === 'number' ? { verified } : {}),
    ...(Array.isArray(failed) ? { failed } : {}),
    ...(isScanResult(scan) ? { scan } : {}),
  };
}

function pauseChanged(state: AppState, paused: boolean, at: number): AppState {
  if (!state.operationRunning || paused === (state.pausedAt !== null)) return state;
  if (paused) return { ...state, pausedAt: at };
  const pausedMs = at - (state.pausedAt ?? at);
  const job = state.job && {
    ...state.job,
    meter: meterAfterPause(state.job.meter, pausedMs),
    pace: paceAfterPause(state.job.pace, pausedMs),
  };
  return { ...state, pausedAt: null, job };
}

function isScanResult(scan: unknown): scan is ScanResult {
  if (typeof scan !== 'object' || scan === null) return false;
  const { count, longest, suggested, covered } = scan as Record<string, unknown>;
  return (
    typeof count === 'number' &&
    typeof longest === 'number' &&
    typeof covered === 'number' &&
    (suggested === null || typeof suggested === 'string')
  );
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
    case 'removeSource': {
      const sources = state.sources.filter((path) => path !== action.path);
      return sources.length === state.sources.length ? state : { ...state, sources };
    }
    case 'setDestination':
      return { ...state, destination: action.path };
    case 'setVerify':
      return state.verify === action.verify ? state : { ...state, verify: action.verify };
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
        scan: action.operation === 'scan' ? null : state.scan,
        operationRunning: true,
        progress: PREPARING,
        job: {
          operation: action.operation,
          startedAt: action.at,
          filesDone: 0,
          meter: emptyMeter,
          pace: emptyPace,
          sources: action.sources ?? [],
          destination: action.destination ?? '',
        },
        stopping: false,
        pausedAt: null,
        lineCounts: NO_LINES,
        failedNote: null,
        logQuiet: true,
      };
    case 'resumeJob':
      return resumeJob(state, action.state, action.at);
    case 'operationFailed':
      return { ...state, operationRunning: false, job: null, stopping: false, pausedAt: null, logQuiet: false };
    case 'stopRequested':
      return state.operationRunning ? { ...state, stopping: true } : state;
    case 'stopFailed':
      return { ...state, stopping: false };
    case 'pauseChanged':
      return pauseChanged(state, action.paused, action.at);
    case 'tick': {
      if (!state.job || !state.operationRunning || state.pausedAt !== null) return state;
      const job = sampleProgress(state.job, action.at, state.progress);
      return job === state.job ? state : { ...state, job };
    }
    case 'aboutOpen':
      return { ...state, aboutOpen: action.open };
    case 'aboutInfo':
      return { ...state, aboutInfo: action.info };
  }
}
