// Records that cross between the page and the back end.

export interface ProgressPayload {
  percent: number;
  text: string;
  /** Bytes written so far and the job's total; absent from the page's own placeholder. */
  processed_bytes?: number;
  total_bytes?: number;
  /** Files written so far. */
  files_done?: number;
  /** Files the job will write, as its size pass counted them; 0 or absent where not counted. */
  total_files?: number;
  /** Files kept as they were, and their bytes (inside processed_bytes); absent from a back end that does not say. */
  kept_bytes?: number;
  kept_files?: number;
}

/** What a log line reports; the page reads this, never the line's words. */
export type LogKind =
  | 'info'
  | 'item'
  | 'error'
  | 'fatal'
  | 'stopped'
  | 'summary'
  | 'skipped'
  | 'link'
  | 'special'
  | 'unsafe_entry'
  /** Under extract, a file that is no ZIP archive, about to be copied as it is. */
  | 'not_zip';

/** How many lines of each kind a job has sent; a kind it sent none of may be absent. */
export type LineCounts = Readonly<Partial<Record<LogKind, number>>>;

export interface LogPayload {
  message: string;
  kind?: LogKind;
}

/** One path a scan found too long for Windows, with its length in UTF-16 units. */
export interface LongPath {
  length: number;
  path: string;
}

/** What a scan found: too-long paths, the longest length met, and the folder a short access should map. */
export interface ScanResult {
  count: number;
  longest: number;
  /** null when nothing is too long (or no folder brings any back within the limit). */
  suggested: string | null;
  /** Of `count`, the paths that fit once `suggested` is mapped. */
  covered: number;
  /** The longest of them, longest first; absent from a back end that does not say. */
  longest_paths?: LongPath[];
}

export interface FinishedPayload {
  success: boolean;
  /** Files written (copied, moved or unpacked) and bytes written by the job; under delete, removed and freed. */
  files?: number;
  bytes?: number;
  /** Files read back and found as their sources. */
  verified?: number;
  /** The sources of the request (as sent) that failed, in order. */
  failed?: string[];
  /** A scan's result; only scans send it. */
  scan?: ScanResult;
}

/** What measure_sources answers: what the sources hold, nothing followed. */
export interface SourceCounts {
  files: number;
  folders: number;
  bytes: number;
  links: number;
  special: number;
}

/**
 * What get_operation_state answers: the running (or last) job, for a page
 * that opens while it runs. The numbers are those of the event stream: the
 * job's first event and the newest event the record reflects.
 */
export interface OperationState {
  running: boolean;
  /** The job's last progress payload, null before its first. */
  progress: ProgressPayload | null;
  /** Its log lines so far, the newest 10.000 at most. */
  log: string[];
  first_event_id: number;
  last_event_id: number;
  /**
   * Which job it is, how long it has run (ms) and how many files it has
   * reported done, so that a page which did not start it can still show its
   * speed and closing line. Absent from an older back end; "" with no job yet.
   */
  operation?: string;
  elapsed_ms?: number;
  files_done?: number;
  /** The event number of each line of `log`, in its order. */
  log_event_ids?: number[];
  /** The job's lines per kind, all of them (not only those `log` still holds). */
  log_counts?: LineCounts;
  /** The job's finished payload once it has sent it, with that event's number; null before. */
  finished?: FinishedPayload | null;
  finished_event_id?: number;
  /** The job was paused and not resumed. Absent from an older back end. */
  paused?: boolean;
  /** Where the job writes, "" for one that writes nowhere. Absent from an older back end. */
  destination?: string;
}

export interface DriveMapping {
  letter: string;
  target: string;
}

export interface VirtualDriveStatus {
  available_letters: string[];
  mappings: DriveMapping[];
}

export interface AboutInfo {
  name: string;
  version: string;
  license: string;
  copyright: string;
  website: string;
}

export type OperationId = 'copy' | 'move' | 'extract' | 'delete' | 'scan';

export interface OperationRequest {
  operation: OperationId;
  sources: string[];
  destination: string;
  /**
   * Files the destination already holds: written over (the default), kept,
   * or kept only when they have their source's size and time.
   */
  on_existing?: 'replace' | 'skip' | 'changed';
  /** Each file written is read back and compared before it takes its name. */
  verify?: boolean;
}

export interface VirtualDriveRequest {
  letter: string;
  target: string;
}

export interface OpenDialogOptions {
  directory: boolean;
  multiple: boolean;
  title: string;
}

export type OpenDialogAnswer = string | string[] | null;
